#include "pages/segment.h"

namespace pages {

namespace {

constexpr std::string_view kEscapedOpen = "\\{\\{";
constexpr std::string_view kEscapedClose = "\\}\\}";

bool escapedAt(std::string_view s, std::size_t i) {
  return s.substr(i, 4) == kEscapedOpen || s.substr(i, 4) == kEscapedClose;
}

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

// Splits s at "|" into at least two non-empty parts without blanks, or
// gives false.
bool splitAlternatives(std::string_view s, bool noSlash, std::vector<std::string>& out) {
  out.clear();
  if (s.find('|') == std::string_view::npos) return false;
  while (true) {
    const std::size_t bar = s.find('|');
    const std::string_view part = s.substr(0, bar);
    if (part.empty()) break;
    bool word = true;
    for (char c : part) word = word && !isBlank(c) && !(noSlash && c == '/');
    if (!word) break;
    out.emplace_back(part);
    if (bar == std::string_view::npos) return true;
    s.remove_prefix(bar + 1);
  }
  out.clear();
  return false;
}

// Appends a piece, reusing the storage of one left from an earlier call.
Piece& add(std::vector<Piece>& out, std::size_t& used) {
  if (used == out.size()) out.emplace_back();
  return out[used++];
}

void addText(std::vector<Piece>& out, std::size_t& used, std::string_view command,
             std::size_t start, std::size_t end) {
  if (end <= start) return;
  Piece& p = add(out, used);
  p.placeholder = false;
  p.start = start;
  p.length = end - start;
  unescapeBraces(command.substr(start, end - start), p.text);
  p.form = Form::Free;
  p.alternatives.clear();
}

}  // namespace

void unescapeBraces(std::string_view raw, std::string& out) {
  out.clear();
  std::size_t from = 0;
  for (std::size_t i = raw.find('\\'); i != std::string_view::npos; i = raw.find('\\', i)) {
    if (!escapedAt(raw, i)) {
      ++i;
      continue;
    }
    out.append(raw.substr(from, i - from)).append(2, raw[i + 1]);
    i += 4;
    from = i;
  }
  out.append(raw.substr(from));
}

Form placeholderForm(std::string_view name, std::vector<std::string>& alternatives) {
  if (name.size() >= 2 && name.front() == '[' && name.back() == ']') {
    if (splitAlternatives(name.substr(1, name.size() - 2), false, alternatives)) return Form::Option;
    return Form::Free;
  }
  if (splitAlternatives(name, true, alternatives)) return Form::Choice;
  return Form::Free;
}

void Segment(std::string_view command, std::vector<Piece>& out) {
  std::size_t used = 0;
  std::size_t placeholders = 0;
  std::size_t textStart = 0;           // where the current run of text began
  std::size_t open = std::string_view::npos;  // the open placeholder's "{{"
  std::size_t i = 0;
  while (i < command.size()) {
    const bool pair = i + 1 < command.size() && command[i + 1] == command[i];
    if (command[i] == '\\' && escapedAt(command, i)) {
      i += 4;
    } else if (pair && command[i] == '{') {
      open = i;
      i += 2;
    } else if (pair && command[i] == '}' && open != std::string_view::npos &&
               placeholders < kMaxPlaceholders) {
      addText(out, used, command, textStart, open);
      Piece& p = add(out, used);
      p.placeholder = true;
      p.start = open;
      p.length = i + 2 - open;
      unescapeBraces(command.substr(open + 2, i - open - 2), p.text);
      p.form = placeholderForm(p.text, p.alternatives);
      ++placeholders;
      i += 2;
      textStart = i;
      open = std::string_view::npos;
    } else {
      ++i;
    }
  }
  addText(out, used, command, textStart, command.size());
  out.resize(used);
}

std::vector<Piece> Segment(std::string_view command) {
  std::vector<Piece> out;
  Segment(command, out);
  return out;
}

}  // namespace pages
