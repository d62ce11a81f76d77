#include "term/framewriter.h"

#include <fmt/format.h>

#include <algorithm>
#include <cstring>

#include "base/quote.h"
#include "base/utf8.h"
#include "color/color.h"
#include "term/width.h"

namespace term {

namespace {

bool hasLineBreak(std::string_view line) {
  if (line.empty()) return false;  // memchr needs an object, even for no bytes
  return std::memchr(line.data(), '\n', line.size()) != nullptr ||
         std::memchr(line.data(), '\r', line.size()) != nullptr;
}

// The index just past the escape sequence at line[pos]: a CSI sequence up
// to its final byte, any other one its two bytes.
std::size_t escapeEnd(std::string_view line, std::size_t pos) {
  if (pos + 1 >= line.size() || line[pos + 1] != '[') return std::min(pos + 2, line.size());
  pos += 2;
  while (pos < line.size()) {
    const auto b = static_cast<unsigned char>(line[pos++]);
    if (b >= 0x40 && b <= 0x7E) break;
  }
  return pos;
}

// Into cells: the columns of each cell (of one column or more) that the
// bytes of a line put on a row `width` wide with the automatic wrap off.
// Escape sequences take none; a tab moves to its tab stop (TabStop); a
// character that does not fit any more lands on the last column, which
// leaves the row full.
void measure(std::string_view line, int width, std::vector<unsigned char>& cells) {
  cells.clear();
  int col = 0;
  for (std::size_t pos = 0; pos < line.size() && col < width;) {
    const auto b = static_cast<unsigned char>(line[pos]);
    int w = 0;
    if (b == 0x1b) {
      pos = escapeEnd(line, pos);
      continue;
    }
    if (b == '\t') {
      ++pos;
      for (const int stop = TabStop(col, width); col < stop; ++col) cells.push_back(1);
      continue;
    }
    if (b < 0x80) {
      w = b < 0x20 || b == 0x7F ? 0 : 1;
      ++pos;
    } else {
      const base::Rune r = base::DecodeRune(line, pos);
      w = CharWidth(r.cp);
      pos += r.len;
    }
    if (w == 0) continue;
    if (col + w > width) {
      for (; col < width; ++col) cells.push_back(1);
      break;
    }
    cells.push_back(static_cast<unsigned char>(w));
    col += w;
  }
}

}  // namespace

base::Result<std::size_t> FrameWriter::Write(std::string_view line) {
  if (hasLineBreak(line)) {
    return base::Fail(base::Quote(line) + " should not contain either \\r or \\n");
  }
  buf_ += kWrapOff;
  auto result = writeLine(line);
  buf_ += kWrapOn;
  return result;
}

base::Result<std::size_t> FrameWriter::writeLine(std::string_view line) {
  if (reset_) eraseBlock();
  if (cursor_ == height_) {
    buf_ += kLineClear;
    buf_ += line;
    buf_ += '\n';
    ++height_;
    ++cursor_;
  } else if (cursor_ < height_) {
    buf_ += kLineClear;
    buf_ += line;
    buf_ += kLineDown;
    ++cursor_;
  } else {
    return base::Fail(fmt::format("Invalid write cursor position ({}) exceeded line height: {}",
                                  cursor_, height_));
  }
  if (width_ > 0) {
    const auto at = static_cast<std::size_t>(cursor_ - 1);
    if (rows_.size() <= at) rows_.resize(at + 1);
    measure(line, width_, rows_[at]);
  }
  return line.size();
}

base::Result<std::size_t> FrameWriter::WriteCells(std::span<const Cell> cells) {
  line_.clear();
  CellBytes(line_, colour_.value_or(color::Enabled()) ? Sgr::PerCell : Sgr::None).Put(cells);
  return Write(line_);
}

base::Status FrameWriter::Send() {
  std::size_t taken = 0;
  base::Status st = WriteAll(w_, buf_, &taken);
  buf_.erase(0, taken);
  return st;
}

base::Status FrameWriter::Flush() {
  for (std::int64_t i = cursor_; i < height_; ++i) {
    buf_ += kLineClear;
    buf_ += kLineDown;
    if (static_cast<std::size_t>(i) < rows_.size()) rows_[static_cast<std::size_t>(i)].clear();
  }
  if (auto st = Send(); !st) return st;
  if (auto st = WriteAll(w_, kLineClear); !st) return st;
  for (std::int64_t i = 0; i < height_; ++i) buf_ += kLineUp;
  cursor_ = 0;
  return {};
}

void FrameWriter::eraseBlock() {
  for (std::int64_t i = 0; i < height_; ++i) {
    buf_ += kLineUp;
    buf_ += kLineClear;
  }
  cursor_ = 0;
  height_ = 0;
  reset_ = false;
  rows_.clear();
}

void FrameWriter::SetWidth(int columns) {
  width_ = std::max(columns, 0);
  // Between frames the buffer holds only the moves back to the top (after
  // Flush), or nothing while a reset block waits to be erased.
  const bool between =
      cursor_ == 0 && (reset_ || buf_.size() == static_cast<std::size_t>(height_) * kLineUp.size());
  if (width_ == 0 || !between) return;
  std::vector<std::vector<unsigned char>> rows;
  for (std::int64_t i = 0; i < height_; ++i) {
    const auto at = static_cast<std::size_t>(i);
    if (at < rows_.size()) {
      AppendRewrapped(rows_[at], width_, rows);
    } else {
      rows.emplace_back();
    }
  }
  if (static_cast<std::int64_t>(rows.size()) == height_) return;
  rows_ = std::move(rows);
  height_ = static_cast<std::int64_t>(rows_.size());
  if (reset_) return;
  buf_.clear();
  for (std::int64_t i = 0; i < height_; ++i) buf_ += kLineUp;
}

base::Status FrameWriter::ClearScreen() {
  eraseBlock();
  return Send();
}

void FrameWriter::Reset() {
  buf_.clear();
  reset_ = true;
}

void FrameWriter::Forget() {
  buf_.clear();
  reset_ = false;
  cursor_ = 0;
  height_ = 0;
  rows_.clear();
}

}  // namespace term
