// Turns frames into the bytes that redraw them in place, below whatever is
// on screen above the line. One frame is one buffer, for one write.
//
// Besides "\r" (to the row's start) and "\r\n" (to the next row, which
// scrolls the screen at its bottom and so makes room for the menu there),
// it writes cursor moves, erases and runs of cells' attributes, listed in
// term/escapes.h.
//
// The line's rows follow each other by the terminal's automatic wrap
// (turned on by the caller), so that the line is one line to the terminal
// as well: a terminal that rewraps its lines on a resize keeps it whole and
// with the cursor, even when a low window scrolled its first rows away.
// The menu's rows are ended by "\r\n". A cursor past the last cell of its
// row stands on a blank written for it.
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

  // The window is now `width` columns wide. A terminal that rewraps its
  // lines has wrapped the line drawn last again at that width (a wide
  // character that does not fit a row's last column starts the next row),
  // so the block's top is as many rows above the cursor as the line takes
  // there before the cell under the cursor, however many sizes came
  // between.
  void Resized(int width);

  // Whether a window of `height` rows, as wide as the latest Resized said,
  // still shows the top row of the block drawn last. At the width it was
  // drawn for, the rows above the cursor must fit above it (a terminal
  // drops the rows below the cursor first when the window gets lower); at
  // another, the whole block rewrapped (a terminal that rewraps keeps the
  // last rows in sight). Otherwise the top rows may be in the terminal's
  // history, out of reach: a frame drawn now would leave them there as a
  // stale copy, while a window that holds the block again gets them back.
  bool Fits(int height) const {
    return width_ == drawnWidth_ ? cursorRow_ < height : rowsNow_ <= height;
  }

  // Appends the move below the block's last row, at its start (the line
  // is done), and forgets the block.
  void Finish(std::string& out);

  int CursorRow() const { return cursorRow_; }

 private:
  int cursorRow_ = 0;  // rows from the block's top to the cursor
  int rows_ = 0;
  int rowsNow_ = 0;    // rows the block takes at the latest width
  int width_ = 0;      // the latest width
  int drawnWidth_ = 0;  // the width drawn for
  std::vector<unsigned char> line_;  // the columns of each of the line's cells
  std::size_t cursorCell_ = 0;       // the cell of line_ under the cursor
  std::vector<std::vector<unsigned char>> menu_;  // ... and of each menu row's
};

}  // namespace lineedit
