// The editor's given starts: a line of choices with its menu open from the
// start, a line that starts with a text, a word start given by the caller.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lineedit/editor.h"
#include "../support/editor_keys.h"

namespace lineedit {
namespace {

using namespace testing_keys;

// The menu, the highlighted entry in brackets.
std::string menu(const Editor& e) {
  std::string s;
  for (std::size_t i = 0; i < e.Suggestions().size(); ++i) {
    const std::string& t = e.Suggestions()[i].text;
    s += static_cast<int>(i) == e.Selected() ? "[" + t + "]" : t;
    s += ' ';
  }
  return s;
}

Settings choices(std::vector<std::string> c) {
  Settings s;
  s.choices = std::move(c);
  s.completer = [](std::string_view, std::size_t) -> std::vector<Suggestion> {
    ADD_FAILURE() << "the completer is not asked on a line of choices";
    return {};
  };
  return s;
}

TEST(Choices, MenuOpenFromTheStart) {
  const Editor e(choices({"-C", "--directory"}));
  EXPECT_EQ(e.Text(), "");
  EXPECT_EQ(menu(e), "[-C] --directory ");
}

TEST(Choices, KeysTable) {
  const struct {
    const char* name;
    std::string keys;
    std::string menu;   // after the keys, before Enter
    std::string value;  // after Enter
  } cases[] = {
      {"Enter takes the first", "", "[-C] --directory --dry-run ", "-C"},
      {"Tab moves", kTab, "-C [--directory] --dry-run ", "--directory"},
      {"Down moves", kDown, "-C [--directory] --dry-run ", "--directory"},
      {"Shift-Tab goes back to none highlighted", kShiftTab, "-C --directory --dry-run ", ""},
      {"and round to the last", std::string(kShiftTab) + kShiftTab, "-C --directory [--dry-run] ",
       "--dry-run"},
      {"Up after Down", std::string(kDown) + kDown + kUp, "-C [--directory] --dry-run ",
       "--directory"},
      {"past the last none is highlighted", std::string(kTab) + kTab + kTab,
       "-C --directory --dry-run ", ""},
      {"typing narrows by prefix", "--", "[--directory] --dry-run ", "--directory"},
      {"and keeps the first highlighted", std::string("--") + kTab, "--directory [--dry-run] ",
       "--dry-run"},
      {"narrowed to one", "--dr", "[--dry-run] ", "--dry-run"},
      {"an exact choice", "-C", "[-C] ", "-C"},
      {"case matters", "-c", "", "-c"},
      {"text matching none is taken as typed", "--verbose", "", "--verbose"},
      {"deleting widens again", std::string("--x") + kBackspace, "[--directory] --dry-run ",
       "--directory"},
      {"moving the cursor changes nothing", std::string("--d") + kLeft, "[--directory] --dry-run ",
       "--directory"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Editor e(choices({"-C", "--directory", "--dry-run"}));
    EXPECT_EQ(feed(e, c.keys), Outcome::Editing);
    EXPECT_EQ(menu(e), c.menu);
    EXPECT_EQ(feed(e, "\r"), Outcome::Entered);
    EXPECT_EQ(e.Text(), c.value);
  }
}

TEST(Choices, CtrlDOnTheEmptyLineGivesNothing) {
  Editor e(choices({"on", "off"}));
  EXPECT_EQ(feed(e, "\x04"), Outcome::Entered);
  EXPECT_EQ(e.Text(), "");
}

TEST(Initial, TheLineStartsWithTheTextAndTheCursorAtItsEnd) {
  Settings s;
  s.initial = "secret";
  Editor e(s);
  EXPECT_EQ(e.Text(), "secret");
  EXPECT_EQ(e.Cursor(), 6u);
  EXPECT_TRUE(e.Suggestions().empty());
  EXPECT_EQ(feed(e, std::string(kBackspace) + "Z\r"), Outcome::Entered);
  EXPECT_EQ(e.Text(), "secreZ");

  Settings c = choices({"on", "off"});
  c.initial = "of";
  const Editor narrowed(c);
  EXPECT_EQ(menu(narrowed), "[off] ");
}

TEST(WordStart, GivenByTheCallerForAcceptance) {
  Settings s;
  s.completer = [](std::string_view, std::size_t) {
    return std::vector<Suggestion>{{"my\\ file.txt", ""}};
  };
  // The escaped blank belongs to the word.
  s.wordStart = [](std::string_view, std::size_t) { return std::size_t{0}; };
  Editor e(s);
  EXPECT_EQ(feed(e, std::string("my\\ fi") + kTab), Outcome::Editing);
  EXPECT_EQ(feed(e, "\r"), Outcome::Entered);
  EXPECT_EQ(e.Text(), "my\\ file.txt");
}

}  // namespace
}  // namespace lineedit

namespace lineedit {
namespace {

TEST(Initial, DeletingBetweenBadBytesKeepsTheCursorOnACharacter) {
  // "\xc2" and "\xa7" alone are no characters; once the "X" between them
  // goes, they are one, and the cursor is not left inside it.
  Settings s;
  s.initial = "\xc2X\xa7";
  Editor e(s);
  EXPECT_EQ(feed(e, std::string(kLeft) + kBackspace), Outcome::Editing);
  EXPECT_EQ(e.Text(), "\xc2\xa7");
  EXPECT_EQ(e.Cursor(), 0u);
}

}  // namespace
}  // namespace lineedit
