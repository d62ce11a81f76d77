#include "lineedit/screen.h"

#include "term/cells.h"
#include "term/escapes.h"
#include "term/width.h"

namespace lineedit {

void Screen::Draw(const Frame& f, std::string& out) {
  term::AppendCursorMove(out, cursorRow_, 'A');
  out += '\r';
  out += term::kEraseBelow;
  const auto cursorRow = static_cast<std::size_t>(f.cursorRow);
  const bool blank = cursorRow < f.rows.size() && f.cursorCol >= f.cols[cursorRow];
  line_.clear();
  menu_.clear();
  cursorCell_ = 0;
  for (std::size_t i = 0; i < f.rows.size(); ++i) {
    const bool inLine = static_cast<int>(i) < f.lineRows;
    if (i > 0 && !inLine) out += "\r\n";
    term::CellBytes cells(out, term::Sgr::Runs);
    cells.Put(f.rows[i]);
    cells.End();
    if (blank && i == cursorRow) out += ' ';
    // The columns of each cell, for Resized: the line's cells one after
    // the other (the cursor's among them), each menu row's apart.
    std::vector<unsigned char>& widths = inLine ? line_ : menu_.emplace_back();
    const bool atCursor = inLine && i == cursorRow;
    int col = 0;
    for (const term::Cell& c : f.rows[i]) {
      if (atCursor && col == f.cursorCol) cursorCell_ = widths.size();
      const int w = term::CharWidth(static_cast<char32_t>(c.ch));
      widths.push_back(static_cast<unsigned char>(w));
      col += w;
    }
    if (atCursor && blank) {
      cursorCell_ = widths.size();
      widths.push_back(1);
    }
  }
  const int last = static_cast<int>(f.rows.size()) - 1;
  term::AppendCursorMove(out, last - f.cursorRow, 'A');
  out += '\r';
  term::AppendCursorMove(out, f.cursorCol, 'C');
  cursorRow_ = f.cursorRow;
  rows_ = static_cast<int>(f.rows.size());
  rowsNow_ = rows_;
  width_ = f.width;
  drawnWidth_ = f.width;
}

void Screen::Clear(std::string& out) {
  out += term::kHomeAndErase;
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
  cursorRow_ = term::RewrapPart(line_, cursorCell_, width);
  rowsNow_ = term::RewrapPart(line_, line_.size(), width) + 1;
  for (const auto& w : menu_) rowsNow_ += term::RewrapPart(w, w.size(), width) + 1;
}

void Screen::Finish(std::string& out) {
  term::AppendCursorMove(out, rows_ - 1 - cursorRow_, 'B');
  out += "\r\n";
  *this = Screen();
}

}  // namespace lineedit
