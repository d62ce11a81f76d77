#include "prompt/controller.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "base/utf8.h"

#include "../support/items.h"
#include "../support/key_names.h"

namespace prompt {
namespace {

using testing_items::Numbered;
using testing_items::Text;

// A key by its name ("j", "Down", "C-c", "Enter").
term::Key k(const std::string& name) { return testing_keys::KeyNamed(name); }

// The characters of a line.
std::string plain(const term::Line& line) {
  std::string s;
  for (const term::Cell& c : line) base::AppendRune(s, static_cast<char32_t>(c.ch));
  return s;
}

std::vector<std::string> plain(const std::vector<term::Line>& lines) {
  std::vector<std::string> out;
  for (const term::Line& l : lines) out.push_back(plain(l));
  return out;
}

struct Fixture {
  explicit Fixture(std::vector<Item> items, Options o = {})
      : opts(o), list(*NewList(std::move(items), opts.lineSize)), ctl("", opts, list) {
    ctl.SetInformation([](const Item&) { return std::vector<term::Line>{term::Cprint("info")}; });
    ctl.SetSelectionHandler([this](const Item& it) {
      picked.emplace_back(it.String());
      return selectResult;
    });
  }
  Options opts;
  List list;
  Controller ctl;
  std::vector<std::string> picked;
  base::Status selectResult;
};

// One row: a key, then the state it leaves.
struct Step {
  std::string key;
  std::int64_t cursor;
  std::int64_t start;
  bool search;
  std::string input;
  bool help = false;
};

void runSteps(Fixture& f, const std::vector<Step>& steps) {
  for (std::size_t i = 0; i < steps.size(); ++i) {
    const Step& s = steps[i];
    SCOPED_TRACE("step " + std::to_string(i) + " key " + s.key);
    auto reply = f.ctl.Key(k(s.key));
    ASSERT_TRUE(reply.has_value());
    EXPECT_EQ(*reply, Reply::Redraw);
    const State st = f.ctl.State();
    EXPECT_EQ(st.cursor, s.cursor);
    EXPECT_EQ(st.scroll, s.start);
    EXPECT_EQ(st.searchMode, s.search);
    EXPECT_EQ(st.searchStr, s.input);
    EXPECT_EQ(f.ctl.Help(), s.help);
  }
}

TEST(ControllerKeysTest, MovementOutsideSearch) {
  Fixture f(Numbered(12));
  runSteps(f, {
                  {"Down", 1, 0, false, ""},   // down
                  {"j", 2, 0, false, ""},  // vim down
                  {"Up", 1, 0, false, ""},   // up
                  {"k", 0, 0, false, ""},  // vim up
                  {"Left", 5, 5, false, ""},    // left arrow: a page DOWN
                  {"h", 7, 7, false, ""},  // h: a page down too
                  {"Right", 2, 2, false, ""},    // right arrow: a page up
                  {"l", 0, 0, false, ""},  // l: a page up
                  {"x", 0, 0, false, ""},  // no binding: nothing
                  {"C-n", 1, 0, false, ""},  // the control keys of the same moves
                  {"C-p", 0, 0, false, ""},
                  {"C-b", 5, 5, false, ""},
                  {"C-f", 0, 0, false, ""},
                  {"Home", 0, 0, false, ""},  // keys without a row do nothing
                  {"Escape", 0, 0, false, ""},
              });
}

TEST(ControllerKeysTest, SearchModeTypesLettersAndSlashToggles) {
  Fixture f(Numbered(12));
  runSteps(f, {
                  {"/", 0, 0, true, ""},
                  {"j", 0, 0, true, "j"},  // letters are typed in search mode
                  {"C-h", 0, 0, true, ""},     // backspace
                  {"BSpace", 0, 0, true, ""},   // backspace on an empty text: searches again
                  {"1", 0, 0, true, "1"},
                  {"Down", 1, 0, true, "1"},   // arrows still move
                  {"?", 0, 0, true, "1?"},  // "?" is typed, no help
                  {"BSpace", 0, 0, true, "1"},
                  {"/", 0, 0, false, "1"},  // "/" toggles back, never typed
                  {"/", 0, 0, true, "1"},
                  {"C-u", 0, 0, true, ""},     // Ctrl-U
                  {"C-g", 0, 0, true, ""},  // a control key does nothing
                  {"Home", 0, 0, true, ""},     // nor do Home, End, Delete, Escape
                  {"End", 0, 0, true, ""},
                  {"DC", 0, 0, true, ""},
                  {"Escape", 0, 0, true, ""},
                  {"é", 0, 0, true, "\xC3\xA9"},
                  {"BSpace", 0, 0, true, ""},   // one whole character goes
              });
  EXPECT_EQ(f.list.Len(), 12);
}

TEST(ControllerKeysTest, BackspaceOnEmptyTextBringsTheCursorBackToTheTop) {
  Fixture f(Numbered(12));
  runSteps(f, {{"/", 0, 0, true, ""}, {"Down", 1, 0, true, ""}, {"Down", 2, 0, true, ""},
               {"BSpace", 0, 0, true, ""}});
}

TEST(ControllerKeysTest, CtrlZStopsAndChangesNothing) {
  // In and out of search mode, with the help screen shown too: the stop
  // key is the console's (it does nothing with the key off), never text.
  Fixture f(Numbered(12));
  ASSERT_TRUE(f.ctl.Key(k("Down")));
  for (const std::string before : {"", "/", "?"}) {
    if (!before.empty()) {
      ASSERT_TRUE(f.ctl.Key(k(before)));
    }
    const State was = f.ctl.State();
    const bool help = f.ctl.Help();
    EXPECT_EQ(f.ctl.Key(k("C-z")), Reply::Stop);
    const State now = f.ctl.State();
    EXPECT_EQ(now.cursor, was.cursor);
    EXPECT_EQ(now.searchMode, was.searchMode);
    EXPECT_EQ(now.searchStr, was.searchStr);
    EXPECT_EQ(f.ctl.Help(), help);
  }
}

TEST(ControllerKeysTest, PastedKeysAreSearchTextOnly) {
  Fixture f(Numbered(12));
  // Outside search mode a paste does nothing, not even move or pick.
  for (const std::string key : {"j", "Down", "Enter", "?", "/"}) {
    ASSERT_EQ(f.ctl.Key(k(key), true), Reply::Redraw);
  }
  EXPECT_TRUE(f.picked.empty());
  runSteps(f, {{"/", 0, 0, true, ""}});
  // In search mode it is typed, "/" too; controls are dropped.
  for (const std::string key : {"1", "/", "C-c", "Enter", "BSpace", "Home", " ", "x"}) {
    ASSERT_EQ(f.ctl.Key(k(key), true), Reply::Redraw);
  }
  EXPECT_EQ(f.ctl.State().searchStr, "1/ x");
  EXPECT_TRUE(f.ctl.SearchMode());
  EXPECT_TRUE(f.picked.empty());
}

TEST(ControllerKeysTest, SearchNarrowsWithTrimmedText) {
  Fixture f({Text("alpha"), Text("beta"), Text("gamma")});
  ASSERT_TRUE(f.ctl.Key(k("/")));
  for (char c : std::string(" et ")) ASSERT_TRUE(f.ctl.Key(term::CharKey(static_cast<unsigned char>(c))));
  EXPECT_EQ(f.ctl.State().searchStr, " et ");
  EXPECT_EQ(f.list.Len(), 1);
}

TEST(ControllerKeysTest, HelpScreenClosesOnAnyKeyThatReachesIt) {
  Fixture f(Numbered(12));
  runSteps(f, {
                  {"?", 0, 0, false, "", true},
                  {"Down", 0, 0, false, "", false},  // closes only, does not move
                  {"?", 0, 0, false, "", true},
                  {"?", 0, 0, false, "", false},
                  {"?", 0, 0, false, "", true},
                  {"/", 0, 0, false, "", false},
              });
  // Enter and the quit keys act while help is shown.
  ASSERT_TRUE(f.ctl.Key(k("?")));
  ASSERT_EQ(f.ctl.Key(k("Enter")), Reply::Redraw);
  EXPECT_EQ(f.picked, std::vector<std::string>{"item 0"});
  EXPECT_TRUE(f.ctl.Help());
  // Ctrl-C and Ctrl-D quit, help shown or not.
  for (const std::string key : {"C-c", "C-d"}) {
    for (const bool help : {true, false}) {
      Fixture g(Numbered(3));
      if (help) {
        ASSERT_TRUE(g.ctl.Key(k("?")));
      }
      EXPECT_EQ(g.ctl.Key(k(key)), Reply::Quit) << "key " << key << " help " << help;
      EXPECT_EQ(g.ctl.Help(), help);
    }
  }
}

TEST(ControllerKeysTest, VimKeysOffMakesThemCustomKeys) {
  Options o;
  o.vimKeys = false;
  Fixture f(Numbered(12), o);
  std::vector<std::string> calls;
  f.ctl.AddKeyBinding({k("j"), "j", [&](const Item& it) {
                         calls.emplace_back(it.String());
                         return base::Status{};
                       }, "jump"});
  f.ctl.AddKeyBinding({k("j"), "j2", [&](const Item&) {
                         calls.emplace_back("second");
                         return base::Status{};
                       }, "never"});
  runSteps(f, {{"j", 0, 0, false, ""}, {"k", 0, 0, false, ""}, {"h", 0, 0, false, ""}});
  EXPECT_EQ(calls, std::vector<std::string>{"item 0"});
  // The setting is read at every key.
  f.opts.vimKeys = true;
  runSteps(f, {{"j", 1, 0, false, ""}});
  EXPECT_EQ(calls.size(), 1u);
}

TEST(ControllerKeysTest, BindingIsOneRowAtTheEndOfTheTable) {
  Fixture f(Numbered(3));
  const std::size_t before = f.ctl.Table().size();
  f.ctl.AddKeyBinding({k("x"), "x", nullptr, "nothing"});
  ASSERT_EQ(f.ctl.Table().size(), before + 1);
  const KeyRow& row = f.ctl.Table().back();
  EXPECT_EQ(row.mode, KeyMode::List);
  EXPECT_EQ(row.key, k("x"));
  EXPECT_EQ(row.action, Action::Binding);
  // A binding without a handler does nothing; one for a key a built-in
  // row takes is never reached.
  EXPECT_EQ(f.ctl.Key(k("x")), Reply::Redraw);
  bool called = false;
  f.ctl.AddKeyBinding({k("Down"), "down", [&](const Item&) {
                         called = true;
                         return base::Status{};
                       }, "never"});
  runSteps(f, {{"Down", 1, 0, false, ""}});
  EXPECT_FALSE(called);
  // In search mode a binding's key is typed.
  runSteps(f, {{"/", 1, 0, true, ""}, {"x", 0, 0, true, "x"}});
}

TEST(ControllerKeysTest, CustomKeyErrorsAndNoItemVisible) {
  Fixture f(Numbered(3));
  f.ctl.AddKeyBinding({k("x"), "x", [](const Item&) -> base::Status { return base::Fail("boom"); },
                       "fail"});
  auto st = f.ctl.Key(k("x"));
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().Message(), "boom");
  // No item visible: the binding is not called.
  f.list.Search("zzz");
  EXPECT_TRUE(f.ctl.Key(k("x")));
  // Enter without a visible item calls no handler.
  EXPECT_EQ(f.ctl.Key(k("Enter")), Reply::Redraw);
  EXPECT_TRUE(f.picked.empty());
}

TEST(ControllerKeysTest, SelectionErrorEndsTheHandling) {
  Fixture f(Numbered(3));
  f.selectResult = base::Fail("bad pick");
  auto st = f.ctl.Key(k("C-j"));
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().Message(), "bad pick");
}

