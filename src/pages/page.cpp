#include "pages/page.h"

#include <algorithm>

#include "pages/segment.h"

namespace pages {

std::string Page::String() const { return Name + "\n" + Desc; }

namespace {

// s without its first `front` bytes and its last `back` bytes, or empty when
// it is too short.
std::string_view Cut(std::string_view s, std::size_t front, std::size_t back) {
  if (s.size() < front + back) return {};
  return s.substr(front, s.size() - front - back);
}

}  // namespace

void SplitLines(std::string_view text, std::vector<std::string_view>& lines) {
  lines.clear();
  // A line without the "\r" of a CRLF line end.
  const auto add = [&](std::string_view line) {
    if (line.ends_with('\r')) line.remove_suffix(1);
    lines.push_back(line);
  };
  std::size_t from = 0;
  for (;;) {
    const std::size_t nl = text.find('\n', from);
    if (nl == std::string_view::npos) {
      add(text.substr(from));
      return;
    }
    add(text.substr(from, nl - from));
    from = nl + 1;
  }
}

std::size_t DescEnd(std::span<const std::string_view> lines) {
  std::size_t i = 2;
  while (i < lines.size() && !lines[i].empty() && lines[i][0] == '>') ++i;
  return i;
}

std::vector<std::string> stripCommandArgs(std::string_view line) {
  // Braces are ASCII and never part of a multi-byte sequence, so scanning
  // bytes finds the same pairs as scanning code points, and each argument is
  // exactly the bytes between its braces. Escaped braces ("\{\{", "\}\}")
  // are no braces, and an argument holds them without their backslashes.
  std::vector<std::string> args;
  std::size_t start = 0;
  std::size_t held = 0;  // bytes of all arguments so far
  std::size_t i = 0;
  while (i < line.size()) {
    if (line[i] != '{' && line[i] != '}' && line[i] != '\\') {
      ++i;
    } else if (line[i] == '\\' && (line.substr(i, 4) == "\\{\\{" || line.substr(i, 4) == "\\}\\}")) {
      i += 4;
    } else if (i + 1 < line.size() && line[i] == '{' && line[i + 1] == '{') {
      i += 2;
      start = i;
    } else if (i + 1 < line.size() && line[i] == '}' && line[i + 1] == '}') {
      const std::size_t size = i - start;
      if (args.size() == kMaxArgs || held + size > line.size()) break;
      held += size;
      unescapeBraces(line.substr(start, size), args.emplace_back());
      i += 2;
    } else {
      ++i;
    }
  }
  // Kept for the whole run, once per tip of every page: no spare room.
  args.shrink_to_fit();
  return args;
}

TipRef MakeTip(std::string_view desc, std::string_view line) {
  auto tip = std::make_shared<Tip>();
  tip->Desc = std::string(desc);
  tip->Cmd.Command = std::string(CommandOfLine(line));
  tip->Cmd.Args = stripCommandArgs(line);
  return tip;
}

std::shared_ptr<Page> ParsePage(std::string_view text) {
  auto page = std::make_shared<Page>();
  std::vector<std::string_view> lines;
  lines.reserve(static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')) + 1);
  SplitLines(text, lines);

  page->Name = std::string(Cut(lines[0], 2, 0));
  const std::size_t descEnd = DescEnd(lines);
  for (std::size_t i = 2; i < descEnd; ++i) {
    page->Desc.append(Cut(lines[i], 2, 0));
    page->Desc.push_back('\n');
  }
  ForEachTip(lines, [&](std::string_view desc, std::string_view line) {
    page->Tips.push_back(MakeTip(desc, line));
  });
  return page;
}

}  // namespace pages
