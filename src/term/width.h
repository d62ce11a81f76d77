// Character width and the rewrap of rows, pure: how many columns a
// character takes at a terminal, and where a terminal that rewraps its rows
// when the window narrows (as most do) puts each cell of a row.
#pragma once

#include <cstddef>
#include <span>
#include <vector>

namespace term {

// The columns cp takes at a terminal, by utf8proc's tables: 0 (combining
// marks, format characters), 1, or 2 (wide characters).
int CharWidth(char32_t cp);

// The part (from 0) that cell `upto` of a row of cells of these widths
// lands in when the terminal rewraps the row at `width` columns: a cell
// that does not fit the rest of a part starts the next one (a cell of no
// width never does). With upto the row's size, the part its end is in.
int RewrapPart(std::span<const unsigned char> widths, std::size_t upto, int width);

// The row's cells split into the parts RewrapPart gives them, each part
// appended to rows as a row of its own (an empty row is one empty part).
void AppendRewrapped(std::span<const unsigned char> widths, int width,
                     std::vector<std::vector<unsigned char>>& rows);

}  // namespace term