TEST(ControllerKeysTest, KeysTogetherShowWhatKeysOneByOneShow) {
  // The same keys, with the screen taken after each one and only after
  // the last: the last screens and the picks are the same, and a run of
  // typed keys searches once.
  const std::vector<std::vector<std::string>> cases = {
      {"/", "i", "t", "e", "m", " ", "1"},
      {"/", "1", "1", "BSpace", "Down", "x", "C-u", "3"},
      {"/", "1", "Down", "Down", "/", "j", "/", "0", "Enter"},
      {"/", "z", "z", "Enter", "BSpace", "BSpace", "Enter"},
      {"/", "1", "/", "?", "x"},
  };
  for (const auto& keys : cases) {
    SCOPED_TRACE(::testing::PrintToString(keys));
    Fixture each(Numbered(30));
    Fixture together(Numbered(30));
    for (const std::string& key : keys) {
      ASSERT_TRUE(each.ctl.Key(k(key)));
      (void)each.ctl.Screen();
    }
    for (const std::string& key : keys) ASSERT_TRUE(together.ctl.Key(k(key)));
    EXPECT_EQ(plain(together.ctl.Screen()), plain(each.ctl.Screen()));
    EXPECT_EQ(together.picked, each.picked);
    EXPECT_EQ(together.ctl.State().cursor, each.ctl.State().cursor);
  }
}

