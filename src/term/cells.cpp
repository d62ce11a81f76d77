/*
 * Decodes UTF-8 text into cells in a single loop, which CprintAttrs runs on an empty vector and
 * AppendCprint on the caller's line.
 */
#include "term/cells.h"

#include "base/utf8.h"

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
  // Built once and copied for each code point: only Ch changes in the loop, and the cells keep no
  // reference to attrs.
  Cell cell{0, AttrList(attrs)};
  for (std::size_t pos = 0; pos < text.size();) {
    const auto b = static_cast<unsigned char>(text[pos]);
    if (b < 0x80) {
      cell.Ch = b;
      ++pos;
    } else {
      const base::Rune r = base::DecodeRune(text, pos);
      cell.Ch = static_cast<std::int32_t>(r.cp);
      pos += r.len;
    }
    line.push_back(cell);
  }
}

}  // namespace term
