#include "lineedit/screen.h"

#include <fmt/format.h>

#include "base/utf8.h"

namespace lineedit {

namespace {

void move(std::string& out, int n, char dir) {
  if (n > 0) fmt::format_to(std::back_inserter(out), "\x1b[{}{}", n, dir);
}

// The part (from 0) that cell `upto` of a row starts in when the row is
// rewrapped at `width`; with upto the row's size, the part its end is in.
int partOf(const std::vector<unsigned char>& widths, std::size_t upto, int width) {
  int part = 0;
  int col = 0;
  for (std::size_t k = 0; k < widths.size(); ++k) {
    const int w = widths[k];
    if (w > 0 && col > 0 && col + w > width) {
      ++part;
      col = 0;
    }
    if (k == upto) return part;
    col += w;
  }
  return part;
}

}  // namespace

void AppendCells(const term::Line& cells, std::string& out) {
  const term::AttrList* current = nullptr;
  bool styled = false;
  for (const term::Cell& c : cells) {
    if (current == nullptr || !(c.Attr == *current)) {
      if (c.Attr.empty()) {
        if (styled) out += "\x1b[0m";
        styled = false;
      } else {
        out += "\x1b[0";
        for (term::Attribute a : c.Attr) fmt::format_to(std::back_inserter(out), ";{}", a);
        out += 'm';
        styled = true;
      }
      current = &c.Attr;
    }
    base::AppendRune(out, static_cast<char32_t>(c.Ch));
  }
  if (styled) out += "\x1b[0m";
}

void Screen::Draw(const Frame& f, std::string& out) {
  move(out, cursorRow_, 'A');
  out += "\r\x1b[J";
  const auto cursorRow = static_cast<std::size_t>(f.cursorRow);
  const bool blank = cursorRow < f.rows.size() && f.cursorCol >= f.cols[cursorRow];
  line_.clear();
  menu_.clear();
  cursorCell_ = 0;
  for (std::size_t i = 0; i < f.rows.size(); ++i) {
    const bool inLine = static_cast<int>(i) < f.lineRows;
    if (i > 0 && !inLine) out += "\r\n";
    AppendCells(f.rows[i], out);
    if (blank && i == cursorRow) out += ' ';
    if (!inLine) {
      std::vector<unsigned char>& w = menu_.emplace_back();
      for (const term::Cell& c : f.rows[i]) {
        w.push_back(static_cast<unsigned char>(CharWidth(static_cast<char32_t>(c.Ch))));
      }
      continue;
    }
    int col = 0;
    for (const term::Cell& c : f.rows[i]) {
      if (i == cursorRow && col == f.cursorCol) cursorCell_ = line_.size();
      const int w = CharWidth(static_cast<char32_t>(c.Ch));
      line_.push_back(static_cast<unsigned char>(w));
      col += w;
    }
    if (i == cursorRow && blank) {
      cursorCell_ = line_.size();
      line_.push_back(1);
    }
  }
  const int last = static_cast<int>(f.rows.size()) - 1;
  move(out, last - f.cursorRow, 'A');
  out += '\r';
  move(out, f.cursorCol, 'C');
  cursorRow_ = f.cursorRow;
  rows_ = static_cast<int>(f.rows.size());
  rowsNow_ = rows_;
  width_ = f.width;
  drawnWidth_ = f.width;
}

void Screen::Clear(std::string& out) {
  out += "\x1b[H\x1b[2J";
  cursorRow_ = 0;
  rows_ = 0;
  rowsNow_ = 0;
  line_.clear();
  menu_.clear();
  cursorCell_ = 0;
}

void Screen::Resized(int width) {
  if (width <= 0 || line_.empty()) return;
  width_ = width;
  cursorRow_ = partOf(line_, cursorCell_, width);
  rowsNow_ = partOf(line_, line_.size(), width) + 1;
  for (const auto& w : menu_) rowsNow_ += partOf(w, w.size(), width) + 1;
}

void Screen::Finish(std::string& out) {
  move(out, rows_ - 1 - cursorRow_, 'B');
  out += "\r\n";
  *this = Screen();
}

}  // namespace lineedit