TEST(ControllerControlsTest, BindingsReplaceByDisplay) {
  Fixture f(Numbered(3));
  f.ctl.AddKeyBinding({k("a"), "/", nullptr, "mine"});
  f.ctl.AddKeyBinding({k("b"), "b", nullptr, "first"});
  f.ctl.AddKeyBinding({k("c"), "b", nullptr, "second"});
  const std::map<std::string, std::string> want = {
      {"← ↓ ↑ → (h,j,k,l)", "navigation"}, {"/", "mine"}, {"b", "second"}};
  EXPECT_EQ(f.ctl.AllControls(), want);
}

TEST(ControllerScreenTest, ListAndHelpScreens) {
  Fixture f(Numbered(12));
  EXPECT_EQ(plain(f.ctl.Screen()),
            (std::vector<std::string>{"", "> item 0", "  item 1", "  item 2", "  item 3",
                                      "  item 4", "", "info"}));
  ASSERT_TRUE(f.ctl.Key(k("?")));
  EXPECT_EQ(plain(f.ctl.Screen()),
            (std::vector<std::string>{"navigation: ← ↓ ↑ → (h,j,k,l)", "toggle search: /", "",
                                      "press any key to return."}));
}

TEST(ControllerScreenTest, NotFoundWhenNoMatchOrCursorOutsideWindow) {
  Fixture f(Numbered(12));
  f.list.SetCursor(6);
  f.list.SetStart(0);  // the cursor now lies below the window
  ASSERT_EQ(f.list.Items().cursor, -1);
  EXPECT_EQ(plain(f.ctl.Screen()),
            (std::vector<std::string>{"", "  item 0", "  item 1", "  item 2", "  item 3",
                                      "  item 4", "", "Not found."}));
  // Fitting it to a tall window leaves it as it is.
  EXPECT_EQ(plain(f.ctl.Screen(40)).back(), "Not found.");

  f.list.Search("zzz");
  EXPECT_EQ(plain(f.ctl.Screen()), (std::vector<std::string>{"", "", "Not found."}));
  const term::Line notFound = f.ctl.Screen().back();
  ASSERT_FALSE(notFound.empty());
  EXPECT_EQ(notFound[0].attr, term::AttrList({31}));
}

