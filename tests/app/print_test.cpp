#include "app/print.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

TEST(TextRowsTest, LinesWrapAtTheWidthAsTheTerminalWrapsThem) {
  struct Case {
    std::string text;
    int width;
    int rows;
  };
  const Case cases[] = {
      {"", 80, 0},
      {"\n", 80, 1},
      {"a\n", 80, 1},
      {"abc", 80, 1},  // a last line without its line feed
      {"Archiving utility.\nOften combined with a compression method.\n", 80, 2},
      {std::string(80, 'a') + "\n", 80, 1},  // a full row does not wrap by itself
      {std::string(81, 'a') + "\n", 80, 2},
      {std::string(160, 'a') + "\nb\n", 80, 3},
      {"ab", 1, 2},
      {"a\xe4\xb8\xad", 2, 2},         // a wide character that does not fit starts the next row
      {"\xe4\xb8\xad\xe4\xb8\xad", 4, 1},
      {"\xe4\xb8\xad\xe4\xb8\xad\xe4\xb8\xad", 4, 2},
      {"e\xcc\x81", 1, 1},             // a combining mark takes no column
      {"\t\tx", 10, 1},                // the second tab stops at the last column
      {"\t\txy", 10, 2},
      {"\tx", 80, 1},
      {"abc\nd\n", 0, 2},              // width unknown: a row a line
  };
  for (const Case& c : cases) {
    EXPECT_EQ(app::TextRows(c.text, c.width), c.rows) << testing::PrintToString(c.text) << " " << c.width;
  }
}

TEST(RunnerWordsTest, TheRunnerItsOptionsAndTheirValues) {
  using Words = std::vector<std::string>;
  const struct {
    Words words;
    std::size_t runner;
  } cases[] = {
      {{"tar", "xf", "a.tar"}, 0},
      {{}, 0},
      {{"sudo", "tar", "xf"}, 1},
      {{"sudo", "-u", "bob", "tar"}, 3},
      {{"sudo", "-ubob", "-E", "tar"}, 3},  // a value glued on, an option without one
      {{"sudo", "--user=bob", "tar"}, 2},
      {{"sudo", "LANG=C", "tar"}, 2},
      {{"sudo", "nice", "-n", "5", "tar"}, 4},  // runners in a row
      {{"env", "-i", "A=1", "B=x y", "-", "git", "commit"}, 5},
      {{"env", "-u", "HOME", "git"}, 3},
      {{"nice", "-10", "tar"}, 2},
      {{"nohup", "--", "tar"}, 2},
      {{"time", "-f", "%e", "tar"}, 3},
      {{"command", "-p", "tar"}, 2},
      {{"exec", "-a", "name", "tar"}, 3},
      {{"xargs", "-0", "-I", "{}", "rm"}, 4},
      {{"watch", "-n", "1", "df"}, 3},
      {{"doas", "-u", "root", "tar"}, 3},
      {{"sudo"}, 1},
      {{"sudo", "-u"}, 2},  // no more words than there are
      {{"nice", "1=x", "tar"}, 1},  // nice takes no settings
      {{"tar", "sudo"}, 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(app::RunnerWords(c.words), c.runner) << testing::PrintToString(c.words);
  }
  const Words many(40, "sudo");
  EXPECT_EQ(app::RunnerWords(many), app::kMaxRunnerWords);
}

TEST(FitsShellLineTest, RefusesControlsBidiControlsAndBadBytes) {
  struct Case {
    std::string command;
    bool fits;
  };
  const Case cases[] = {
      {"", true},
      {"tar -xf a.tar", true},
      {"printf 'a\\tb'", true},
      {"a\tb", true},  // a tab is fine
      {"echo \xc3\xa9 \xe4\xb8\xad", true},
      {"echo \xe2\x80\xa9", true},  // a paragraph separator is no control
      {"echo \x1b[31mred", false},
      {"a\nb", false},
      {"a\rb", false},
      {std::string("a\0b", 3), false},
      {"a\x7f", false},
      {"a\xc2\x85", false},  // C1 (NEL)
      {"a\xc2\x9b", false},  // C1 (CSI)
      {"a\xe2\x80\xaa", false},  // U+202A
      {"a\xe2\x80\xae", false},  // U+202E
      {"a\xe2\x81\xa6", false},  // U+2066
      {"a\xe2\x81\xa9", false},  // U+2069
      {"a\xe2\x80\xab\xe2\x80\xac", false},
      {"a\xff", false},      // not UTF-8
      {"a\xc2", false},      // cut short
  };
  for (const Case& c : cases) {
    EXPECT_EQ(app::FitsShellLine(c.command), c.fits) << testing::PrintToString(c.command);
  }
}

TEST(RefusedCommandTest, NamesThePageShownSafely) {
  EXPECT_EQ(app::RefusedCommand("esc").Message(),
            "the command from the page esc holds a control character: it is not put on the "
            "shell's line");
  EXPECT_EQ(app::RefusedCommand("a\x1b]0;x\x07").Message().find('\x1b'), std::string::npos);
}

TEST(FindCursorReplyTest, FindsTheReplyAmongOtherInput) {
  struct Case {
    std::string bytes;
    std::optional<std::size_t> at;
    std::size_t len = 0;
    int row = 0;
    int column = 0;
  };
  const Case cases[] = {
      {"\x1b[12;34R", 0, 8, 12, 34},
      {"ab\x1b[1;1Rcd", 2, 6, 1, 1},
      {"\x1b[A\x1b[3;4R", 3, 6, 3, 4},   // an arrow key typed before the reply
      {"\x1b[1;2;3R\x1b[5;6R", 8, 6, 5, 6},
      {"\x1b[0;0R", 0, 6, 1, 1},          // taken as the first row and column
      {"\x1b[3;4", std::nullopt},     // not complete yet
      {"\x1b[12;R", std::nullopt},
      {"\x1b[;4R", std::nullopt},
      {"\x1b[1;1234567R", std::nullopt},  // no terminal has that many columns
      {"hello", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.bytes));
    const auto reply = app::FindCursorReply(c.bytes);
    ASSERT_EQ(reply.has_value(), c.at.has_value());
    if (!reply) continue;
    EXPECT_EQ(reply->at, *c.at);
    EXPECT_EQ(reply->len, c.len);
    EXPECT_EQ(reply->row, c.row);
    EXPECT_EQ(reply->column, c.column);
  }
}

}  // namespace
