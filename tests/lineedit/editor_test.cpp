/*
 * Feeds raw key bytes to the line editor and checks what it reports afterwards: the text with its
 * cursor, the highlighted menu entry, the menu's size and scroll position, the hint and the
 * outcome. Most tests walk a table with a fresh Editor for each case, while the steps inside a
 * case share that Editor, so each step starts where the one before it stopped. Menu tests take
 * their suggestions from Names, whose list can be changed and whose calls can be counted while an
 * Editor is using it.
 */
#include "lineedit/editor.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../support/editor_keys.h"

namespace lineedit {
namespace {

using namespace testing_keys;

// The text with "|" where the cursor stands.
std::string shown(const Editor& e) {
  // Works on a copy, so the bar never gets into the editor. Cursor() is a byte offset, not a count
  // of characters: behind a two-byte "\xC3\xA9" the bar goes in at index 2.
  std::string s = e.Text();
  s.insert(e.Cursor(), "|");
  return s;
}

// One stop in a case. The keys are fed to the state left by the step before, so reordering steps
// changes what they mean.
struct Step {
  std::string keys;
  std::string line;  // text and cursor after the keys
};

struct EditCase {
  const char* name;
  std::vector<Step> steps;
};

// Ctrl-D (0x04) deletes under the cursor here because the line has text; on an empty line it ends
// the input, as EndingTheLine checks. Ctrl-W first drops the blanks before the cursor, then the
// word: "tar -xf  " becomes "tar ", and a second press leaves nothing.
TEST(Editor, EditingKeys) {
  const std::string ab = "ab";
  const EditCase cases[] = {
      {"typing", {{"abc", "abc|"}}},
      {"left and right", {{"abc", "abc|"}, {kLeft, "ab|c"}, {"\x02", "a|bc"}, {kRight, "ab|c"},
                          {"\x06\x06\x06", "abc|"}, {"\x1bOD", "ab|c"}}},
      {"home and end", {{"abc", "abc|"}, {kHome, "|abc"}, {kEnd, "abc|"}, {"\x01", "|abc"},
                        {"\x05", "abc|"}, {"\x1b[1~", "|abc"}, {"\x1b[4~", "abc|"}}},
      {"insert in the middle", {{"ac", "ac|"}, {kLeft, "a|c"}, {"b", "ab|c"}}},
      {"backspace", {{"abc", "abc|"}, {kBackspace, "ab|"}, {"\x08", "a|"}, {kHome, "|a"},
                     {kBackspace, "|a"}}},
      {"delete", {{"abc", "abc|"}, {kHome, "|abc"}, {kDelete, "|bc"}, {"\x04", "|c"},
                  {kEnd, "c|"}, {kDelete, "c|"}}},
      {"kill to end and start", {{"abcd", "abcd|"}, {"\x02\x02", "ab|cd"}, {"\x0b", "ab|"},
                                 {kLeft, "a|b"}, {"\x15", "|b"}}},
      {"delete word", {{"tar -xf  ", "tar -xf  |"}, {"\x17", "tar |"}, {"\x17", "|"}}},
      {"characters are steps", {{"\xC3\xA9\xE4\xB8\x96z", "\xC3\xA9\xE4\xB8\x96z|"},
                                {std::string(kLeft) + kLeft, "\xC3\xA9|\xE4\xB8\x96z"},
                                {kBackspace, "|\xE4\xB8\x96z"},
                                {kDelete, "|z"}}},
      {"unbound keys are ignored",
       {{ab, "ab|"},
        {"\x07\x0e\x10\x12\x1b[15~\x1bx\x1b[<0;3;4M\x1b[1;5C\x1bOP\xc2\x9b\xff", "ab|"}}},
      {"escape with nothing highlighted", {{"ab", "ab|"}, {kEscape, "ab|"}}},
  };
  for (const EditCase& c : cases) {
    SCOPED_TRACE(c.name);
    Editor e(Settings{});
    for (const Step& s : c.steps) {
      // Printed escaped, since most keys are control bytes that would garble a failure message.
      SCOPED_TRACE(testing::PrintToString(s.keys));
      EXPECT_EQ(feed(e, s.keys), Outcome::Editing);
      EXPECT_EQ(shown(e), s.line);
    }
  }
}

// An interrupt still leaves the typed text readable. Ctrl-D depends on the line being empty at
// that moment, not on nothing having been typed: "x", then a backspace, then Ctrl-D enters the
// empty value.
TEST(Editor, EndingTheLine) {
  struct Case {
    std::string keys;
    Outcome outcome;
    std::string text;
  };
  const Case cases[] = {
      {"ab\r", Outcome::Entered, "ab"},
      {"ab\n", Outcome::Entered, "ab"},
      {"a b \n", Outcome::Entered, "a b "},  // blanks kept
      {"\x04", Outcome::Entered, ""},         // Ctrl-D on an empty line
      {"x\x7f\x04", Outcome::Entered, ""},
      {"ab\x03", Outcome::Interrupted, "ab"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.keys));
    Editor e(Settings{});
    EXPECT_EQ(feed(e, c.keys), c.outcome);
    EXPECT_EQ(e.Text(), c.text);
  }
}

TEST(Editor, CtrlLAsksForAClearedScreen) {
  Editor e(Settings{});
  (void)feed(e, "a");
  EXPECT_FALSE(e.TakeClearRequest());
  (void)feed(e, "\x0c");
  // Taking the request also clears it, so one Ctrl-L is reported once and the second call gives
  // false.
  EXPECT_TRUE(e.TakeClearRequest());
  EXPECT_FALSE(e.TakeClearRequest());
  EXPECT_EQ(shown(e), "a|");
}

// A completer over fixed names: those that begin with the word after the
// last "/" or blank; counts its calls.
struct Names {
  std::vector<std::string> names;
  int calls = 0;
  // The returned function holds a pointer to this object, so the Names must outlive the Editor and
  // stay where it is. In return, later changes to the list reach the editor, and its calls are
  // counted here.
  Completer completer() {
    return [this](std::string_view text, std::size_t cursor) {
      ++calls;
      // Text behind the cursor plays no part. For "docs/re" the last separator is at 4, five bytes
      // are dropped and "re" is matched. An empty word is a prefix of every name, so a blank line
      // offers the whole list.
      std::string_view word = text.substr(0, cursor);
      if (const auto at = word.find_last_of(" /"); at != std::string_view::npos) {
        word.remove_prefix(at + 1);
      }
      std::vector<Suggestion> out;
      for (const std::string& n : names) {
        if (n.starts_with(word)) out.push_back({n, ""});
      }
      return out;
    };
  }
};

// Takes a reference that cannot bind to a temporary, because the settings keep pointing at the
// caller's object.
Settings withCompleter(Names& names) {
  Settings s;
  s.completer = names.completer();
  return s;
}

// Selected() is -1 while nothing is highlighted, and that state is one stop of the Tab cycle: -1,
// 0, 1, 2, -1. The first Tab on an untouched line only opens the menu; after typing, the menu is
// already there and the first Tab highlights.
TEST(Editor, MenuKeys) {
  struct MenuStep {
    std::string keys;
    std::string line;
    int selected;
    std::size_t suggestions;
  };
  struct Case {
    const char* name;
    std::vector<MenuStep> steps;
  };
  const std::string tab = "\t";
  // Accepting replaces the text after the last separator, and then the key does its own work.
  // "docs/re" with readme.txt highlighted becomes "docs/readme.txt", the "x" is added, and the new
  // word matches no name, so the menu is empty. After Left, the part before the cursor,
  // "readme.tx", still matches one.
  const Case cases[] = {
      {"first tab brings the menu up, the second highlights",
       {{"", "|", -1, 0}, {tab, "|", -1, 3}, {tab, "|", 0, 3}, {tab, "|", 1, 3},
        {tab, "|", 2, 3}, {tab, "|", -1, 3}, {tab, "|", 0, 3}}},
      {"shift-tab goes backwards",
       {{tab, "|", -1, 3}, {kShiftTab, "|", 2, 3}, {kShiftTab, "|", 1, 3},
        {kShiftTab + std::string(kShiftTab), "|", -1, 3}}},
      {"up and down only move a highlight",
       {{tab, "|", -1, 3}, {kDown, "|", -1, 3}, {kUp, "|", -1, 3}, {tab, "|", 0, 3},
        {kDown, "|", 1, 3}, {kUp, "|", 0, 3}, {kUp, "|", -1, 3}, {kUp, "|", -1, 3}}},
      {"typing asks the completer: the menu is there before any tab",
       {{"docs/re", "docs/re|", -1, 1}, {tab, "docs/re|", 0, 1}}},
      {"a key accepts the highlight, back to the last separator",
       {{"docs/re\t", "docs/re|", 0, 1}, {"x", "docs/readme.txtx|", -1, 0}}},
      {"escape accepts and does nothing else",
       {{"docs/re\t", "docs/re|", 0, 1}, {kEscape, "docs/readme.txt|", -1, 1},
        {kEscape, "docs/readme.txt|", -1, 1}}},
      {"backspace accepts, then deletes",
       {{"docs/re\t", "docs/re|", 0, 1}, {kBackspace, "docs/readme.tx|", -1, 1}}},
      {"left accepts, then moves",
       {{"cp re\t", "cp re|", 0, 1}, {kLeft, "cp readme.tx|t", -1, 1}}},
      {"a blank separates too",
       {{"x re\t", "x re|", 0, 1}, {" ", "x readme.txt |", -1, 3}}},
      {"unbound keys accept nothing",
       {{"re\t", "re|", 0, 1}, {"\x1b[15~\x07", "re|", 0, 1}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Three names, of which only the last begins with "re"; the expected counts of 3, 1 and 0 rest
    // on this.
    Names names{{"a.md", "b.txt", "readme.txt"}};
    Editor e(withCompleter(names));
    for (const MenuStep& s : c.steps) {
      SCOPED_TRACE(testing::PrintToString(s.keys));
      (void)feed(e, s.keys);
      EXPECT_EQ(shown(e), s.line);
      EXPECT_EQ(e.Selected(), s.selected);
      EXPECT_EQ(e.Suggestions().size(), s.suggestions);
    }
  }
}

// Recalled values are listed newest first. The typed line is put aside on the first Up and comes
// back with the cursor at its end: "t|y" returns as "ty|". Edits to a recalled value are not kept:
// "net" is left with Up, and Down shows "new" again.
TEST(Editor, UpAndDownRecallEarlierValues) {
  const EditCase cases[] = {
      {"up goes to older values and stops at the oldest",
       {{kUp, "new|"}, {kUp, "older|"}, {kUp, "oldest|"}, {kUp, "oldest|"}}},
      {"down goes back to newer ones, then to what was typed",
       {{"ty", "ty|"}, {kLeft, "t|y"}, {kUp, "new|"}, {kUp, "older|"}, {kDown, "new|"},
        {kDown, "ty|"}, {kDown, "ty|"}}},
      {"a recalled value is edited like typed text",
       {{kUp, "new|"}, {kBackspace, "ne|"}, {"t", "net|"}, {kUp, "older|"}, {kDown, "new|"}}},
  };
  for (const EditCase& c : cases) {
    SCOPED_TRACE(c.name);
    Settings settings;
    settings.recalled = {"new", "older", "oldest"};
    Editor e(settings);
    for (const Step& s : c.steps) {
      SCOPED_TRACE(testing::PrintToString(s.keys));
      EXPECT_EQ(feed(e, s.keys), Outcome::Editing);
      EXPECT_EQ(shown(e), s.line);
    }
  }
  // Nothing given before: Up and Down change nothing.
  Editor none(Settings{});
  (void)feed(none, std::string("ab") + kUp + kDown);
  EXPECT_EQ(shown(none), "ab|");
}

TEST(Editor, CompleterAskedAfterEveryKeyButTheLast) {
  Names names{{"a"}};
  Editor e(withCompleter(names));
  EXPECT_EQ(names.calls, 0);  // no menu before the first key
  (void)feed(e, "ab\t");
  // One call for each of "a", "b" and Tab.
  EXPECT_EQ(names.calls, 3);
  (void)feed(e, "\x1b[15~");  // ignored keys change nothing
  EXPECT_EQ(names.calls, 3);
  EXPECT_EQ(feed(e, "\r"), Outcome::Entered);
  EXPECT_EQ(names.calls, 3);
}

// The first Tab opens the menu and the other three highlight 0, 1 and 2. Shift-Tab would then go
// to entry 1, which a list of one does not have, so the highlight falls back to -1.
TEST(Editor, HighlightBeyondAShorterListIsDropped) {
  Names names{{"a", "b", "c"}};
  Editor e(withCompleter(names));
  (void)feed(e, "\t\t\t\t");
  EXPECT_EQ(e.Selected(), 2);
  names.names = {"a"};  // the directory changed meanwhile
  (void)feed(e, kShiftTab);
  EXPECT_EQ(e.Selected(), -1);
  EXPECT_EQ(e.Suggestions().size(), 1u);
}

TEST(Editor, DeferredFeedingAsksOnceWithTheSameOutcome) {
  const std::string keys = "docs/re\tx\x7f\x1b[D\t\tab\x1b[Z\x1b[Bq";
  Names eager{{"readme.txt", "reports", "rx"}};
  // Copied before either completer is made, so each editor gets its own list and its own counter.
  Names deferred = eager;
  Editor a(withCompleter(eager));
  Editor b(withCompleter(deferred));
  for (std::string_view rest = keys; !rest.empty();) {
    const term::Decoded d = term::DecodeKey(rest, true);
    rest.remove_prefix(d.used);
    (void)a.Feed(d.key);
    (void)b.FeedDeferred(d.key);
    // Text, cursor and highlight must agree after each key; the suggestions are compared only
    // after Settle().
    EXPECT_EQ(shown(a), shown(b));
    EXPECT_EQ(a.Selected(), b.Selected());
  }
  b.Settle();
  EXPECT_EQ(a.Suggestions(), b.Suggestions());
  EXPECT_LT(deferred.calls, eager.calls);
}

TEST(Editor, EnterAcceptsTheHighlightFirst) {
  Names names{{"readme.txt"}};
  Editor e(withCompleter(names));
  EXPECT_EQ(feed(e, "docs/re\t\r"), Outcome::Entered);
  EXPECT_EQ(e.Text(), "docs/readme.txt");
}

// The window shows six entries. Ten names are indexed 0 to 9: with entry 5 highlighted the top is
// still 0, entry 6 moves it to 1, and entry 9 to 4. Leaving the last entry clears the highlight
// and returns the top to 0.
TEST(Editor, MenuScrollsWithTheHighlight) {
  Names names;
  for (char c = 'a'; c <= 'j'; ++c) names.names.push_back(std::string(1, c));
  Editor e(withCompleter(names));
  (void)feed(e, "\t");
  const struct {
    int tabs;
    int selected;
    std::size_t top;
  } steps[] = {{1, 0, 0}, {5, 5, 0}, {1, 6, 1}, {3, 9, 4}, {1, -1, 0}};
  for (const auto& s : steps) {
    (void)feed(e, std::string(static_cast<std::size_t>(s.tabs), '\t'));
    EXPECT_EQ(e.Selected(), s.selected);
    EXPECT_EQ(e.MenuTop(), s.top);
  }
  (void)feed(e, kShiftTab);  // the last, at the bottom of the window
  EXPECT_EQ(e.Selected(), 9);
  EXPECT_EQ(e.MenuTop(), 4u);
}

TEST(Editor, AcceptedNameIsKeptByteForByte) {
  // A file name may hold any byte; the text returned is exactly it.
  const std::string odd = "a\x1b[31m\xff" "b";
  // The text "x/" ends in a separator, so the word is empty and the name is offered whatever its
  // bytes. Its literal is in two pieces because "\xffb" would read the b as another hex digit.
  Names names{{odd}};
  Editor e(withCompleter(names));
  EXPECT_EQ(feed(e, "x/\t\r"), Outcome::Entered);
  EXPECT_EQ(e.Text(), "x/" + odd);
}

// The hint becomes real text only through a key that moves forward or to the end. Enter and Ctrl-D
// give the empty value instead, so a caller never receives the hint unless the user took it.
TEST(Editor, TheHintIsTakenOnlyFromAnEmptyLine) {
  struct Case {
    const char* name;
    std::string keys;
    std::string line;  // text and cursor after the keys
    // Only the cases that end the line need to name an outcome.
    Outcome outcome = Outcome::Editing;
  };
  const Case cases[] = {
      {"right takes it", kRight, "20|"},
      {"ctrl-f takes it", "\x06", "20|"},
      {"end takes it", kEnd, "20|"},
      {"ctrl-e takes it", "\x05", "20|"},
      {"taken, then edited", std::string(kRight) + "5", "205|"},
      {"typing replaces it", "7", "7|"},
      {"home does not take it", kHome, "|"},
      {"right on a typed line moves", std::string("ab") + kLeft + kRight, "ab|"},
      {"emptied line takes it again", std::string("a") + kBackspace + kEnd, "20|"},
      {"enter on the empty line gives the empty value", "\r", "|", Outcome::Entered},
      {"ctrl-d on the empty line gives the empty value", "\x04", "|", Outcome::Entered},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Settings s;
    s.hint = "20";
    Editor e(s);
    EXPECT_EQ(feed(e, c.keys), c.outcome);
    EXPECT_EQ(shown(e), c.line);
  }
  // With no hint, Right and End on an empty line change nothing.
  Editor plain(Settings{});
  EXPECT_EQ(feed(plain, std::string(kRight) + kEnd), Outcome::Editing);
  EXPECT_EQ(shown(plain), "|");
}

TEST(Editor, TheHintIsShownWhileTheLineIsEmptyAndNothingIsHighlighted) {
  Names names{{"a.txt"}};
  Settings s = withCompleter(names);
  s.hint = "example";
  Editor e(s);
  EXPECT_TRUE(e.ShowsHint());
  (void)feed(e, kTab);  // the menu comes up, nothing highlighted
  EXPECT_TRUE(e.ShowsHint());
  (void)feed(e, kTab);  // a suggestion stands in the line
  EXPECT_FALSE(e.ShowsHint());
  (void)feed(e, kShiftTab);
  // Shift-Tab from the first entry goes back to no highlight; the line is still empty, so the hint
  // returns.
  EXPECT_TRUE(e.ShowsHint());
  (void)feed(e, "x");
  EXPECT_FALSE(e.ShowsHint());
}

}  // namespace
}  // namespace lineedit