TEST(ControllerScreenTest, ScreenIsCutToTheWindowHeight) {
  struct Case {
    int rows;
    std::int64_t lineSize;
    int downs;              // Down presses before the screen
    std::int64_t shown;     // items shown
    std::string cursorItem; // the cursor's item, always on screen
  };
  // A frame of 1 + 2n + 1 + 1 lines needs 2n + 4 rows (the cursor takes
  // the row below it).
  const std::vector<Case> cases = {
      {24, 5, 0, 5, "item 0"},  {14, 5, 0, 5, "item 0"},  {13, 5, 0, 4, "item 0"},
      {10, 5, 0, 3, "item 0"},  {10, 5, 4, 3, "item 4"},  {10, 5, 11, 3, "item 11"},
      {6, 5, 7, 1, "item 7"},   {3, 5, 2, 1, "item 2"},   {1, 5, 0, 1, "item 0"},
      {10, 1, 0, 1, "item 0"},  {200, 100, 0, 12, "item 0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("rows " + std::to_string(c.rows) + " downs " + std::to_string(c.downs));
    Options o;
    o.lineSize = c.lineSize;
    Fixture f(Numbered(12), o);
    f.ctl.SetItemRenderer([](const Item& item, std::span<const int>, bool cur) {
      return std::vector<term::Line>{term::Cprint(std::string(cur ? "> " : "  ") + std::string(item.String())),
                                     term::Cprint("    cmd")};
    });
    for (int i = 0; i < c.downs; ++i) ASSERT_TRUE(f.ctl.Key(k("Down")));
    const std::vector<std::string> lines = plain(f.ctl.Screen(c.rows));
    EXPECT_EQ(static_cast<std::int64_t>(f.list.Items().items.size()), c.shown);
    EXPECT_EQ(static_cast<std::int64_t>(lines.size()), 2 * c.shown + 3);
    if (c.rows >= 6) {
      EXPECT_LE(static_cast<int>(lines.size()), c.rows - 1);
    }
    EXPECT_EQ(lines.back(), "info");
    EXPECT_NE(std::find(lines.begin(), lines.end(), "> " + c.cursorItem), lines.end());
  }
}

TEST(ControllerScreenTest, CutWindowGrowsBackAndPagesByWhatIsShown) {
  Fixture f(Numbered(12));
  // 1 + n + 1 + 1 lines; 6 rows leave room for 2 items.
  EXPECT_EQ(plain(f.ctl.Screen(6)),
            (std::vector<std::string>{"", "> item 0", "  item 1", "", "info"}));
  ASSERT_TRUE(f.ctl.Key(k("Left")));  // a page down: by the two items shown
  EXPECT_EQ(f.ctl.State().cursor, 2);
  EXPECT_EQ(plain(f.ctl.Screen(6)),
            (std::vector<std::string>{"", "> item 2", "  item 3", "", "info"}));
  EXPECT_EQ(plain(f.ctl.Screen(24)),
            (std::vector<std::string>{"", "> item 2", "  item 3", "  item 4", "  item 5",
                                      "  item 6", "", "info"}));
  EXPECT_EQ(f.list.Size(), 5);
  // Not known: the whole window.
  (void)f.ctl.Screen(6);
  EXPECT_EQ(f.ctl.Screen().size(), 8u);
}

}  // namespace
}  // namespace prompt

