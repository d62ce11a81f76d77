#include "term/escapes.h"

#include <fmt/format.h>

#include <iterator>

namespace term {

void AppendCursorMove(std::string& out, int n, char dir) {
  if (n > 0) fmt::format_to(std::back_inserter(out), "\x1b[{}{}", n, dir);
}

}  // namespace term
