#include "term/cells.h"

#include <cstring>

#include "base/safetext.h"
#include "base/utf8.h"
#include "color/color.h"

namespace term {

std::vector<Cell> CprintAttrs(std::string_view text, std::span<const Attribute> attrs) {
  std::vector<Cell> cells;
  AppendCprint(cells, text, attrs);
  return cells;
}

void AppendCprint(Line& line, std::string_view text, std::span<const Attribute> attrs) {
  // At most one cell per byte; growth stays geometric over many appends.
  const std::size_t need = line.size() + text.size();
  if (line.capacity() < need) line.reserve(std::max(need, 2 * line.capacity()));
  Cell cell{0, AttrList(attrs)};
  for (std::size_t pos = 0; pos < text.size();) {
    const auto b = static_cast<unsigned char>(text[pos]);
    if (b < 0x80) {
      cell.ch = b;
      ++pos;
    } else {
      const base::Rune r = base::DecodeRune(text, pos);
      cell.ch = static_cast<std::int32_t>(r.cp);
      pos += r.len;
    }
    line.push_back(cell);
  }
}

namespace {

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

void appendRune(std::string& out, std::int32_t ch) {
  base::AppendRune(out, ch < 0 ? base::kReplacementChar : static_cast<char32_t>(ch));
}

// In the cell loops, where ASCII is nearly every cell: inline.
[[gnu::always_inline]] inline void appendChar(std::string& out, std::int32_t ch) {
  if (static_cast<std::uint32_t>(ch) < 0x80) [[likely]] {
    out += static_cast<char>(ch);
  } else {
    appendRune(out, ch);
  }
}

}  // namespace

void CellBytes::use(std::span<const Attribute> attrs) {
  started_ = true;
  list_.Assign(attrs);
  if (sgr_ == Sgr::PerCell) {
    opener_.clear();
    color::AppendOpener(opener_, attrs);
  } else if (attrs.empty()) {
    if (styled_) out_ += color::kReset;
    styled_ = false;
  } else {
    color::AppendOpener(out_, attrs, true);
    styled_ = true;
  }
}

void CellBytes::Put(std::span<const Cell> cells) {
  std::string& out = out_;
  // Room for the usual cell: a one- or two-parameter group around one byte.
  const std::size_t need = out.size() + cells.size() * (sgr_ == Sgr::PerCell ? 14 : 1);
  if (out.capacity() < need) out.reserve(std::max(need, 2 * out.capacity()));
  if (sgr_ == Sgr::None) {
    for (const Cell& c : cells) appendChar(out, c.ch);
    return;
  }
  // The list in use: the previous cell's, compared in place.
  const AttrList* last = started_ ? &list_ : nullptr;
  if (sgr_ == Sgr::Runs) {
    for (const Cell& c : cells) {
      if (last == nullptr || !(c.attr == *last)) use(c.attr.Span());
      last = &c.attr;
      appendChar(out, c.ch);
    }
    return;
  }
  for (const Cell& c : cells) {
    if (last == nullptr || !(c.attr == *last)) use(c.attr.Span());
    last = &c.attr;
    out += opener_;
    appendChar(out, c.ch);
    out += color::kReset;
  }
}

void CellBytes::PutText(std::string_view text, std::span<const Attribute> attrs, bool safe) {
  if (text.empty()) return;
  const bool same = started_ && std::ranges::equal(list_.Span(), attrs);
  if (sgr_ != Sgr::None && !same) use(attrs);
  const bool grouped = sgr_ == Sgr::PerCell;
  std::string& out = out_;
  const std::string_view open = opener_;
  for (std::size_t pos = 0; pos < text.size();) {
    // A stretch of ASCII that stays as it is goes out at once: as it
    // stands, or each byte in its group.
    const std::size_t end = keptAsciiEnd(text, pos, safe);
    if (end > pos) {
      const std::string_view run = text.substr(pos, end - pos);
      if (!grouped) {
        out += run;
      } else {
        const std::string_view closer = color::kReset;
        const std::size_t unit = open.size() + 1 + closer.size();
        const std::size_t at = out.size();
        out.resize(at + run.size() * unit);
        char* q = out.data() + at;
        for (char c : run) {
          q = std::copy(open.begin(), open.end(), q);
          *q++ = c;
          q = std::copy(closer.begin(), closer.end(), q);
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
    if (grouped) out += open;
    out += bytes;
    if (grouped) out += color::kReset;
  }
}

void CellBytes::End() {
  if (styled_) out_ += color::kReset;
  styled_ = false;
  started_ = false;
}

}  // namespace term