namespace prompt {
namespace {

TEST(ControllerWordsTest, CtrlTSwitchesTheKindOfSearchAndSearchesAgain) {
  Fixture f({Text("copy files"), Text("move files"), Text("remove a folder")});
  std::vector<std::string> asked;
  f.list.SetWordSearch({[&](std::string_view text) {
                          asked.emplace_back(text);
                          // "files" is held by items 0 and 1; item 1 ranks first.
                          std::vector<fuzzy::Hit> hits;
                          if (text.starts_with("files")) hits = {{1, 0, 0}, {2, 1, 0}};
                          return hits;
                        },
                        [](const fuzzy::Hit& a, const fuzzy::Hit& b) { return a.score > b.score; }});
  ASSERT_TRUE(f.ctl.Key(k("/")));
  for (char c : std::string("files")) ASSERT_TRUE(f.ctl.Key(k(std::string(1, c))));
  EXPECT_EQ(plain(f.ctl.Screen()).at(0), "Search  files█");
  EXPECT_EQ(f.list.Len(), 2);  // fuzzy: "copy files", "move files"
  EXPECT_TRUE(asked.empty());

  ASSERT_TRUE(f.ctl.Key(k("C-t")));  // Ctrl-T: word search, the same text again
  const auto screen = plain(f.ctl.Screen());
  EXPECT_EQ(screen.at(0), "Words  files█");
  EXPECT_EQ(screen.at(1), "> move files");
  EXPECT_EQ(screen.at(2), "  copy files");
  EXPECT_EQ(asked, (std::vector<std::string>{"files"}));
  EXPECT_TRUE(f.list.Matches(f.list.Items().items.at(0)).empty());

  ASSERT_TRUE(f.ctl.Key(k(" ")));  // the blank reaches the word search
  (void)f.ctl.Screen();
  EXPECT_EQ(asked.back(), "files ");

  ASSERT_TRUE(f.ctl.Key(k("/")));  // outside search mode, the line still says so
  EXPECT_EQ(plain(f.ctl.Screen()).at(0), "words /files ");
  ASSERT_TRUE(f.ctl.Key(k("C-t")));   // and Ctrl-T works there too
  EXPECT_EQ(plain(f.ctl.Screen()).at(0), " /files ");
  EXPECT_FALSE(f.list.Words());
  EXPECT_EQ(f.list.Len(), 2);
  EXPECT_FALSE(f.list.Matches(f.list.Items().items.at(0)).empty());  // fuzzy marks again

  EXPECT_EQ(f.ctl.AllControls().at("ctrl-t"), "switch fuzzy and word search");
}

TEST(ControllerWordsTest, WithoutAWordSearchCtrlTChangesNothing) {
  Fixture f(Numbered(3));
  ASSERT_TRUE(f.ctl.Key(k("/")));
  ASSERT_TRUE(f.ctl.Key(k("1")));
  ASSERT_TRUE(f.ctl.Key(k("C-t")));
  EXPECT_FALSE(f.list.Words());
  EXPECT_EQ(plain(f.ctl.Screen()).at(0), "Search  1█");
  EXPECT_EQ(f.ctl.AllControls().count("ctrl-t"), 0U);
}

}  // namespace
}  // namespace prompt
