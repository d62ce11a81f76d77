// Character width and where rows wrap, pure: how many columns a character
// takes at a terminal, where a tab moves the cursor, where a terminal with
// automatic wrap breaks a line into rows, and where a terminal that
// rewraps its rows when the window narrows (as most do) puts each cell of
// a row. Every screen that counts columns or rows counts them here.
#pragma once

#include <algorithm>
#include <cstddef>
#include <span>
#include <string_view>
#include <vector>

namespace term {

// The columns cp takes at a terminal, by utf8proc's tables: 0 (combining
// marks, format characters), 1, or 2 (wide characters).
int CharWidth(char32_t cp);

// The column (from 0) a tab moves the cursor to from column col of a row
// `width` wide: the next multiple of kTabStop, never past the last column
// and never before col.
inline constexpr int kTabStop = 8;
int TabStop(int col, int width);

// The code point drawn for the character at text[pos], its length in *len:
// a bad byte and every code point base::IsUnsafeControl names are U+FFFD,
// and a tab is one blank (a screen that places each cell itself cannot let
// the terminal's tab stops move its cursor).
char32_t ShownChar(std::string_view text, std::size_t pos, std::size_t* len);

// The columns text takes drawn as ShownChar draws it.
int TextWidth(std::string_view text);

// Cells placed one by one on rows `width` wide, as a terminal with
// automatic wrap places them: a cell that does not fit the rest of its row
// starts the next one (a cell of no width never does, nor one wider than a
// whole row at a row's start). A full row breaks only when a cell follows.
class Wrapper {
 public:
  explicit Wrapper(int width) : width_(width) {}

  // Places a cell of w columns; the row (from 0) it lands in.
  int Place(int w) {
    if (w > 0 && col_ > 0 && col_ + w > width_) NewRow();
    col_ += w;
    return row_;
  }

  // Moves to the next tab stop (TabStop).
  void Tab() { col_ = TabStop(col_, width_); }

  // Goes on at the start of the next row.
  void NewRow() {
    ++row_;
    col_ = 0;
  }

  int Row() const { return row_; }
  // The columns filled on the row (the width itself for a full row).
  int Column() const { return col_; }

 private:
  int width_;
  int row_ = 0;
  int col_ = 0;
};

// The part (from 0) that cell `upto` of a row of cells of these widths
// lands in when the terminal rewraps the row at `width` columns (Wrapper's
// rule). With upto the row's size, the part its end is in.
int RewrapPart(std::span<const unsigned char> widths, std::size_t upto, int width);

// The row's cells split into the parts RewrapPart gives them, each part
// appended to rows as a row of its own (an empty row is one empty part).
void AppendRewrapped(std::span<const unsigned char> widths, int width,
                     std::vector<std::vector<unsigned char>>& rows);

}  // namespace term
