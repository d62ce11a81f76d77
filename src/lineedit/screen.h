// Turns frames into the bytes that redraw them in place, below whatever is
// on screen above the line. One frame is one buffer, for one write.
//
// Sequences:
//   "\r"                 to the row's start
//   "\r\n"               to the next row (scrolls the screen at its bottom,
//                        which makes room for the menu there)
//   "\x1b[<n>A" / "B"    n rows up / down (CUU / CUD)
//   "\x1b[<n>C"          n columns right (CUF)
//   "\x1b[J"             erase to the end of the screen (ED 0)
//   "\x1b[H\x1b[2J"      home and erase the screen (Ctrl-L)
//   "\x1b[0;<a>;...m"    a run of cells' attributes (SGR); "\x1b[0m" after
//
// Rows are ended by "\r\n", never by the terminal's automatic wrap, so a
// frame takes exactly its rows, whatever the wrap mode.
#pragma once

#include <string>
#include <vector>

#include "lineedit/frame.h"

namespace lineedit {

class Screen {
 public:
  // Appends the bytes that erase the block drawn last (from its top row)
  // and draw `frame` there, leaving the cursor where the frame has it.
  void Draw(const Frame& frame, std::string& out);

  // Appends "home and erase the screen"; the next Draw starts at the top.
  void Clear(std::string& out);

  // The window's width changed from `oldWidth` to `newWidth`: a terminal
  // that rewraps its lines has split every row wider than the new width
  // into several (a wide character that does not fit a part's last column
  // starts the next part), which moves the block's top further up from the
  // cursor. The cursor stays with the character under it; past its row's
  // end it stands at the end of that row's last part.
  void Resized(int oldWidth, int newWidth);

  // Appends the move below the block's last row, at its start (the line
  // is done), and forgets the block.
  void Finish(std::string& out);

  int CursorRow() const { return cursorRow_; }

 private:
  int cursorRow_ = 0;  // rows from the block's top to the cursor
  int cursorCol_ = 0;
  int rows_ = 0;
  std::vector<std::vector<unsigned char>> widths_;  // columns of each cell, by row
};

// Appends the cells' UTF-8 with SGR runs, ending with the attributes reset.
void AppendCells(const term::Line& cells, std::string& out);

}  // namespace lineedit
