/*
 * Checks how text and its attributes become a row of cells, and how an attribute list copies,
 * moves and compares. Expected rows are written by hand as pairs of code point and attributes and
 * compared whole, so a missing or extra cell fails too. The attribute list is checked against the
 * plain vector it was built from.
 */
#include "term/cells.h"

#include <gtest/gtest.h>

namespace {

using term::Cell;

std::vector<Cell> cells(std::vector<std::pair<std::int32_t, std::vector<std::int64_t>>> pairs) {
  std::vector<Cell> out;
  for (auto& [ch, attrs] : pairs) out.push_back(Cell{ch, attrs});
  return out;
}

TEST(Cprint, DecodesOneCellPerCodePointWithTheSameAttributes) {
  EXPECT_TRUE(term::Cprint("", 36).empty());
  // The bytes C3 A9 are one code point, 0xE9, so six bytes give five cells.
  EXPECT_EQ(term::Cprint("h\xc3\xa9llo", 36),
            cells({{'h', {36}}, {0xE9, {36}}, {'l', {36}}, {'l', {36}}, {'o', {36}}}));
  // The literal is split because a hex escape takes every hex digit after it, so \xffb would be
  // one escape.
  EXPECT_EQ(term::Cprint("a\xff"
                         "b"),
            cells({{'a', {}}, {0xFFFD, {}}, {'b', {}}}));
  EXPECT_EQ(term::Cprint("x"), cells({{'x', {}}}));
  EXPECT_EQ(term::Cprint("x", 1, 31), cells({{'x', {1, 31}}}));
  // A sequence cut short is one U+FFFD per byte, then the next character.
  EXPECT_EQ(term::Cprint("\xe2\x82z"), cells({{0xFFFD, {}}, {0xFFFD, {}}, {'z', {}}}));
}

TEST(AttrList, HoldsAnyNumberOfAttributesInOrder) {
  for (const std::vector<std::int64_t>& v : std::vector<std::vector<std::int64_t>>{
           {}, {36}, {1, 4, 94}, {1, 2, 4, 6, 31}, {1, 2, 3, 4, 5, 6, 7, 8}}) {
    const term::AttrList list(v);
    EXPECT_EQ(list.ToVector(), v);
    const term::AttrList copy = list;
    EXPECT_EQ(copy, list);
    EXPECT_EQ(copy.size(), v.size());
  }
  // Moved from, a list is empty, also one that held its attributes on the
  // heap.
  for (const std::vector<std::int64_t>& v : std::vector<std::vector<std::int64_t>>{
           {36}, {1, 2, 3, 4, 5}}) {
    term::AttrList from(v);
    const term::AttrList to = std::move(from);
    EXPECT_EQ(to.ToVector(), v);
    EXPECT_TRUE(from.empty());                  // NOLINT(bugprone-use-after-move)
    EXPECT_EQ(from.ToVector(), std::vector<std::int64_t>{});
    term::AttrList assigned;
    term::AttrList again(v);
    assigned = std::move(again);
    EXPECT_EQ(assigned.ToVector(), v);
    EXPECT_TRUE(again.empty());                 // NOLINT(bugprone-use-after-move)
  }
  // A shorter prefix and a difference in the last place both count as unequal.
  EXPECT_FALSE(term::AttrList({1, 2, 3, 4}) == term::AttrList({1, 2, 3}));
  EXPECT_FALSE(term::AttrList({1, 2, 3, 4}) == term::AttrList({1, 2, 3, 5}));
}

}  // namespace
