#include "term/bufferedwriter.h"

#include <fmt/format.h>

#include "base/quote.h"
#include "base/utf8.h"
#include "color/color.h"

namespace term {

namespace {

bool hasLineBreak(std::string_view line) {
  for (char c : line) {
    if (c == '\r' || c == '\n') return true;
  }
  return false;
}

}  // namespace

base::Result<std::size_t> BufferedWriter::Write(std::string_view line) {
  if (hasLineBreak(line)) {
    return base::Fail(base::Quote(line) + " should not contain either \\r or \\n");
  }
  if (lineWrap_) return writeLine(line);
  buf_ += kWrapOff;
  auto result = writeLine(line);
  buf_ += kWrapOn;
  return result;
}

base::Result<std::size_t> BufferedWriter::writeLine(std::string_view line) {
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
  return line.size();
}

base::Result<std::size_t> BufferedWriter::WriteCells(std::span<const Cell> cells) {
  const bool colour = ColorSwitchOn() && color::Enabled();
  line_.clear();
  for (const Cell& c : cells) {
    const char32_t ch = c.Ch < 0 ? base::kReplacementChar : static_cast<char32_t>(c.Ch);
    if (!colour) {
      base::AppendRune(line_, ch);
      continue;
    }
    line_ += std::string_view("\x1b[");
    for (std::size_t i = 0; i < c.Attr.size(); ++i) {
      if (i > 0) line_ += ';';
      const fmt::format_int n(c.Attr[i]);
      line_.append(n.data(), n.size());
    }
    line_ += 'm';
    base::AppendRune(line_, ch);
    line_ += std::string_view("\x1b[0m");
  }
  return Write(line_);
}

base::Status BufferedWriter::Flush() {
  for (std::int64_t i = cursor_; i < height_; ++i) {
    buf_ += kLineClear;
    buf_ += kLineDown;
  }
  if (!buf_.empty()) {
    std::size_t taken = 0;
    base::Status st = WriteAll(w_, buf_, &taken);
    buf_.erase(0, taken);
    if (!st) return st;
  }
  if (auto st = WriteAll(w_, kLineClear); !st) return st;
  for (std::int64_t i = 0; i < height_; ++i) buf_ += kLineUp;
  cursor_ = 0;
  return {};
}

void BufferedWriter::eraseBlock() {
  for (std::int64_t i = 0; i < height_; ++i) {
    buf_ += kLineUp;
    buf_ += kLineClear;
  }
  cursor_ = 0;
  height_ = 0;
  reset_ = false;
}

base::Status BufferedWriter::ClearScreen() {
  eraseBlock();
  std::size_t taken = 0;
  base::Status st = WriteAll(w_, buf_, &taken);
  buf_.erase(0, taken);
  return st;
}

void BufferedWriter::Reset() {
  buf_.clear();
  reset_ = true;
}

void BufferedWriter::ShowCursor() { (void)WriteAll(w_, "\x1b[?25h"); }

void BufferedWriter::HideCursor() { (void)WriteAll(w_, "\x1b[?25l"); }

}  // namespace term
