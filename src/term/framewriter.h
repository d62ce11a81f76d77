// The line-redrawing screen writer.
//
// A frame is one Write or WriteCells per line, top to bottom, closed by
// Flush. The frame's bytes are gathered in one buffer and reach the terminal
// only at Flush or ClearScreen, each time as one logical write. After a
// Flush the buffer already holds the moves back to the block's top, so the
// next frame overwrites the same lines; lines a frame does not reach are
// blanked, and the block never shrinks until Reset or ClearScreen.
//
// The sequences it writes (line-clear, line up and down, auto-wrap off and
// on, and each cell's colour group) are listed in term/escapes.h.
//
// Every line is written with auto-wrap off, so a line wider than the
// terminal never takes a second screen line while it is drawn. A terminal
// that rewraps its rows when the window narrows (as most do) splits it
// later, though: SetWidth accounts for that.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "term/cells.h"
#include "term/escapes.h"
#include "term/io.h"

namespace term {

class FrameWriter {
 public:
  explicit FrameWriter(Writer& w) : w_(w) {}

  // Buffers one line (escape sequences allowed). A line holding "\r" or
  // "\n" is refused with `"<quoted line>" should not contain either \r or
  // \n` and changes nothing. Returns the line's length.
  base::Result<std::size_t> Write(std::string_view line);

  // The cells' bytes (each cell in its own colour group, Sgr::PerCell,
  // when cells are drawn in colour; characters alone otherwise), then Write.
  base::Result<std::size_t> WriteCells(std::span<const Cell> cells);

  // Whether WriteCells draws colour groups from now on; until this is
  // called, as color::Enabled() says.
  void SetColour(bool colour) { colour_ = colour; }

  // Sends the bytes buffered so far and keeps the frame open: later writes
  // continue it and Flush ends it, so that a frame far longer than the
  // screen need not be held whole. The bytes sent are the same. A failed
  // write is returned; bytes the output did not take stay buffered.
  base::Status Send();

  // Blanks the block lines this frame did not draw, sends the frame, sends
  // a line-clear for the line below the block, and buffers the moves back
  // to the block's top. A failed write is returned at once; bytes the
  // output did not take stay buffered and the cursor stays.
  base::Status Flush();

  // Erases the block (from the line below it) and forgets it.
  base::Status ClearScreen();

  // Drops everything buffered; the next Write erases the old block and
  // starts a new one at its top.
  void Reset();

  // Forgets the block without touching the screen (something else has
  // written below it meanwhile): the next frame starts a new block where
  // the cursor stands.
  void Forget();

  // The terminal is `columns` wide from now on (0 or less: not known, and
  // nothing is remembered). While the width is known, each block line's
  // cell widths are remembered as drawn, clipped to the width. Called
  // between frames (after Flush, Reset or ClearScreen) with a narrower
  // width, it takes the terminal to have rewrapped every block line wider
  // than that into several rows (a wide character that does not fit a
  // row's last column starts the next row): the block now spans those
  // rows, and the pending moves back to its top (or the erasing of a reset
  // block) count them. With no line split, nothing changes.
  void SetWidth(int columns);

  // The bytes buffered for the next frame.
  std::string_view Buffered() const { return buf_; }
  std::int64_t Cursor() const { return cursor_; }
  std::int64_t Height() const { return height_; }

 private:
  base::Result<std::size_t> writeLine(std::string_view line);
  // Appends the moves that erase the block from below it and forgets it.
  void eraseBlock();

  Writer& w_;
  std::string buf_;
  bool reset_ = false;
  std::int64_t cursor_ = 0;
  std::int64_t height_ = 0;
  int width_ = 0;  // the terminal's columns; 0: not known
  // While the width is known: the columns of each cell of the block's
  // lines as drawn, by line (a line not drawn since is one empty row).
  std::vector<std::vector<unsigned char>> rows_;
  std::string line_;  // reused by WriteCells
  std::optional<bool> colour_;
};

}  // namespace term
