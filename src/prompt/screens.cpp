/*
 * Turns the prompt's texts into lines of cells, each a character with its attributes, and cuts
 * such lines to the window. The builders put their text through draw, so unsafe controls in
 * outside input are replaced there. They know nothing of the window's width: FitLine is a later
 * step, which Prompt::drawLines runs on each line just before it is written. Nothing is kept
 * between calls.
 */
#include "prompt/screens.h"

#include <utility>

#include "base/safetext.h"
#include "base/utf8.h"
#include "color/color.h"
#include "term/width.h"

namespace prompt {

namespace {

constexpr term::Attribute kFaint = color::kFaint;
constexpr term::Attribute kUnderline = color::kUnderline;
constexpr term::Attribute kBlink = color::kBlink;
constexpr term::Attribute kYellow = color::kYellow;
constexpr term::Attribute kCyan = color::kCyan;
constexpr term::Attribute kWhite = color::kWhite;

// Appends text as cells with attrs; unsafe controls become U+FFFD.
void draw(term::Line& line, std::string_view text, std::span<const term::Attribute> attrs) {
  for (term::Cell& c : term::CprintAttrs(text, attrs)) {
    if (base::IsUnsafeControl(static_cast<char32_t>(c.ch))) c.ch = base::kReplacementChar;
    line.push_back(std::move(c));
  }
}

void drawIn(term::Line& line, std::string_view text, term::Attribute attr) {
  const term::Attribute attrs[] = {attr};
  draw(line, text, attrs);
}

}  // namespace

term::Line RenderSearch(std::string_view label, bool searchMode, std::string_view text, bool words) {
  term::Line line;
  if (searchMode) {
    drawIn(line, words ? "Words " : "Search ", kFaint);
    drawIn(line, label, kFaint);
    drawIn(line, " ", kFaint);
    drawIn(line, text, kWhite);
    const term::Attribute block[] = {kFaint, kBlink};
    draw(line, "█", block);
    return line;
  }
  drawIn(line, label, kFaint);
  // Label "Tips", word search on and text "tar" give "Tips words /tar"; with an empty label it is
  // "words /tar".
  if (words) drawIn(line, label.empty() ? "words" : " words", kFaint);
  if (!text.empty()) {
    drawIn(line, " /", kWhite);
    drawIn(line, text, kWhite);
  }
  return line;
}

std::vector<term::Line> ItemText(const Item& item, std::span<const int> matches, bool current) {
  term::Line line;
  if (current) {
    drawIn(line, "> ", kCyan);
  } else {
    drawIn(line, "  ", kWhite);
  }
  // Matches count characters of the item's text, so they are shifted past the marker: match 0 is
  // cell 2.
  const std::size_t prefix = line.size();
  draw(line, item.String(), {});
  const std::size_t chars = line.size() - prefix;
  for (const int p : matches) {
    if (p < 0 || static_cast<std::size_t>(p) >= chars) continue;
    term::Cell& c = line[prefix + static_cast<std::size_t>(p)];
    // A cell that has attributes already keeps them and is not underlined.
    if (c.attr.empty()) c.attr = term::AttrList{kUnderline};
  }
  std::vector<term::Line> lines;
  lines.push_back(std::move(line));
  return lines;
}

std::vector<term::Line> GenHelp(const std::map<std::string, std::string>& controls) {
  // Description -> the first display in byte order (the map walks the
  // displays in that order, so the first one met stays).
  std::map<std::string, std::string> byDesc;
  // emplace leaves a description already present alone; assigning through [] would keep the last
  // display instead.
  for (const auto& [display, desc] : controls) byDesc.emplace(desc, display);

  std::vector<term::Line> lines;
  lines.reserve(byDesc.size() + 2);
  for (const auto& [desc, display] : byDesc) {
    term::Line line;
    drawIn(line, desc, kFaint);
    drawIn(line, ": ", kFaint);
    drawIn(line, display, kYellow);
    lines.push_back(std::move(line));
  }
  lines.emplace_back();
  term::Line back;
  drawIn(back, "press any key to return.", kFaint);
  lines.push_back(std::move(back));
  return lines;
}

void FitLine(term::Line& line, int columns) {
  if (columns <= 0) return;
  // columns is at least 1 here, so room - 1 below cannot wrap under zero.
  const auto room = static_cast<std::size_t>(columns);
  // No cell takes more than two columns.
  if (line.size() * 2 <= room) return;
  std::size_t used = 0;
  std::size_t cut = line.size();  // the first cell past columns - 1
  std::size_t usedAtCut = 0;
  for (std::size_t i = 0; i < line.size(); ++i) {
    const std::int32_t ch = line[i].ch;
    // Printable ASCII, most of every line, takes one column.
    const std::size_t w =
        ch >= 0x20 && ch < 0x7F ? 1 : static_cast<std::size_t>(term::CharWidth(static_cast<char32_t>(ch)));
    // The cut is noted before it is known to be needed: a line of exactly room columns passes room
    // - 1 and still fits. In 4 columns, "ab", a wide character and "c" are cut at cell 2 with 2
    // columns used; one blank and the "…" fill the rest.
    if (cut == line.size() && used + w > room - 1) {
      cut = i;
      usedAtCut = used;
    }
    used += w;
    if (used > room) break;
  }
  if (used <= room) return;
  line.resize(cut);
  for (; usedAtCut < room - 1; ++usedAtCut) line.push_back({' ', {}});
  line.push_back({U'\u2026', {kFaint}});
}

}  // namespace prompt
