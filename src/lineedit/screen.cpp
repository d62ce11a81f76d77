#include "lineedit/screen.h"

#include "base/utf8.h"
#include "color/color.h"
#include "term/escapes.h"
#include "term/width.h"

namespace lineedit {

void AppendCells(const term::Line& cells, std::string& out) {
  const term::AttrList* current = nullptr;
  bool styled = false;
  for (const term::Cell& c : cells) {
    if (current == nullptr || !(c.Attr == *current)) {
      if (c.Attr.empty()) {
        if (styled) out += color::kReset;
        styled = false;
      } else {
        color::AppendOpener(out, std::span<const term::Attribute>(c.Attr.begin(), c.Attr.size()),
                            true);
        styled = true;
      }
      current = &c.Attr;
    }
    base::AppendRune(out, static_cast<char32_t>(c.Ch));
  }
  if (styled) out += color::kReset;
}

void Screen::Draw(const Frame& f, std::string& out) {
  term::AppendCursorMove(out, cursorRow_, 'A');
  out += '\r';
  out += term::kEraseBelow;
  for (std::size_t i = 0; i < f.rows.size(); ++i) {
    if (i > 0) out += "\r\n";
    AppendCells(f.rows[i], out);
  }
  const int last = static_cast<int>(f.rows.size()) - 1;
  term::AppendCursorMove(out, last - f.cursorRow, 'A');
  out += '\r';
  term::AppendCursorMove(out, f.cursorCol, 'C');
  cursorRow_ = f.cursorRow;
  cursorCol_ = f.cursorCol;
  rows_ = static_cast<int>(f.rows.size());
  widths_.clear();
  for (const term::Line& row : f.rows) {
    std::vector<unsigned char>& w = widths_.emplace_back();
    w.reserve(row.size());
    for (const term::Cell& c : row) {
      w.push_back(static_cast<unsigned char>(term::CharWidth(static_cast<char32_t>(c.Ch))));
    }
  }
}

void Screen::Clear(std::string& out) {
  out += term::kHomeAndErase;
  cursorRow_ = 0;
  cursorCol_ = 0;
  rows_ = 0;
  widths_.clear();
}

void Screen::Resized(int oldWidth, int newWidth) {
  if (newWidth <= 0 || newWidth >= oldWidth) return;
  const int rows = static_cast<int>(widths_.size());
  int row = 0;
  for (int i = 0; i < cursorRow_ && i < rows; ++i) {
    const auto& w = widths_[static_cast<std::size_t>(i)];
    row += term::RewrapPart(w, w.size(), newWidth) + 1;
  }
  if (cursorRow_ < rows) {
    // The cell under the cursor, or the row's end.
    const auto& w = widths_[static_cast<std::size_t>(cursorRow_)];
    std::size_t k = 0;
    for (int col = 0; k < w.size() && col < cursorCol_; ++k) col += w[k];
    row += term::RewrapPart(w, k, newWidth);
  }
  cursorRow_ = row;
}

void Screen::Finish(std::string& out) {
  term::AppendCursorMove(out, rows_ - 1 - cursorRow_, 'B');
  out += "\r\n";
  *this = Screen();
}

}  // namespace lineedit
