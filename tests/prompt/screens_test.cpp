/*
 * Checks the prompt's drawing functions as plain values, with no terminal involved. Each test
 * builds its input, calls one function and compares the resulting term::Line cells with what is
 * expected. The cells are first flattened by one of two helpers: one keeps wording and attributes
 * together, the other keeps the characters alone. The tests share no state, so their order does
 * not matter.
 */
#include "prompt/screens.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "base/utf8.h"

namespace prompt {
namespace {

using term::AttrList;

std::string text(const term::Line& line) {
  std::string s;
  for (const term::Cell& c : line) base::AppendRune(s, static_cast<char32_t>(c.ch));
  return s;
}

// The line as runs of (text, attributes).
std::vector<std::pair<std::string, AttrList>> runs(const term::Line& line) {
  std::vector<std::pair<std::string, AttrList>> out;
  for (const term::Cell& c : line) {
    // A run starts at the first cell and wherever the attributes change, so equal attributes on
    // both sides of a different cell stay two runs. The empty check must come first, as back()
    // needs an element.
    if (out.empty() || !(out.back().second == c.attr)) out.emplace_back("", c.attr);
    base::AppendRune(out.back().first, static_cast<char32_t>(c.ch));
  }
  return out;
}

using Runs = std::vector<std::pair<std::string, AttrList>>;

TEST(RenderSearchTest, Forms) {
  struct Case {
    std::string label;
    bool search;
    std::string text;
    Runs want;
    // Rows that leave this out test the ordinary search.
    bool words = false;
  };
  // The label sits between "Search " and one more space, so an empty label leaves two spaces
  // before the text.
  const Case cases[] = {
      {"", false, "", {}},
      // Word search says so in its own word.
      {"", true, "ab", {{"Words  ", {2}}, {"ab", {37}}, {"█", {2, 6}}}, true},
      {"", false, "", {{"words", {2}}}, true},
      {"tips", false, "ab", {{"tips words", {2}}, {" /ab", {37}}}, true},
      {"", true, "", {{"Search  ", {2}}, {"█", {2, 6}}}},
      {"", false, "ab", {{" /ab", {37}}}},
      {"tips", false, "", {{"tips", {2}}}},
      {"tips", true, "ab", {{"Search tips ", {2}}, {"ab", {37}}, {"█", {2, 6}}}},
      // Control characters typed into the search text are drawn safely.
      {"", true, std::string("a\x1a\x07\x1b") + "b", {{"Search  ", {2}}, {"a\uFFFD\uFFFD\uFFFDb", {37}}, {"█", {2, 6}}}},
      {"", false, "\x1b", {{" /\uFFFD", {37}}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label + "|" + c.text + "|" + (c.search ? "search" : "list"));
    EXPECT_EQ(runs(RenderSearch(c.label, c.search, c.text, c.words)), c.want);
  }
}

Item item(std::string s) { return Item::Of(std::make_shared<const std::string>(std::move(s))); }

TEST(ItemTextTest, PrefixAndUnderlinedMatches) {
  EXPECT_EQ(runs(ItemText(item("a-b"), {}, false).at(0)), (Runs{{"  ", {37}}, {"a-b", {}}}));
  EXPECT_EQ(runs(ItemText(item("a-b"), {}, true).at(0)), (Runs{{"> ", {36}}, {"a-b", {}}}));
  const int positions[] = {0, 2};
  EXPECT_EQ(runs(ItemText(item("a-b"), positions, false).at(0)),
            (Runs{{"  ", {37}}, {"a", {4}}, {"-", {}}, {"b", {4}}}));
  // Positions are character indexes; those beyond the text are skipped.
  const int past[] = {1, 2, 7};
  // é is two bytes but one character, so index 1 marks the a; 2 and 7 are past the end.
  EXPECT_EQ(runs(ItemText(item("éa"), past, false).at(0)),
            (Runs{{"  ", {37}}, {"é", {}}, {"a", {4}}}));
  EXPECT_EQ(ItemText(item("x"), {}, false).size(), 1u);
}

TEST(GenHelpTest, BuiltInEntries) {
  const std::map<std::string, std::string> controls = {
      {"← ↓ ↑ → (h,j,k,l)", "navigation"}, {"/", "toggle search"}};
  const auto lines = GenHelp(controls);
  ASSERT_EQ(lines.size(), 4u);
  // The map holds "/" before the arrows, so navigation coming first shows that the order follows
  // the descriptions.
  EXPECT_EQ(runs(lines[0]), (Runs{{"navigation: ", {2}}, {"← ↓ ↑ → (h,j,k,l)", {33}}}));
  EXPECT_EQ(runs(lines[1]), (Runs{{"toggle search: ", {2}}, {"/", {33}}}));
  EXPECT_TRUE(lines[2].empty());
  EXPECT_EQ(runs(lines[3]), (Runs{{"press any key to return.", {2}}}));
}

TEST(GenHelpTest, SortedByDescriptionOneFixedDisplayEach) {
  const std::map<std::string, std::string> controls = {
      {"x", "zap"}, {"c", "copy"}, {"b", "copy"}, {"d", "copy"}, {"Z", "Apply"}};
  const auto lines = GenHelp(controls);
  // Three distinct descriptions, then the blank line and the closing hint. Of b, c and d, which
  // share "copy", only b, the first in the map, is listed.
  ASSERT_EQ(lines.size(), 5u);
  // Byte order: upper case first.
  EXPECT_EQ(text(lines[0]), "Apply: Z");
  EXPECT_EQ(text(lines[1]), "copy: b");
  EXPECT_EQ(text(lines[2]), "zap: x");
}

TEST(FitLineTest, ALineTooWideEndsInAFaintEllipsis) {
  struct Case {
    std::string text;
    int columns;
    Runs want;
  };
  // When a line is cut, the ellipsis takes the last column. For "ab漢字" in 4 columns that leaves 3:
  // ab fills two, 漢 needs two more, so a blank without attributes fills the third.
  const std::vector<Case> cases = {
      {"abcdef", 6, {{"abcdef", {36}}}},               // fits exactly: as it is
      {"abcdef", 0, {{"abcdef", {36}}}},               // width not known
      {"abcdefg", 6, {{"abcde", {36}}, {"…", {2}}}},   // one column too many
      {"abcdef", 1, {{"…", {2}}}},
      {"ab漢字", 4, {{"ab", {36}}, {" ", {}}, {"…", {2}}}},  // a wide character would straddle
      {"ab漢字", 6, {{"ab漢字", {36}}}},
      {"ab漢字x", 6, {{"ab漢", {36}}, {" ", {}}, {"…", {2}}}},
      {"abe\u0301f", 4, {{"abe\u0301f", {36}}}},      // a combining mark takes no column
      {"abe\u0301fg", 4, {{"abe\u0301", {36}}, {"…", {2}}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text + " in " + std::to_string(c.columns));
    // Attribute 36 tells the kept text apart from the padding and the ellipsis, which FitLine adds
    // in place.
    term::Line line = term::Cprint(c.text, 36);
    FitLine(line, c.columns);
    EXPECT_EQ(runs(line), c.want);
  }
}

}  // namespace
}  // namespace prompt
