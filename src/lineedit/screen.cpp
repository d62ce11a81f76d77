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
    if (!inLine) {
      std::vector<unsigned char>& w = menu_.emplace_back();
      for (const term::Cell& c : f.rows[i]) {
        w.push_back(static_cast<unsigned char>(term::CharWidth(static_cast<char32_t>(c.ch))));
      }
      continue;
    }
    int col = 0;
    for (const term::Cell& c : f.rows[i]) {
      if (i == cursorRow && col == f.cursorCol) cursorCell_ = line_.size();
      const int w = term::CharWidth(static_cast<char32_t>(c.ch));
      line_.push_back(static_cast<unsigned char>(w));
      col += w;
    }
    if (i == cursorRow && blank) {
      cursorCell_ = line_.size();
      line_.push_back(1);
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
