#include "lineedit/screen.h"

#include <fmt/format.h>

#include "base/utf8.h"

namespace lineedit {

namespace {

void move(std::string& out, int n, char dir) {
  if (n > 0) fmt::format_to(std::back_inserter(out), "\x1b[{}{}", n, dir);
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
  for (std::size_t i = 0; i < f.rows.size(); ++i) {
    if (i > 0) out += "\r\n";
    AppendCells(f.rows[i], out);
  }
  const int last = static_cast<int>(f.rows.size()) - 1;
  move(out, last - f.cursorRow, 'A');
  out += '\r';
  move(out, f.cursorCol, 'C');
  cursorRow_ = f.cursorRow;
  cursorCol_ = f.cursorCol;
  rows_ = static_cast<int>(f.rows.size());
  cols_ = f.cols;
}

void Screen::Clear(std::string& out) {
  out += "\x1b[H\x1b[2J";
  cursorRow_ = 0;
  cursorCol_ = 0;
  rows_ = 0;
  cols_.clear();
}

void Screen::Resized(int oldWidth, int newWidth) {
  if (newWidth <= 0 || newWidth >= oldWidth) return;
  int row = 0;
  for (int i = 0; i < cursorRow_ && i < static_cast<int>(cols_.size()); ++i) {
    row += std::max(1, (cols_[i] + newWidth - 1) / newWidth);
  }
  cursorRow_ = row + cursorCol_ / newWidth;
}

void Screen::Finish(std::string& out) {
  move(out, rows_ - 1 - cursorRow_, 'B');
  out += "\r\n";
  *this = Screen();
}

}  // namespace lineedit
