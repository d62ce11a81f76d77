/*
 * Decodes, encodes and scans UTF-8, keeping no state between calls. SequenceLength classifies a
 * first byte and narrows the range of the second; DecodeRune and IsIncompleteRune both rely on it,
 * so they agree on what is malformed. Counting, validation and lower-casing handle ASCII
 * themselves and pass other positions to DecodeRune, then advance by its len, which is at least 1
 * inside the text, so their loops end.
 */
#include "base/utf8.h"

#include <utf8proc.h>

#include <cstdint>
#include <cstring>

namespace base {

namespace {

// Bounds of the second byte for a given first byte, as in the Unicode
// table of well-formed byte sequences.
struct Range {
  unsigned char lo, hi;
};

// Gives 0 for a byte that cannot start a sequence: a continuation byte, 0xC0 or 0xC1 (overlong),
// or 0xF5 and above.
int SequenceLength(unsigned char b0, Range& second) {
  second = {0x80, 0xBF};
  if (b0 < 0x80) return 1;
  if (b0 < 0xC2) return 0;
  if (b0 < 0xE0) return 2;
  if (b0 < 0xF0) {
    // E0 80..9F would be an overlong form of a value below U+0800, and ED A0..BF a surrogate.
    if (b0 == 0xE0) second = {0xA0, 0xBF};
    if (b0 == 0xED) second = {0x80, 0x9F};
    return 3;
  }
  if (b0 < 0xF5) {
    // Likewise F0 80..8F would be overlong, and F4 90..BF would exceed U+10FFFF.
    if (b0 == 0xF0) second = {0x90, 0xBF};
    if (b0 == 0xF4) second = {0x80, 0x8F};
    return 4;
  }
  return 0;
}

}  // namespace

Rune DecodeRune(std::string_view s, std::size_t pos) {
  if (pos >= s.size()) return {kReplacementChar, 0, false};
  const auto* p = reinterpret_cast<const unsigned char*>(s.data()) + pos;
  const std::size_t avail = s.size() - pos;
  const unsigned char b0 = p[0];
  if (b0 < 0x80) return {b0, 1, true};
  Range second;
  const int n = SequenceLength(b0, second);
  // The length is checked before later bytes are read. A failure consumes one byte, so decoding
  // resumes at the next: E2 82 41 gives two bad bytes, then "A".
  if (n == 0 || static_cast<std::size_t>(n) > avail) return {kReplacementChar, 1, false};
  if (p[1] < second.lo || p[1] > second.hi) return {kReplacementChar, 1, false};
  for (int i = 2; i < n; ++i) {
    if ((p[i] & 0xC0) != 0x80) return {kReplacementChar, 1, false};
  }
  char32_t cp;
  switch (n) {
    case 2:
      cp = (char32_t(b0 & 0x1F) << 6) | (p[1] & 0x3F);
      break;
    case 3:
      cp = (char32_t(b0 & 0x0F) << 12) | (char32_t(p[1] & 0x3F) << 6) | (p[2] & 0x3F);
      break;
    default:
      cp = (char32_t(b0 & 0x07) << 18) | (char32_t(p[1] & 0x3F) << 12) |
           (char32_t(p[2] & 0x3F) << 6) | (p[3] & 0x3F);
      break;
  }
  return {cp, static_cast<std::size_t>(n), true};
}

bool IsIncompleteRune(std::string_view s) {
  if (s.empty()) return true;
  const auto* p = reinterpret_cast<const unsigned char*>(s.data());
  Range second;
  const int n = SequenceLength(p[0], second);
  // With n bytes present the sequence is complete or broken, but no longer incomplete.
  if (n <= 1 || s.size() >= static_cast<std::size_t>(n)) return false;
  if (s.size() >= 2 && (p[1] < second.lo || p[1] > second.hi)) return false;
  for (std::size_t i = 2; i < s.size(); ++i) {
    if ((p[i] & 0xC0) != 0x80) return false;
  }
  return true;
}

void AppendRune(std::string& out, char32_t cp) {
  if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = kReplacementChar;
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

std::size_t RuneCount(std::string_view s) {
  std::size_t n = 0;
  for (std::size_t i = 0; i < s.size(); ++n) {
    const auto b = static_cast<unsigned char>(s[i]);
    i += b < 0x80 ? 1 : DecodeRune(s, i).len;
  }
  return n;
}

bool IsValidUtf8(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size()) {
    // Eight ASCII bytes at a time: the common case of a text.
    if (s.size() - i >= 8) {
      std::uint64_t word;
      std::memcpy(&word, s.data() + i, 8);
      // The mask tests the top bit of all eight bytes at once, so byte order does not matter.
      if ((word & 0x8080808080808080ULL) == 0) {
        i += 8;
        continue;
      }
    }
    if (static_cast<unsigned char>(s[i]) < 0x80) {
      ++i;
      continue;
    }
    const Rune r = DecodeRune(s, i);
    if (!r.valid) return false;
    i += r.len;
  }
  return true;
}

std::string ToLower(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t pos = 0; pos < s.size();) {
    const auto b = static_cast<unsigned char>(s[pos]);
    if (b < 0x80) {
      out += static_cast<char>(b >= 'A' && b <= 'Z' ? b + 32 : b);
      ++pos;
      continue;
    }
    const Rune r = DecodeRune(s, pos);
    if (r.valid) {
      // The mapped letter may be longer: U+023A takes two bytes, its lower case U+2C65 three, so
      // out can outgrow the reservation.
      AppendRune(out, static_cast<char32_t>(utf8proc_tolower(static_cast<utf8proc_int32_t>(r.cp))));
    } else {
      out += s[pos];
    }
    pos += r.len;
  }
  return out;
}

}  // namespace base
