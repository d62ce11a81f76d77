/*
 * Checks the cursor sequence built from a count and a direction letter.
 */
#include "term/escapes.h"

#include <gtest/gtest.h>

namespace {

TEST(AppendCursorMove, MovesByMoreThanNothing) {
  struct Case {
    int n;
    char dir;
    std::string want;
  };
  const Case cases[] = {
      {1, 'A', "\x1b[1A"}, {12, 'B', "\x1b[12B"}, {3, 'C', "\x1b[3C"}, {0, 'A', ""}, {-2, 'B', ""},
  };
  for (const Case& c : cases) {
    // The x shows that earlier text stays, even when nothing is appended.
    std::string out = "x";
    term::AppendCursorMove(out, c.n, c.dir);
    EXPECT_EQ(out, "x" + c.want) << c.n << c.dir;
  }
}

}  // namespace
