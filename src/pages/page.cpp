#include "pages/page.h"

#include <algorithm>

#include "pages/segment.h"

namespace pages {

std::string Page::String() const { return name + "\n" + desc; }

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

TipRef MakeTip(std::string_view desc, std::string_view line) {
  auto tip = std::make_shared<Tip>();
  tip->desc = std::string(desc);
  tip->cmd.command = std::string(CommandOfLine(line));
  return tip;
}

std::shared_ptr<Page> ParsePage(std::string_view text) {
  auto page = std::make_shared<Page>();
  std::vector<std::string_view> lines;
  lines.reserve(static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')) + 1);
  SplitLines(text, lines);

  page->name = std::string(Cut(lines[0], 2, 0));
  const std::size_t descEnd = DescEnd(lines);
  for (std::size_t i = 2; i < descEnd; ++i) {
    page->desc.append(Cut(lines[i], 2, 0));
    page->desc.push_back('\n');
  }
  ForEachTip(lines, [&](std::string_view desc, std::string_view line) {
    page->tips.push_back(MakeTip(desc, line));
  });
  return page;
}

}  // namespace pages
