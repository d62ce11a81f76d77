#include "term/cells.h"

#include <gtest/gtest.h>

#include "base/safetext.h"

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

std::string bytesOf(const std::vector<std::vector<Cell>>& rows, term::Sgr sgr) {
  std::string out;
  term::CellBytes bytes(out, sgr);
  for (const auto& row : rows) {
    bytes.Put(row);
    bytes.End();
  }
  return out;
}

// The same cells in each of the three ways of writing their attributes.
TEST(CellBytes, EachWayOfWritingAttributes) {
  using term::Sgr;
  struct Case {
    const char* name;
    std::vector<std::vector<Cell>> rows;  // each row ended by End
    std::string none, perCell, runs;
  };
  const std::vector<Case> cases = {
      {"nothing", {{}}, "", "", ""},
      {"no attributes", {cells({{'a', {}}, {'b', {}}})}, "ab", "\x1b[ma\x1b[0m\x1b[mb\x1b[0m", "ab"},
      {"one list over neighbours", {cells({{'a', {36}}, {'b', {36}}})}, "ab",
       "\x1b[36ma\x1b[0m\x1b[36mb\x1b[0m", "\x1b[0;36mab\x1b[0m"},
      {"a list, none, the list again", {cells({{'a', {36}}, {'b', {}}, {'c', {36}}})}, "abc",
       "\x1b[36ma\x1b[0m\x1b[mb\x1b[0m\x1b[36mc\x1b[0m",
       "\x1b[0;36ma\x1b[0mb\x1b[0;36mc\x1b[0m"},
      {"one list to another, longer than held in place",
       {cells({{'a', {97, 46}}, {'b', {1, 2, 3, 4}}, {'c', {1, 2, 3, 5}}})}, "abc",
       "\x1b[97;46ma\x1b[0m\x1b[1;2;3;4mb\x1b[0m\x1b[1;2;3;5mc\x1b[0m",
       "\x1b[0;97;46ma\x1b[0;1;2;3;4mb\x1b[0;1;2;3;5mc\x1b[0m"},
      // Each row starts afresh: the list of the row before is not taken as
      // still in force.
      {"rows ended one by one", {cells({{'a', {7}}}), cells({{'b', {7}}}), cells({{'c', {}}})}, "abc",
       "\x1b[7ma\x1b[0m\x1b[7mb\x1b[0m\x1b[mc\x1b[0m", "\x1b[0;7ma\x1b[0m\x1b[0;7mb\x1b[0mc"},
      {"code points that are no scalar values", {cells({{-1, {}}, {0xD800, {}}, {0x110000, {}}, {0xE9, {}}})},
       "\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\xc3\xa9",
       "\x1b[m\xef\xbf\xbd\x1b[0m\x1b[m\xef\xbf\xbd\x1b[0m\x1b[m\xef\xbf\xbd\x1b[0m\x1b[m\xc3\xa9\x1b[0m",
       "\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\xc3\xa9"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(bytesOf(c.rows, Sgr::None), c.none);
    EXPECT_EQ(bytesOf(c.rows, Sgr::PerCell), c.perCell);
    EXPECT_EQ(bytesOf(c.rows, Sgr::Runs), c.runs);
  }
}

// The bytes made straight from text are those of the cells Cprint makes of
// it (with unsafe controls as U+FFFD when asked), in every way of writing
// attributes, also when pieces of text follow each other on one row.
TEST(CellBytes, TextGivesTheBytesOfItsCells) {
  std::vector<std::string> texts = {
      "",
      "plain ascii text",
      "tab\there",
      "caf\xc3\xa9 \xe6\x9d\xb1 \xf0\x9f\x98\x80",
      "bad \xff \xc3 \xe2\x9c end\xc3",
      "overlong \xc0\xaf surrogate \xed\xa0\x80 big \xf4\x90\x80\x80",
      std::string("esc \x1b[2J nul ") + '\0' + " del \x7f c1 \xc2\x9b \xc2\xa0",
      " !~}{0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ",
  };
  // Every kind of byte at every place of a word and its neighbours: the
  // edges of printable ASCII (0x1F, 0x20, 0x7E, 0x7F), tab, a C1 control,
  // a multi-byte character and a bad byte.
  for (const std::string odd : {"\x1f", " ", "~", "\x7f", "\t", "\xc2\x85", "\xc3\xa9", "\xff"}) {
    for (std::size_t at = 0; at < 18; ++at) {
      std::string t(20, 'x');
      t.replace(at, 1, odd);
      texts.push_back(t);
    }
  }
  const std::vector<std::vector<term::Attribute>> lists = {{}, {36}, {1, 94}, {1, 2, 3, 4, 5}};
  const std::vector<term::Attribute> next = {36};
  for (term::Sgr sgr : {term::Sgr::None, term::Sgr::PerCell, term::Sgr::Runs}) {
    for (bool safe : {false, true}) {
      for (const auto& attrs : lists) {
        for (const std::string& text : texts) {
          SCOPED_TRACE(testing::Message() << "sgr " << static_cast<int>(sgr) << " safe " << safe
                                          << " attrs " << attrs.size() << " text " << text);
          // The text, then a piece of another list, then the text again.
          std::vector<Cell> row = term::CprintAttrs(text, attrs);
          term::AppendCprint(row, "-", next);
          term::AppendCprint(row, text, attrs);
          if (safe) {
            for (Cell& c : row) {
              if (base::IsUnsafeControl(static_cast<char32_t>(c.ch))) c.ch = 0xFFFD;
            }
          }
          std::string fromText = "prefix";
          term::CellBytes bytes(fromText, sgr);
          bytes.PutText(text, attrs, safe);
          bytes.PutText("-", next, safe);
          bytes.PutText(text, attrs, safe);
          bytes.End();
          EXPECT_EQ(fromText.substr(6), bytesOf({row}, sgr));
        }
      }
    }
  }
}

}  // namespace
