/*
 * Copies the places ForEachPiece finds into Piece objects and works out what each placeholder
 * offers. Segment takes the shown text from PieceText, which calls UnescapeBraces when there is a
 * backslash, and passes a placeholder's text to PlaceholderForm. GluedBefore and GluedAfter look
 * at the neighbours in the finished vector.
 */
#include "pages/segment.h"

namespace pages {

namespace {

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

// Splits s at "|" into at least two non-empty parts (single words
// without "/" for a choice), a last part "..." left out, or gives false.
bool splitAlternatives(std::string_view s, bool choice, std::vector<std::string>& out) {
  out.clear();
  if (s.find('|') == std::string_view::npos) return false;
  while (true) {
    const std::size_t bar = s.find('|');
    const std::string_view part = s.substr(0, bar);
    if (part.empty()) break;
    // Only a last "..." is dropped: "a|b|..." gives a and b, while "...|..." gives one
    // alternative, "...". Alone after nothing, it fails.
    if (part == "..." && bar == std::string_view::npos) {
      if (out.empty()) break;
      return true;
    }
    bool word = true;
    for (char c : part) word = word && !(choice && (isBlank(c) || c == '/'));
    if (!word) break;
    out.emplace_back(part);
    if (bar == std::string_view::npos) return true;
    s.remove_prefix(bar + 1);
  }
  // Parts gathered before the failure are discarded: "a||b" leaves nothing behind.
  out.clear();
  return false;
}

}  // namespace

std::string_view GluedBefore(const std::vector<Piece>& pieces, std::size_t k) {
  if (k == 0 || pieces[k - 1].placeholder) return {};
  const std::string_view t = pieces[k - 1].text;
  // The result is a view into the neighbour's text, so it holds only while pieces is unchanged.
  std::size_t from = t.size();
  while (from > 0 && !isBlank(t[from - 1])) --from;
  return t.substr(from);
}

std::string_view GluedAfter(const std::vector<Piece>& pieces, std::size_t k) {
  if (k + 1 >= pieces.size() || pieces[k + 1].placeholder) return {};
  const std::string_view t = pieces[k + 1].text;
  std::size_t to = 0;
  while (to < t.size() && !isBlank(t[to])) ++to;
  return t.substr(0, to);
}

void UnescapeBraces(std::string_view raw, std::string& out) {
  out.clear();
  std::size_t from = 0;
  for (std::size_t i = raw.find('\\'); i != std::string_view::npos; i = raw.find('\\', i)) {
    if (!EscapedAt(raw, i)) {
      ++i;
      continue;
    }
    // raw[i + 1] is the brace after the first backslash, so the four bytes "\{\{" become "{{".
    out.append(raw.substr(from, i - from)).append(2, raw[i + 1]);
    i += 4;
    from = i;
  }
  out.append(raw.substr(from));
}

Form PlaceholderForm(std::string_view name, std::vector<std::string>& alternatives) {
  // The size check keeps a lone "[" from counting as both ends. A bracketed name that does not
  // split is Free and is never tried as a Choice.
  if (name.size() >= 2 && name.front() == '[' && name.back() == ']') {
    if (splitAlternatives(name.substr(1, name.size() - 2), false, alternatives)) return Form::Option;
    return Form::Free;
  }
  if (splitAlternatives(name, true, alternatives)) return Form::Choice;
  return Form::Free;
}

void Segment(std::string_view command, std::vector<Piece>& out) {
  // The storage of pieces left from an earlier call is reused.
  std::size_t used = 0;
  std::string scratch;
  ForEachPiece(command, [&](std::size_t start, std::size_t length, bool placeholder) {
    if (used == out.size()) out.emplace_back();
    Piece& p = out[used++];
    p.placeholder = placeholder;
    p.start = start;
    p.length = length;
    // The text is copied because the view may point into scratch, which the next piece can
    // overwrite.
    p.text.assign(PieceText(command, start, length, placeholder, scratch));
    if (placeholder) {
      p.form = PlaceholderForm(p.text, p.alternatives);
    } else {
      p.form = Form::Free;
      p.alternatives.clear();
    }
  });
  // Drops pieces left over from a longer earlier command.
  out.resize(used);
}

std::vector<Piece> Segment(std::string_view command) {
  std::vector<Piece> out;
  Segment(command, out);
  return out;
}

}  // namespace pages
