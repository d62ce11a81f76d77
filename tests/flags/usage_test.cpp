/*
 * Checks command-line help from its smallest piece upward: splitting a text into lines, laying out
 * entries beside their help, the whole usage text, and last how the output width is parsed and
 * chosen. Each test loops over a list of cases or widths, names the current one with SCOPED_TRACE
 * and uses non-fatal EXPECT checks, so one failing case does not hide the next. The width test
 * also changes the process's COLUMNS variable and restores it at the end.
 */
#include "flags/usage.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <sstream>

namespace flags {
namespace {

// The expected layouts below depend on these strings. "-c, --clear-cache" is the widest visible
// entry with 17 characters, so flag help starts at 2 + 17 + 2 = 21. The hidden help-long must not
// appear in the usage text.
AppInfo vesk() {
  AppInfo app;
  app.name = "vesk";
  app.version = "vesk++ version 1.0-alpha";
  app.flags = {
      {"help", 'h', "Show context-sensitive help (also try --help-long and --help-man).", false},
      {"help-long", 0, "Generate long help.", true},
      {"clear-cache", 'c', "Clear local repository then clone github.com/vesk-pages/vesk", false},
      {"update", 'u', "Pulls the latest commits from github.com/vesk-pages/vesk", false},
      {"static", 's', "Static mode, application behaves like a conventional vesk client.", false},
      {"random", 'r', "Random page for testing purposes.", false},
      {"version", 'v', "Show application version.", false},
  };
  app.hasArg = true;
  app.argName = "command";
  app.argHelp = "Name of the command. (e.g. vesk grep)";
  app.usageExtension = "Press ? for controls while application is running.\n";
  return app;
}

TEST(Wrap, BreaksAtSpacesOnly) {
  struct Case {
    std::string text;
    long width;
    std::vector<std::string> lines;
  };
  // Runs of spaces collapse and outer ones vanish, yet a blank text still gives one empty line. A
  // newline breaks at any width, while a tab is part of its word. Width counts characters, not
  // bytes: "héllo wörld" fits in 11 although it takes 13 bytes in UTF-8.
  const Case cases[] = {
      {"", 10, {""}},
      {"   ", 10, {""}},
      {"one two three", 13, {"one two three"}},
      {"one two three", 12, {"one two", "three"}},
      {"one two three", 7, {"one two", "three"}},
      {"one two three", 6, {"one", "two", "three"}},
      {"  one   two  ", 7, {"one two"}},
      {"averyveryverylongword x", 5, {"averyveryverylongword", "x"}},
      {"a b c", 1, {"a", "b", "c"}},
      {"a b c", 0, {"a", "b", "c"}},
      {"a b c", -100, {"a", "b", "c"}},
      {"a b c", LONG_MIN, {"a", "b", "c"}},
      {"a b c", LONG_MAX, {"a b c"}},
      {"héllo wörld", 11, {"héllo wörld"}},
      {"héllo wörld", 10, {"héllo", "wörld"}},
      {"first\nsecond line", 6, {"first", "second", "line"}},
      {"tab\tis-not-a-break", 3, {"tab\tis-not-a-break"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text + " @" + std::to_string(c.width));
    EXPECT_EQ(Wrap(c.text, c.width), c.lines);
  }
}

TEST(FormatTwoColumns, ColumnRules) {
  const std::string thirty(30, 'x');
  const std::string twentyNine(29, 'y');
  struct Case {
    std::vector<std::pair<std::string, std::string>> rows;
    long width;
    std::string want;
  };
  // The help column is the indent, plus the widest entry under 30, plus 2: with "-bb" that is 2 +
  // 3 + 2 = 7. At width 13 with "-a" the column is 6, which leaves 7 for "one two". Empty help
  // leaves no trailing spaces after its entry.
  const Case cases[] = {
      {{{"-a", "Alpha."}, {"-bb", "Beta."}}, 80, "  -a   Alpha.\n  -bb  Beta.\n"},
      // An entry of 30 or more does not widen the column; its help starts below.
      {{{"-a", "Alpha."}, {thirty, "Long one."}}, 80,
       "  -a  Alpha.\n  " + thirty + "\n      Long one.\n"},
      {{{"-a", "Alpha."}, {twentyNine, "Almost."}}, 80,
       "  -a" + std::string(29, ' ') + "Alpha.\n  " + twentyNine + "  Almost.\n"},
      // Continuation lines start at the help column; the width counts from the left edge.
      {{{"-a", "one two three"}}, 13, "  -a  one two\n      three\n"},
      {{{"-a", "one two three"}}, 0, "  -a  one\n      two\n      three\n"},
      {{{"-a", ""}, {"-b", "B."}}, 80, "  -a\n  -b  B.\n"},
      {{{thirty, ""}}, 80, "  " + thirty + "\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.want);
    EXPECT_EQ(FormatTwoColumns(c.rows, 2, c.width), c.want);
  }
}

TEST(UsageText, NarrowWidths) {
  struct Case {
    long width;
    std::string flags;
  };
  // At width 40 the help has 40 - 21 = 19 characters: "help (also try" takes 14, and "--help-long"
  // would make it 26. The 26-character repository name overflows rather than being cut. At 21
  // nothing is left, so each word gets its own line.
  const Case cases[] = {
      {40,
       "  -h, --help         Show\n"
       "                     context-sensitive\n"
       "                     help (also try\n"
       "                     --help-long and\n"
       "                     --help-man).\n"
       "  -c, --clear-cache  Clear local\n"
       "                     repository then\n"
       "                     clone\n"
       "                     github.com/vesk-pages/vesk\n"},
      {21,
       "  -h, --help         Show\n"
       "                     context-sensitive\n"
       "                     help\n"
       "                     (also\n"
       "                     try\n"
       "                     --help-long\n"
       "                     and\n"
       "                     --help-man).\n"
       "  -c, --clear-cache  Clear\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.width);
    const std::string text = UsageText(vesk(), c.width);
    // The expected text is only the beginning of the flag list, so a search is enough. It also
    // shows that no row for the hidden flag stands between the other two.
    EXPECT_NE(text.find("Flags:\n" + c.flags), std::string::npos) << text;
  }
}

// At every width, however small, each help word appears whole on a line of
// its own or with others that fit, and nothing is lost.
TEST(UsageText, AnyWidthKeepsEveryWordWhole) {
  const AppInfo app = vesk();
  for (long width : {LONG_MIN, -1L, 0L, 1L, 5L, 20L, 21L, 22L, 30L, 60L, 79L, 80L, 200L, LONG_MAX}) {
    SCOPED_TRACE(width);
    const std::string text = UsageText(app, width);
    std::istringstream in(text);
    std::string line;
    std::string words;
    while (std::getline(in, line)) {
      // Continuation lines are padded to column 15 or 21, so a "-" or "[" in the third place marks
      // a row that begins with an entry.
      if (line.starts_with("  -") || line.starts_with("  [")) {
        // The entry, then the help words.
        std::istringstream row(line);
        std::string w;
        row >> w;
        // In "-h, --help" the comma means the long name is still to come; both are dropped so that
        // only help words are collected.
        if (w.ends_with(",")) row >> w;
        while (row >> w) words += w + " ";
        if (width >= 40 && width < 1000) {
          EXPECT_LE(static_cast<long>(line.size()), width) << line;
        }
      } else if (line.starts_with("    ")) {
        std::istringstream row(line);
        std::string w;
        int count = 0;
        while (row >> w) {
          words += w + " ";
          ++count;
        }
        // The Args help column starts at 15, the Flags one at 21.
        if (width <= 15) {
          EXPECT_EQ(count, 1) << line;
        }
        // The longest line is 21 + 26 = 47, so the limit holds for the listed 60, 79, 80 and 200
        // but not for 30. Adding a width from 40 to 46 would fail here.
        if (width >= 40 && width < 1000) {
          EXPECT_LE(static_cast<long>(line.size()), width) << line;
        }
      }
    }
    // The order matters: visible flags as declared, then the argument. Both sides end up with one
    // space after each word, so line breaks and padding do not count.
    std::string want;
    for (const FlagInfo& f : app.flags) {
      if (!f.hidden) want += f.help + " ";
    }
    want += app.argHelp + " ";
    std::string squeezed;
    std::istringstream all(want);
    for (std::string w; all >> w;) squeezed += w + " ";
    EXPECT_EQ(words, squeezed);
    EXPECT_TRUE(text.ends_with(app.usageExtension));
  }
}

TEST(OutputWidth, ColumnsWhenItParses) {
  struct Case {
    const char* text;
    bool ok;
    int width;
  };
  // The text must be a whole 64-bit decimal integer with an optional sign; values beyond int are
  // then clamped, so 9223372036854775807 gives INT_MAX, while one more is refused.
  const Case cases[] = {
      {"80", true, 80},
      {"+80", true, 80},
      {"-3", true, -3},
      {"0", true, 0},
      {"007", true, 7},
      {"9223372036854775807", true, INT_MAX},
      {"-9223372036854775807", true, INT_MIN},
      {"-9223372036854775808", true, INT_MIN},  // the 64-bit minimum is an integer too
      {"-9223372036854775809", false, 0},
      {"-2147483648", true, INT_MIN},
      {"-2147483647", true, -2147483647},
      {"2147483647", true, INT_MAX},
      {"-0", true, 0},
      {"9223372036854775808", false, 0},
      {"99999999999999999999999", false, 0},
      {"", false, 0},
      {"+", false, 0},
      {" 80", false, 0},
      {"80 ", false, 0},
      {"8_0", false, 0},
      {"0x50", false, 0},
      {"eighty", false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // No case expects 12345, so a successful parse that stored nothing would show.
    int width = 12345;
    EXPECT_EQ(ParseWidth(c.text, &width), c.ok);
    if (c.ok) {
      EXPECT_EQ(width, c.width);
    }
  }

  const char* saved = std::getenv("COLUMNS");
  // Copied because the setenv calls below may invalidate the pointer from getenv.
  const std::string keep = saved ? saved : "";
  setenv("COLUMNS", "33", 1);
  EXPECT_EQ(OutputWidth(50), 33);
  setenv("COLUMNS", "wide", 1);
  EXPECT_EQ(OutputWidth(50), 50);
  unsetenv("COLUMNS");
  EXPECT_EQ(OutputWidth(50), 50);
  // With COLUMNS unset, a width of zero counts as unknown, like nullopt, and gives 80.
  EXPECT_EQ(OutputWidth(0), 80);
  EXPECT_EQ(OutputWidth(std::nullopt), 80);
  if (saved) setenv("COLUMNS", keep.c_str(), 1);
}

}  // namespace
}  // namespace flags
