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

std::vector<std::string_view> SplitLines(std::string_view text) {
  std::vector<std::string_view> lines;
  lines.reserve(static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')) + 1);
  std::size_t from = 0;
  for (;;) {
    const std::size_t nl = text.find('\n', from);
    if (nl == std::string_view::npos) {
      lines.push_back(text.substr(from));
      return lines;
    }
    lines.push_back(text.substr(from, nl - from));
    from = nl + 1;
  }
}

}  // namespace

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

std::shared_ptr<Page> ParsePage(std::string_view text) {
  auto page = std::make_shared<Page>();
  const std::vector<std::string_view> lines = SplitLines(text);
  const std::size_t n = lines.size();

  page->Name = std::string(Cut(lines[0], 2, 0));

  std::size_t i = 2;
  while (i < n && !lines[i].empty() && lines[i][0] == '>') {
    page->Desc.append(Cut(lines[i], 2, 0));
    page->Desc.push_back('\n');
    ++i;
  }

  for (std::size_t j = i < n ? i : 0; j < n;) {
    const std::string_view line = lines[j];
    if (line.empty() || line[0] != '-') {
      ++j;
      continue;
    }
    if (j + 2 >= n || lines[j + 2].empty() || lines[j + 2][0] != '`') break;
    const std::string_view cmd = lines[j + 2];
    auto tip = std::make_shared<Tip>();
    tip->Desc = std::string(Cut(line, 2, 1));
    tip->Cmd.Command = std::string(Cut(cmd, 1, 1));
    tip->Cmd.Args = stripCommandArgs(cmd);
    page->Tips.push_back(std::move(tip));
    j += 3;
  }
  return page;
}

}  // namespace pages
