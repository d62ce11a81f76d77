/*
 * Measures text in columns and replays a terminal's wrapping. TextWidth adds up CharWidth over
 * what ShownChar returns, so replaced characters count at their replacement's width. RewrapPart
 * and AppendRewrapped each run the widths through a fresh Wrapper, so their breaks agree.
 */
#include "term/width.h"

#include <utf8proc.h>

#include <algorithm>

#include "base/safetext.h"
#include "base/utf8.h"

namespace term {

int CharWidth(char32_t cp) {
  return std::clamp(utf8proc_charwidth(static_cast<utf8proc_int32_t>(cp)), 0, 2);
}

int TabStop(int col, int width) {
  if (col >= width - 1) return col;
  // At width 80, column 75 gives min(80, 79) = 79.
  return std::min((col / kTabStop + 1) * kTabStop, width - 1);
}

char32_t ShownChar(std::string_view text, std::size_t pos, std::size_t* len) {
  // A zero length becomes 1, so TextWidth's loop advances.
  const base::Rune r = base::DecodeRune(text, pos);
  *len = r.len == 0 ? 1 : r.len;
  if (!r.valid || base::IsUnsafeControl(r.cp)) return base::kReplacementChar;
  return r.cp == U'\t' ? U' ' : r.cp;
}

int TextWidth(std::string_view text) {
  int w = 0;
  for (std::size_t pos = 0; pos < text.size();) {
    std::size_t len = 0;
    w += CharWidth(ShownChar(text, pos, &len));
    pos += len;
  }
  return w;
}

int RewrapPart(std::span<const unsigned char> widths, std::size_t upto, int width) {
  Wrapper r(width);
  for (std::size_t k = 0; k < widths.size(); ++k) {
    const int part = r.Place(widths[k]);
    if (k == upto) return part;
  }
  // Reached when upto is past the last cell.
  return r.Row();
}

void AppendRewrapped(std::span<const unsigned char> widths, int width,
                     std::vector<std::vector<unsigned char>>& rows) {
  rows.emplace_back();
  Wrapper r(width);
  int last = 0;
  for (const unsigned char w : widths) {
    const int part = r.Place(w);
    // Place moves down at most one row, so one new row is enough.
    if (part != last) {
      rows.emplace_back();
      last = part;
    }
    rows.back().push_back(w);
  }
}

}  // namespace term
