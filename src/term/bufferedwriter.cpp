#include "term/bufferedwriter.h"

#include <fmt/format.h>
#include <utf8proc.h>

#include <algorithm>
#include <cstring>

#include "base/quote.h"
#include "base/safetext.h"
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

constexpr std::string_view kCloser = color::kReset;
constexpr std::string_view kReplacement = "\xef\xbf\xbd";  // U+FFFD

// Whether byte b is ASCII written as it stands: IsUnsafeControl for the
// ASCII range (C0 but tab, and DEL), spelled out for the byte loops.
bool keptAscii(unsigned char b, bool safe) {
  return b < 0x7F ? !(safe && b < 0x20 && b != '\t') : (b == 0x7F && !safe);
}

// The end of the stretch of kept ASCII bytes of text from pos. Eight bytes
// at a time while none of them is at or above 0x7F or (when safe) below
// 0x20; byte by byte from the first word that has one.
std::size_t keptAsciiEnd(std::string_view text, std::size_t pos, bool safe) {
  constexpr std::uint64_t kOnes = 0x0101010101010101;
  constexpr std::uint64_t kHigh = 0x8080808080808080;
  while (pos + 8 <= text.size()) {
    std::uint64_t v;
    std::memcpy(&v, text.data() + pos, 8);
    // A byte of 0x7F..0xFF: its high bit, or 0x7F plus one carries into it.
    std::uint64_t odd = (v | (v + kOnes * 0x01)) & kHigh;
    // A byte below 0x20: subtracting 0x20 borrows into its high bit.
    if (safe) odd |= (v - kOnes * 0x20) & ~v & kHigh;
    if (odd != 0) break;
    pos += 8;
  }
  while (pos < text.size() && keptAscii(static_cast<unsigned char>(text[pos]), safe)) ++pos;
  return pos;
}

void appendChar(std::string& out, char32_t ch) {
  if (ch < 0x80) {
    out += static_cast<char>(ch);
  } else {
    base::AppendRune(out, ch);
  }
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
// Escape sequences take none; a tab moves to the next multiple of eight;
// a character that does not fit any more lands on the last column, which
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
      for (const int stop = std::min(width, (col / 8 + 1) * 8); col < stop; ++col) cells.push_back(1);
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
  if (width_ > 0) {
    const auto at = static_cast<std::size_t>(cursor_ - 1);
    if (rows_.size() <= at) rows_.resize(at + 1);
    measure(line, width_, rows_[at]);
  }
  return line.size();
}

base::Result<std::size_t> BufferedWriter::WriteCells(std::span<const Cell> cells) {
  const bool colour = colour_.value_or(color::Enabled());
  line_.clear();
  const AttrList* opened = nullptr;  // the list prefix_ was made for
  // Room for the usual cell: a one- or two-parameter group around one byte.
  line_.reserve(cells.size() * (colour ? 14 : 1));
  for (const Cell& c : cells) {
    const char32_t ch = c.Ch < 0 ? base::kReplacementChar : static_cast<char32_t>(c.Ch);
    if (!colour) {
      appendChar(line_, ch);
      continue;
    }
    if (opened == nullptr || !(c.Attr == *opened)) {
      prefix_.clear();
      color::AppendOpener(prefix_, std::span<const Attribute>(c.Attr.begin(), c.Attr.size()));
      opened = &c.Attr;
    }
    line_ += prefix_;
    appendChar(line_, ch);
    line_ += kCloser;
  }
  return Write(line_);
}

void AppendCellText(std::string& out, std::string_view text, std::span<const Attribute> attrs,
                    bool colour, bool safe) {
  std::string open;  // short: no allocation
  if (colour) color::AppendOpener(open, attrs);
  for (std::size_t pos = 0; pos < text.size();) {
    // A stretch of ASCII that stays as it is goes out at once: as it
    // stands, or each byte in its group.
    const std::size_t end = keptAsciiEnd(text, pos, safe);
    if (end > pos) {
      const std::string_view run = text.substr(pos, end - pos);
      if (!colour) {
        out += run;
      } else {
        const std::size_t unit = open.size() + 1 + kCloser.size();
        const std::size_t at = out.size();
        out.resize(at + run.size() * unit);
        char* q = out.data() + at;
        for (char c : run) {
          q = std::copy(open.begin(), open.end(), q);
          *q++ = c;
          q = std::copy(kCloser.begin(), kCloser.end(), q);
        }
      }
      pos = end;
      continue;
    }
    const auto b = static_cast<unsigned char>(text[pos]);
    std::string_view bytes;
    char32_t cp;
    if (b < 0x80) {
      cp = b;
      bytes = text.substr(pos, 1);
      ++pos;
    } else {
      const base::Rune r = base::DecodeRune(text, pos);
      cp = r.cp;
      // A valid sequence is written back as it stands; a bad byte is U+FFFD.
      bytes = r.valid ? text.substr(pos, r.len) : kReplacement;
      pos += r.len;
    }
    if (safe && base::IsUnsafeControl(cp)) bytes = kReplacement;
    if (colour) out += open;
    out += bytes;
    if (colour) out += kCloser;
  }
}

base::Status BufferedWriter::Send() {
  std::size_t taken = 0;
  base::Status st = WriteAll(w_, buf_, &taken);
  buf_.erase(0, taken);
  return st;
}

base::Status BufferedWriter::Flush() {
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

void BufferedWriter::eraseBlock() {
  for (std::int64_t i = 0; i < height_; ++i) {
    buf_ += kLineUp;
    buf_ += kLineClear;
  }
  cursor_ = 0;
  height_ = 0;
  reset_ = false;
  rows_.clear();
}

void BufferedWriter::SetWidth(int columns) {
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

void BufferedWriter::Forget() {
  buf_.clear();
  reset_ = false;
  cursor_ = 0;
  height_ = 0;
  rows_.clear();
}

void BufferedWriter::ShowCursor() { (void)WriteAll(w_, kShowCursor); }

void BufferedWriter::HideCursor() { (void)WriteAll(w_, kHideCursor); }

}  // namespace term
