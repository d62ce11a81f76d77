/*
 * Table-driven checks of how text is measured and laid out in terminal columns, from one code
 * point's width up to a whole row rewrapped. The rewrap cases work on cell widths alone, without
 * text, and check the part computed per cell against the rows built from the same widths.
 */
#include "term/width.h"

#include <string>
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

TEST(TabStop, TheNextMultipleOfEightButNeverPastTheLastColumn) {
  struct Case {
    int col, width, stop;
  };
  // From column 75 the next multiple of eight is 80, past the last column of an 80-wide row, so
  // the stop is 79.
  const Case cases[] = {
      {0, 80, 8}, {7, 80, 8}, {8, 80, 16}, {75, 80, 79}, {79, 80, 79},
      {80, 80, 80},  // a full row: the cursor stays
      {0, 1, 0},     {3, 5, 4},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(term::TabStop(c.col, c.width), c.stop) << c.col << " of " << c.width;
  }
}

TEST(ShownChar, UnsafeCodePointsAndBadBytesAreReplacementsAndATabIsABlank) {
  struct Case {
    std::string text;
    char32_t shown;
    std::size_t len;
  };
  // An escape byte is replaced alone, with length 1, so the "[2J" behind it is left to be read as
  // plain text.
  const Case cases[] = {
      {"a", U'a', 1},           {"\t", U' ', 1},        {"\x1b[2J", 0xFFFD, 1},
      {"\x7f", 0xFFFD, 1},      {"\xc2\x9b", 0xFFFD, 2}, {"\xe2\x80\xae", 0xFFFD, 3},  // C1, bidi
      {"\xff", 0xFFFD, 1},      {"\xe6\xbc\xa2", U'\u6f22', 3},
  };
  for (const Case& c : cases) {
    std::size_t len = 0;
    EXPECT_EQ(term::ShownChar(c.text, 0, &len), c.shown) << testing::PrintToString(c.text);
    EXPECT_EQ(len, c.len) << testing::PrintToString(c.text);
  }
  // The columns add up as 1 + 1 + 2 + 1 + 1 + 0; the literal is split after \x01 because the e
  // would otherwise be read as another hex digit.
  EXPECT_EQ(term::TextWidth("a\t\xe6\xbc\xa2\x01" "e\xcc\x81"), 6);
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
  // In the wide-cell case 1 + 1 + 2 exceeds 3, so the wide cell opens part 1 and the first row
  // stays a column short.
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
    // The index one past the last cell asks for the part of the row's end.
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
