/*
 * Formats cursor moves with numeric parameters onto the end of a caller's string; nothing reaches
 * a terminal here.
 */
#include "term/escapes.h"

#include <fmt/format.h>

#include <iterator>

namespace term {

void AppendCursorMove(std::string& out, int n, char dir) {
  if (n > 0) fmt::format_to(std::back_inserter(out), "\x1b[{}{}", n, dir);
}

void AppendCursorTo(std::string& out, int row, int column) {
  fmt::format_to(std::back_inserter(out), "\x1b[{};{}H", row, column);
}

}  // namespace term
