// Page records and the page parser.
//
// A page is a small Markdown text: "# name", an empty line, "> " description
// lines, then tips of three lines each: "- description:", an empty line and
// "`command`" whose variable parts stand in double braces. The parser never
// fails: text that is not a page yields whatever the line rules find.
#pragma once

#include <cstddef>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace pages {

// An example command as written between the backticks.
struct Command {
  std::string command;  // braces kept: "tar -xf {{archive}}"

  // The command text.
  const std::string& String() const { return command; }
};

// One tip: a description and its example command.
struct Tip {
  std::string desc;
  pages::Command cmd;

  // The description; the list shows and searches this text.
  const std::string& String() const { return desc; }
};

using TipRef = std::shared_ptr<const Tip>;

struct Page {
  std::string name;
  std::string desc;  // every description line followed by "\n"
  std::vector<TipRef> tips;

  // name, "\n", desc.
  std::string String() const;
};

using PageRef = std::shared_ptr<const Page>;

// The lines of text, split at every "\n" (the text "" is one empty line;
// a text ending in "\n" ends in an empty line), each without one "\r" at
// its end (CRLF line ends, and a "\r" ending the text), into out, cleared
// first.
void SplitLines(std::string_view text, std::vector<std::string_view>& out);

// Where a page's description block ends: the first line from line 2 on
// that is empty or does not begin with ">", or past the last line.
std::size_t DescEnd(std::span<const std::string_view> lines);

// The tips ParsePage finds in a page's lines, in order: calls
// tip(desc, line) with the tip's description and its whole command line,
// backticks included. Reading many pages calls this alone.
template <class Tip>
void ForEachTip(std::span<const std::string_view> lines, Tip&& tip) {
  const std::size_t n = lines.size();
  const std::size_t end = DescEnd(lines);
  for (std::size_t j = end < n ? end : 0; j < n;) {
    const std::string_view line = lines[j];
    if (line.empty() || line[0] != '-') {
      ++j;
      continue;
    }
    if (j + 2 >= n || lines[j + 2].empty() || lines[j + 2][0] != '`') break;
    tip(line.size() < 3 ? std::string_view{} : line.substr(2, line.size() - 3), lines[j + 2]);
    j += 3;
  }
}

// A command line's command: without its first and last byte (empty for a
// lone backtick).
inline std::string_view CommandOfLine(std::string_view line) {
  return line.size() < 2 ? std::string_view{} : line.substr(1, line.size() - 2);
}

// The tip of a description and a whole command line (backticks included),
// as ParsePage makes it.
TipRef MakeTip(std::string_view desc, std::string_view line);

// Parses a page text. Lines are split at "\n", and a "\r" before a line's
// end is dropped (pages with CRLF line ends read as the same page with LF).
// Lines too short to cut give empty pieces: a name line under two bytes an
// empty name, ">" alone an empty description line, "-" or "- " an empty tip
// description, a lone backtick an empty command.
std::shared_ptr<Page> ParsePage(std::string_view text);

}  // namespace pages
