#include "term/width.h"

#include <vector>

#include <gtest/gtest.h>

namespace {

using Widths = std::vector<unsigned char>;

TEST(CharWidth, ZeroOneOrTwoColumns) {
  EXPECT_EQ(term::CharWidth(U'a'), 1);
  EXPECT_EQ(term::CharWidth(U'\u0301'), 0);  // a combining mark
  EXPECT_EQ(term::CharWidth(U'\u6f22'), 2);  // a wide character
  EXPECT_EQ(term::CharWidth(U'\uFFFD'), 1);
}

// A row rewrapped at a width: each cell's part, the part of the row's end,
// and the parts as rows.
TEST(Rewrap, ACellThatDoesNotFitStartsTheNextPart) {
  struct Case {
    const char* name;
    Widths widths;
    int width;
    std::vector<int> parts;  // of each cell, then of the end
    std::vector<Widths> rows;
  };
  const Case cases[] = {
      {"empty", {}, 3, {0}, {{}}},
      {"fits", {1, 1, 1}, 3, {0, 0, 0, 0}, {{1, 1, 1}}},
      {"split", {1, 1, 1, 1}, 3, {0, 0, 0, 1, 1}, {{1, 1, 1}, {1}}},
      {"a wide cell moves on whole", {1, 1, 2, 1}, 3, {0, 0, 1, 1, 1}, {{1, 1}, {2, 1}}},
      {"wider than the row", {2, 2}, 1, {0, 1, 1}, {{2}, {2}}},
      {"no width never moves", {1, 1, 1, 0}, 3, {0, 0, 0, 0, 0}, {{1, 1, 1, 0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<int> parts;
    for (std::size_t k = 0; k <= c.widths.size(); ++k) {
      parts.push_back(term::RewrapPart(c.widths, k, c.width));
    }
    EXPECT_EQ(parts, c.parts);
    std::vector<Widths> rows;
    term::AppendRewrapped(c.widths, c.width, rows);
    EXPECT_EQ(rows, c.rows);
  }
}

}  // namespace
