#include "term/bufferedwriter.h"

#include <fmt/format.h>

#include <cstring>

#include "base/quote.h"
#include "base/safetext.h"
#include "base/utf8.h"
#include "color/color.h"

namespace term {

namespace {

bool hasLineBreak(std::string_view line) {
  if (line.empty()) return false;  // memchr needs an object, even for no bytes
  return std::memchr(line.data(), '\n', line.size()) != nullptr ||
         std::memchr(line.data(), '\r', line.size()) != nullptr;
}

constexpr std::string_view kCloser = "\x1b[0m";
constexpr std::string_view kReplacement = "\xef\xbf\xbd";  // U+FFFD

// "\x1b[" the attributes joined by ";" "m": one colour group's opener.
void appendOpener(std::string& out, std::span<const Attribute> attrs) {
  out += std::string_view("\x1b[");
  for (std::size_t i = 0; i < attrs.size(); ++i) {
    if (i > 0) out += ';';
    const fmt::format_int n(attrs[i]);
    out.append(n.data(), n.size());
  }
  out += 'm';
}

// Whether byte b is ASCII written as it stands.
bool keptAscii(unsigned char b, bool safe) {
  return b < 0x80 && !(safe && base::IsUnsafeControl(b));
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
  const bool colour = CellColour();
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
      appendOpener(prefix_, std::span<const Attribute>(c.Attr.begin(), c.Attr.size()));
      opened = &c.Attr;
    }
    line_ += prefix_;
    appendChar(line_, ch);
    line_ += kCloser;
  }
  return Write(line_);
}

bool CellColour() { return ColorSwitchOn() && color::Enabled(); }

void AppendCellText(std::string& out, std::string_view text, std::span<const Attribute> attrs,
                    bool colour, bool safe) {
  std::string open;  // short: no allocation
  if (colour) appendOpener(open, attrs);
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
