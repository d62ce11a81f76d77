#include "lineedit/frame.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/utf8.h"
#include "lineedit/screen.h"

namespace lineedit {
namespace {

std::string rowText(const term::Line& row) {
  std::string s;
  for (const term::Cell& c : row) base::AppendRune(s, static_cast<char32_t>(c.ch));
  return s;
}

std::vector<std::string> texts(const Frame& f) {
  std::vector<std::string> out;
  for (const term::Line& r : f.rows) out.push_back(rowText(r));
  return out;
}

void feed(Editor& e, std::string_view bytes) {
  while (!bytes.empty()) {
    const term::Decoded d = term::DecodeKey(bytes, true);
    (void)e.Feed(d.key);
    bytes.remove_prefix(d.used);
  }
}

Settings withNames(std::vector<std::string> names, std::string prompt = "$ f -> ") {
  Settings s;
  s.prompt = std::move(prompt);
  s.completer = [names](std::string_view, std::size_t) {
    std::vector<Suggestion> out;
    for (const std::string& n : names) out.push_back({n, ""});
    return out;
  };
  return s;
}

TEST(Render, LineWrapsAtTheWindowWidth) {
  struct Case {
    int width;
    std::string typed;
    std::vector<std::string> rows;
    int cursorRow, cursorCol;
  };
  const Case cases[] = {
      {40, "ab", {"$ f -> ab"}, 0, 9},
      {10, "abcdef", {"$ f -> abc", "def"}, 1, 3},
      // A full row: the cursor stands at the start of the next, empty one.
      {10, "abc", {"$ f -> abc", ""}, 1, 0},
      // A wide character that does not fit the last column starts the next row.
      {9, "a\xE4\xB8\x96", {"$ f -> a", "\xE4\xB8\x96"}, 1, 2},
      {9, "\xE4\xB8\x96", {"$ f -> \xE4\xB8\x96", ""}, 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed + " in " + std::to_string(c.width));
    Settings s;
    s.prompt = "$ f -> ";
    Editor e(s);
    feed(e, c.typed);
    const Frame f = Render(e, c.width, 10);
    EXPECT_EQ(texts(f), c.rows);
    EXPECT_EQ(f.cursorRow, c.cursorRow);
    EXPECT_EQ(f.cursorCol, c.cursorCol);
  }
}

TEST(Render, WideCharacterInAOneColumnWindow) {
  Settings s;
  Editor e(s);
  feed(e, "\xE4\xB8\x96");
  const Frame f = Render(e, 1, 5);
  EXPECT_EQ(texts(f), (std::vector<std::string>{"\xEF\xBF\xBD", ""}));
  EXPECT_EQ(f.cols, (std::vector<int>{1, 0}));
}

TEST(Render, CursorInTheMiddleOfAWrappedLine) {
  Settings s;
  s.prompt = "> ";
  Editor e(s);
  feed(e, "abcdefgh\x1b[D\x1b[D\x1b[D");  // "abcde|fgh"
  const Frame f = Render(e, 5, 10);
  EXPECT_EQ(texts(f), (std::vector<std::string>{"> abc", "defgh"}));
  EXPECT_EQ(f.cursorRow, 1);
  EXPECT_EQ(f.cursorCol, 2);
}

TEST(Render, PromptAndTextColours) {
  Settings s;
  s.prompt = "$ f -> ";
  Editor e(s);
  feed(e, "x");
  const Frame f = Render(e, 40, 10);
  ASSERT_EQ(f.rows.size(), 1u);
  EXPECT_EQ(f.rows[0][0].attr, (term::AttrList{39}));
  EXPECT_EQ(f.rows[0][7].attr, (term::AttrList{36}));
}

TEST(Render, HintAndGluedTextAreFaintAroundTheText) {
  struct Case {
    const char* name;
    std::string before, after, hint, keys;
    std::string row;  // the line's row
    int cursorCol;
    bool faintAfterCursor;  // the cell under the cursor is faint
  };
  const Case cases[] = {
      {"hint after the cursor", "", "", "20", "", "$ f -> 20", 7, true},
      {"typed text hides the hint", "", "", "20", "3", "$ f -> 3", 8, false},
      {"glued text around the hint", "/", ".ipynb", "nb", "", "$ f -> /nb.ipynb", 8, true},
      {"glued text around the typed text", "/", ".ipynb", "nb", "ab", "$ f -> /ab.ipynb", 10, true},
      // What the value loses is not drawn twice.
      {"a typed slash", "/", ".ipynb", "nb", "/ab", "$ f -> /ab.ipynb", 10, true},
      {"a typed extension", "/", ".ipynb", "nb", "ab.ipynb", "$ f -> /ab.ipynb", 16, false},
      {"unsafe bytes in the hint", "", "", "a\x1b[2Jb", "", "$ f -> a\xEF\xBF\xBD[2Jb", 7, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Settings s;
    s.prompt = "$ f -> ";
    s.hint = c.hint;
    s.gluedBefore = c.before;
    s.gluedAfter = c.after;
    s.gluedBeforeOnce = "/";
    s.gluedAfterOnce = ".ipynb";
    Editor e(s);
    feed(e, c.keys);
    const Frame f = Render(e, 40, 10);
    ASSERT_EQ(f.rows.size(), 1u);
    EXPECT_EQ(rowText(f.rows[0]), c.row);
    EXPECT_EQ(f.cursorCol, c.cursorCol);
    const auto col = static_cast<std::size_t>(c.cursorCol);
    if (col < f.rows[0].size()) {
      EXPECT_EQ(f.rows[0][col].attr == term::AttrList{2}, c.faintAfterCursor);
    }
    if (!c.before.empty() && !c.keys.starts_with('/')) {
      EXPECT_EQ(f.rows[0][7].attr, (term::AttrList{2}));
    }
    // The ended line keeps only what was typed.
    EXPECT_EQ(rowText(Render(e, 40, 10, true).rows[0]), "$ f -> " + c.keys);
  }
}

TEST(Render, WithoutColourTheHintIsStillFaint) {
  Settings s;
  s.prompt = "$ f -> ";
  s.hint = "20";
  s.color = false;
  Editor e(s);
  const Frame f = Render(e, 40, 10);
  EXPECT_EQ(f.rows[0][0].attr, (term::AttrList{}));
  EXPECT_EQ(f.rows[0][7].attr, (term::AttrList{2}));
}

TEST(Render, MenuRowsPaddedWithAScrollBar) {
  Editor e(withNames({"b.txt", "a.md", "c"}));
  feed(e, "\t");
  const Frame f = Render(e, 40, 10);
  EXPECT_EQ(texts(f), (std::vector<std::string>{"$ f -> ", "        b.txt  ", "        a.md   ",
                                                "        c      "}));
  // Below the word: the menu starts at the text's column.
  const term::Line& row = f.rows[1];
  EXPECT_TRUE(row[6].attr.empty());
  EXPECT_EQ(row[7].attr, (term::AttrList{97, 46}));
  EXPECT_EQ(row[13].attr, (term::AttrList{97, 46}));
  EXPECT_EQ(row[14].attr, (term::AttrList{100}));  // all visible: all thumb
  EXPECT_EQ(f.cursorRow, 0);
  EXPECT_EQ(f.cursorCol, 7);
}

TEST(Render, EndedLineFillingItsRowTakesNoEmptyRow) {
  Settings s;
  s.prompt = "$ f -> ";
  Editor e(s);
  feed(e, "abc");
  const Frame f = Render(e, 10, 10, true);
  EXPECT_EQ(texts(f), (std::vector<std::string>{"$ f -> abc"}));
  Screen screen;
  std::string out;
  screen.Draw(f, out);
  screen.Finish(out);
  EXPECT_TRUE(out.ends_with("$ f -> \x1b[0;36mabc\x1b[0m\r\x1b[9C\r\n")) << testing::PrintToString(out);
}

TEST(Render, HighlightedRowAndPreview) {
  Editor e(withNames({"b.txt", "a.md"}));
  feed(e, "docs/\t\t");  // a.md highlighted
  const Frame f = Render(e, 40, 10);
  EXPECT_EQ(texts(f)[0], "$ f -> docs/a.md");
  EXPECT_EQ(f.rows[0][12].attr, (term::AttrList{36}));
  EXPECT_EQ(f.cursorCol, 16);
  EXPECT_EQ(f.rows[2][12].attr, (term::AttrList{30, 1, 106}));
  EXPECT_EQ(f.rows[1][12].attr, (term::AttrList{97, 46}));
  // The final frame has neither the preview nor the menu.
  const Frame last = Render(e, 40, 10, true);
  EXPECT_EQ(texts(last), (std::vector<std::string>{"$ f -> docs/"}));
}

TEST(Render, MenuScrollsAndItsBarFollows) {
  std::vector<std::string> names;
  for (char c = 'a'; c <= 'l'; ++c) names.push_back(std::string(1, c));  // 12
  Editor e(withNames(names));
  feed(e, "\t" + std::string(12, '\t'));  // the last highlighted
  const Frame f = Render(e, 40, 20);
  ASSERT_EQ(f.rows.size(), 7u);
  EXPECT_EQ(rowText(f.rows[1]).substr(7), " g  ");
  EXPECT_EQ(rowText(f.rows[6]).substr(7), " l  ");
  // 6 of 12 visible, at the bottom: the thumb is the lower three rows.
  for (int r = 1; r <= 6; ++r) {
    SCOPED_TRACE(r);
    EXPECT_EQ(f.rows[static_cast<std::size_t>(r)].back().attr,
              r >= 4 ? term::AttrList{100} : term::AttrList{46});
  }
}

TEST(Render, LongNamesAreCutBesideThePrompt) {
  Editor e(withNames({"a-very-long-file-name.txt", "short"}));
  feed(e, "\t");
  const Frame f = Render(e, 20, 10);  // room: 20 - 1 - 7 columns
  EXPECT_EQ(rowText(f.rows[1]), "        a-very-...  ");
  EXPECT_EQ(rowText(f.rows[2]), "        short       ");
}

TEST(Render, MenuMovesLeftToFitTheWindow) {
  Editor e(withNames({"abcdef"}));
  feed(e, "0123456789/");
  const Frame f = Render(e, 20, 10);
  // Word start (column 18 of the wrapped line's row 0) clamped so that
  // " abcdef " and the bar fit.
  EXPECT_EQ(rowText(f.rows.back()), "            abcdef  ");
}

TEST(Render, UnsafeTextIsShownAsReplacement) {
  Editor e(withNames({"x\x1b[31my", "\xff"}, "$ a\x07\x9b -> "));
  feed(e, "\t");
  const Frame f = Render(e, 40, 10);
  EXPECT_EQ(texts(f)[0], "$ a\xEF\xBF\xBD\xEF\xBF\xBD -> ");
  EXPECT_EQ(texts(f)[1], "          x\xEF\xBF\xBD[31my  ");
  EXPECT_EQ(texts(f)[2], "          \xEF\xBF\xBD        ");
}

TEST(Render, BidiControlsAreShownAsReplacement) {
  Editor e(withNames({"a\u202Etxt.sh"}, "$ \u2067n\u2069 -> "));
  feed(e, "x\u202Dy");
  const Frame f = Render(e, 40, 10);
  EXPECT_EQ(texts(f)[0], "$ \uFFFDn\uFFFD -> x\uFFFDy");
  EXPECT_EQ(texts(f)[1], "          a\uFFFDtxt.sh  ");
}

TEST(Render, ALabelWiderThanTheWindowIsCut) {
  const std::string name(100, 'n');
  Editor e(withNames({"abc"}, "$ " + name + " -> "));
  feed(e, "ab");
  const struct {
    int width, height;
    std::vector<std::string> rows;
    int cursorCol;
  } cases[] = {
      // 70 columns of label, "..." its last three; the text and a menu row.
      {80, 3, {"$ " + std::string(65, 'n') + "..." + "ab", std::string(70, ' ') + " abc  "}, 72},
      {20, 2, {"$ nnnnnnnnnn...ab", std::string(14, ' ') + " abc  "}, 17},
      {12, 2, {"$ nnnn...ab", std::string(6, ' ') + " abc  "}, 11},
      // A label as wide as the window stays whole; the text comes below.
      {106, 4, {"$ " + name + " -> ", "ab", " abc  "}, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.width);
    const Frame f = Render(e, c.width, c.height);
    EXPECT_FALSE(f.tooSmall);
    EXPECT_EQ(texts(f), c.rows);
    EXPECT_EQ(f.cursorRow, static_cast<int>(c.rows.size()) - 2);
    EXPECT_EQ(f.cursorCol, c.cursorCol);
  }
  // The ended line keeps the whole label.
  const Frame ended = Render(e, 80, 3, true);
  EXPECT_EQ(texts(ended)[0] + texts(ended)[1], "$ " + name + " -> ab");
}

TEST(Render, TooSmallForTheLineAndTheMenu) {
  Editor e(withNames({"a", "b", "c", "d"}));
  feed(e, "\t");
  EXPECT_FALSE(Render(e, 40, 5).tooSmall);
  const Frame f = Render(e, 40, 4);
  EXPECT_TRUE(f.tooSmall);
  EXPECT_EQ(texts(f), (std::vector<std::string>{std::string(kTooSmall)}));
  EXPECT_EQ(texts(Render(e, 10, 4)), (std::vector<std::string>{"Your conso"}));
}

TEST(Render, WithoutColourTheHighlightIsReverseVideo) {
  Settings s = withNames({"a", "b"});
  s.color = false;
  Editor e(s);
  feed(e, "x/\t");
  const Frame f = Render(e, 40, 10);
  for (const term::Cell& c : f.rows[0]) EXPECT_TRUE(c.attr.empty());
  EXPECT_EQ(f.rows[1][9].attr, (term::AttrList{7}));
  EXPECT_TRUE(f.rows[2][9].attr.empty());
}

TEST(Screen, RedrawsInPlaceAndEndsBelowTheBlock) {
  Editor e(withNames({"a", "b"}));
  Screen screen;
  std::string out;
  screen.Draw(Render(e, 40, 10), out);
  // The cursor past the row's last cell stands on a blank of its own.
  EXPECT_EQ(out, "\r\x1b[J\x1b[0;39m$ f -> \x1b[0m \r\x1b[7C");
  out.clear();
  feed(e, "\t");
  screen.Draw(Render(e, 40, 10), out);
  EXPECT_EQ(out,
            "\r\x1b[J\x1b[0;39m$ f -> \x1b[0m "
            "\r\n       \x1b[0;97;46m a \x1b[0;100m \x1b[0m"
            "\r\n       \x1b[0;97;46m b \x1b[0;100m \x1b[0m"
            "\x1b[2A\r\x1b[7C");
  out.clear();
  screen.Draw(Render(e, 40, 10, true), out);
  screen.Finish(out);
  EXPECT_EQ(out, "\r\x1b[J\x1b[0;39m$ f -> \x1b[0m \r\x1b[7C\r\n");
}

TEST(Screen, TheLineIsRewrappedWholeOnAResize) {
  Settings s;
  s.prompt = "> ";
  Editor e(s);
  feed(e, std::string(16, 'x'));
  Screen screen;
  std::string out;
  screen.Draw(Render(e, 10, 10), out);  // rows of 10 and 8, cursor on row 1
  EXPECT_EQ(screen.CursorRow(), 1);
  // One line to the terminal: 18 cells and the blank under the cursor,
  // wrapped again at each width, wider or narrower.
  const std::pair<int, int> widths[] = {{4, 4}, {7, 2}, {40, 0}, {1, 18}, {18, 1}, {19, 0}, {10, 1}};
  for (const auto& [width, row] : widths) {
    screen.Resized(width);
    EXPECT_EQ(screen.CursorRow(), row) << width;
  }
  screen.Resized(4);
  out.clear();
  screen.Draw(Render(e, 4, 10), out);
  EXPECT_TRUE(out.starts_with("\x1b[4A\r\x1b[J"));
  // The cursor in the middle of the line stays with the character under it.
  feed(e, "\x1b[D\x1b[D\x1b[D");  // on the 14th x: row 3, column 3
  screen.Draw(Render(e, 4, 10), out);
  EXPECT_EQ(screen.CursorRow(), 3);
  screen.Resized(3);  // cell 15 of the line
  EXPECT_EQ(screen.CursorRow(), 5);
}

TEST(Screen, TheLineFollowsByWrapAndTheMenuByLineEnds) {
  Editor e(withNames({"a"}));
  feed(e, std::string(10, 'x'));
  Screen screen;
  std::string out;
  screen.Draw(Render(e, 10, 10), out);
  // "$ f -> xxx" fills the first row; the rest follows with no line end,
  // then the blank under the cursor; the menu's row after a line end.
  EXPECT_EQ(out,
            "\r\x1b[J\x1b[0;39m$ f -> \x1b[0;36mxxx\x1b[0m\x1b[0;36mxxxxxxx\x1b[0m "
            "\r\n      \x1b[0;97;46m a \x1b[0;100m \x1b[0m"
            "\x1b[1A\r\x1b[7C");
}

TEST(Screen, FitsWhileTheBlockRewrappedFitsTheWindow) {
  Editor e(withNames({"abcdefgh", "ijk"}));
  feed(e, std::string(16, 'x'));
  Screen screen;
  std::string out;
  EXPECT_TRUE(screen.Fits(1));  // nothing drawn yet
  // "$ f -> ", 16 letters and the cursor's blank on 2 rows of 12; two menu
  // rows of 12 cells below (a blank, " abcdefgh ", the scroll bar).
  screen.Draw(Render(e, 12, 10), out);
  // At the width drawn for, the rows down to the cursor's; at another, all
  // of them rewrapped.
  const std::pair<int, int> heights[] = {{12, 2}, {10, 7}, {6, 8}, {1, 48}, {40, 3}, {12, 2}};
  for (const auto& [width, rows] : heights) {
    screen.Resized(width);
    EXPECT_TRUE(screen.Fits(rows)) << width;
    EXPECT_FALSE(screen.Fits(rows - 1)) << width;
  }
  screen.Clear(out);
  EXPECT_TRUE(screen.Fits(1));
}

TEST(Screen, NarrowerWindowWithWideCharacters) {
  // Rewrapped, a wide character that does not fit a row's last column
  // starts the next row: "> " and 39 wide characters fill 80 columns,
  // which at 27 columns are 4 rows (12 + 13 + 13 + 1 characters), not 3;
  // "xx" follows on the fourth.
  Settings s;
  s.prompt = "> ";
  Editor e(s);
  std::string wide;
  for (int i = 0; i < 39; ++i) wide += "\xE4\xB8\x96";
  feed(e, wide + "xx");  // "xx" on the second row
  Screen screen;
  std::string out;
  screen.Draw(Render(e, 80, 10), out);
  EXPECT_EQ(screen.CursorRow(), 1);
  screen.Resized(27);
  EXPECT_EQ(screen.CursorRow(), 3);
}

TEST(Screen, BytesPerFrameBoundedByTheRowsShown) {
  std::vector<std::string> names;
  for (int i = 0; i < 10000; ++i) names.push_back("file-" + std::to_string(i) + ".txt");
  Editor e(withNames(names));
  feed(e, "\t\t");
  Screen screen;
  std::string out;
  screen.Draw(Render(e, 80, 24), out);
  EXPECT_LT(out.size(), 7u * 80u * 2u);
}

}  // namespace
}  // namespace lineedit
