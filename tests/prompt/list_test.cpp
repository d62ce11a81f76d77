#include "prompt/list.h"

#include <gtest/gtest.h>

#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "fuzzy/fuzzy.h"
#include "search/engine.h"

#include "../support/items.h"

namespace prompt {
namespace {

using testing_items::Numbered;
using testing_items::Text;

std::vector<Item> texts(const std::vector<std::string>& ss) {
  std::vector<Item> out;
  for (const auto& s : ss) out.push_back(Text(s));
  return out;
}

// Uses EXPECT rather than ASSERT because gtest's ASSERT macros return without a value and so do
// not compile in a function that returns a List.
List make(std::vector<Item> items, std::int64_t size) {
  auto list = NewList(std::move(items), size);
  EXPECT_TRUE(list.has_value());
  return std::move(*list);
}

// Gives the texts of the current window, not of the whole scope; callers move the cursor first to
// see other rows.
std::vector<std::string> shown(List& list) {
  std::vector<std::string> out;
  for (const Item& item : list.Items().items) out.emplace_back(item.String());
  return out;
}

// Items to list first, all given at the first ask.
FirstItems given(std::vector<std::size_t> first) {
  return [first = std::move(first)](std::size_t) mutable { return std::exchange(first, {}); };
}

TEST(NewList, Errors) {
  struct Case {
    base::Result<List> got;
    std::string want;
  };
  const Case cases[] = {
      {NewList(Numbered(3), 0), "list size 0 must be greater than 0"},
      {NewList(Numbered(3), -7), "list size -7 must be greater than 0"},
  };
  for (const auto& c : cases) {
    ASSERT_FALSE(c.got.has_value()) << c.want;
    EXPECT_EQ(c.got.error().Message(), c.want);
  }
}

// With no items, every position stays clamped to 0 even for out-of-range arguments. The window
// alone tells that there is nothing under the cursor, by a cursor of -1.
TEST(List, EmptyListIsSafeEverywhere) {
  List list = make({}, 5);
  list.PageDown();
  list.PageUp();
  list.Prev();
  list.Next();
  list.SetCursor(4);
  list.SetStart(2);
  EXPECT_EQ(list.Cursor(), 0);
  EXPECT_EQ(list.Start(), 0);
  EXPECT_EQ(list.Index(), 0);
  const Window w = list.Items();
  EXPECT_TRUE(w.items.empty());
  EXPECT_EQ(w.cursor, -1);
  EXPECT_FALSE(list.CanPageUp());
  EXPECT_FALSE(list.CanPageDown());
}

// Movement: ops are "n" Next, "p" Prev, "D" PageDown, "U" PageUp, "cN"
// SetCursor(N), "sN" SetStart(N), "zN" SetSize(N), separated by spaces.
struct MoveCase {
  // len and size build the list; start and cursor are the state expected after all ops have run.
  int len;
  std::int64_t size;
  const char* ops;
  std::int64_t start, cursor;
};

// Runs the ops from left to right on the same list. It returns void because FAIL, which catches a
// mistyped op, needs that.
void apply(List& list, const std::string& ops) {
  std::istringstream in(ops);
  std::string op;
  while (in >> op) {
    switch (op[0]) {
      case 'n': list.Next(); break;
      case 'p': list.Prev(); break;
      case 'D': list.PageDown(); break;
      case 'U': list.PageUp(); break;
      // The number follows the letter directly and may be negative, so "c-5" calls SetCursor(-5).
      case 'c': list.SetCursor(std::stoll(op.substr(1))); break;
      case 's': list.SetStart(std::stoll(op.substr(1))); break;
      case 'z': list.SetSize(std::stoll(op.substr(1))); break;
      default: FAIL() << op;
    }
  }
}

TEST(List, Movement) {
  // The largest size there is: adding even 1 to it would overflow a signed integer, so these rows
  // catch window arithmetic done as a plain start + size.
  constexpr std::int64_t kHuge = std::numeric_limits<std::int64_t>::max();
  const MoveCase cases[] = {
      {12, 5, "D", 5, 5},
      {12, 5, "D D", 7, 7},
      {12, 5, "D D D", 7, 11},  // the last window: the cursor goes to the end
      {12, 5, "D D D D", 7, 11},
      {12, 5, "D D c9 D", 7, 9},  // not on the window's first row: it stays
      {12, 5, "c4 n", 1, 5},
      {12, 5, "c11 c9 U", 2, 2},
      {12, 5, "c11 c9 U U", 0, 0},
      {3, 5, "D", 0, 2},
      {3, 5, "n D", 0, 1},
      {12, 5, "p", 0, 0},
      {12, 5, "c11 n", 7, 11},
      {12, 5, "c-5", 0, 0},
      {12, 5, "c100", 7, 11},
      {12, 5, "c3 s10", 3, 3},
      {12, 5, "c3 s-1", 0, 3},
      {12, 5, "c11 s2", 2, 11},  // the cursor may end up below the window
      {12, 5, "c11 s2 n", 7, 11},
      {12, 5, "c11 c7 p", 6, 6},
      {12, kHuge, "D", 0, 11},  // sums with a huge size must not overflow
      {12, kHuge, "c6 D n U", 0, 0},
      {12, kHuge, "c100", 0, 11},
      {12, 5, "c4 z3", 2, 4},          // smaller: down as far as keeps the cursor in
      {12, 5, "c1 z3", 0, 1},          // ... and no further
      {12, 5, "c4 z3 z5", 2, 4},       // larger: the start stays
      {12, 5, "c11 z3 z5", 7, 11},     // ... but shows items above at the end
      {3, 5, "c2 z1 z5", 0, 2},
      {12, 5, "z0 n", 1, 1},           // at least 1
      {12, 5, "c11 s2 z5", 2, 11},     // the same size changes nothing
      {12, 5, "z2 D D", 4, 4},         // pages by the new size
      {12, 5, "c11 z2 z" "9223372036854775807", 0, 11},
  };
  for (const auto& c : cases) {
    List list = make(Numbered(c.len), c.size);
    apply(list, c.ops);
    // start and cursor are checked apart, since several rows reach the same cursor with different
    // windows.
    EXPECT_EQ(list.Start(), c.start) << c.len << "/" << c.size << ": " << c.ops;
    EXPECT_EQ(list.Cursor(), c.cursor) << c.len << "/" << c.size << ": " << c.ops;
  }
}

TEST(List, WindowAndPaging) {
  List list = make(Numbered(12), 5);
  EXPECT_EQ(shown(list), (std::vector<std::string>{"item 0", "item 1", "item 2", "item 3", "item 4"}));
  EXPECT_FALSE(list.CanPageUp());
  EXPECT_TRUE(list.CanPageDown());
  // Moving to 6 scrolls just far enough to make it the last of five rows: start 6 - 5 + 1 = 2,
  // hence row 4 in the window.
  list.SetCursor(6);
  Window w = list.Items();
  EXPECT_EQ(w.items.front().String(), "item 2");
  EXPECT_EQ(w.cursor, 4);
  EXPECT_EQ(list.Index(), 6);
  list.SetCursor(11);
  EXPECT_EQ(shown(list).back(), "item 11");
  EXPECT_TRUE(list.CanPageUp());
  EXPECT_FALSE(list.CanPageDown());
  // SetStart leaves the cursor where it is, so the window now covers items 0 to 4 and has no
  // cursor row to report.
  list.SetStart(0);  // cursor 11 is now below the window
  EXPECT_EQ(list.Items().cursor, -1);
  EXPECT_EQ(list.Items().items.size(), 5u);
}

// Two objects with equal texts must stay apart, while one object listed twice is the same item in
// both places. Index and Matches both depend on this.
TEST(List, ItemsAreTheirObjectsComparedByIdentity) {
  struct Thing {
    std::string name;
    const std::string& String() const { return name; }
  };
  const auto a = std::make_shared<const Thing>(Thing{"same"});
  const auto b = std::make_shared<const Thing>(Thing{"same"});
  const Item ia = Item::Of(a);
  EXPECT_EQ(ia.As<Thing>(), a);  // the very object
  EXPECT_EQ(ia.As<std::string>(), nullptr);
  EXPECT_FALSE(ia == Item::Of(b));  // equal texts, different objects
  EXPECT_TRUE(ia == Item::Of(a));

  // All three texts score alike, and ties put the later element first, so the scope becomes
  // elements 2, 1, 0. Elements 2 and 1 are the same object, which is why both report index 1.
  List list = make({Item::Of(b), ia, ia}, 5);
  list.Search("same");
  ASSERT_EQ(list.Len(), 3);  // every element matches, the repeated one twice
  list.SetCursor(0);
  EXPECT_EQ(list.Index(), 1);  // later item first; a stands first at 1
  list.SetCursor(1);
  EXPECT_EQ(list.Index(), 1);  // the repeated item: its first place
  list.SetCursor(2);
  EXPECT_EQ(list.Index(), 0);
  EXPECT_EQ(list.Matches(ia), (std::vector<int>{0, 1, 2, 3}));
}

// The three patterns differ in case and outer spaces and must give the same result. Among equal
// scores the later item leads: Ab (element 3) comes before ab (1), and cab (4) before xab (0).
TEST(List, SearchWorkedExample) {
  const std::vector<Item> items = texts({"xab", "ab", "a-b", "Ab", "cab"});
  List list = make(items, 5);
  for (const char* pattern : {"ab", "AB", "  ab "}) {
    list.Search(pattern);
    EXPECT_EQ(shown(list), (std::vector<std::string>{"a-b", "Ab", "ab", "cab", "xab"})) << pattern;
    const std::vector<std::vector<int>> positions = {{0, 2}, {0, 1}, {0, 1}, {1, 2}, {1, 2}};
    const Window w = list.Items();
    for (std::size_t i = 0; i < w.items.size(); ++i) {
      EXPECT_EQ(list.Matches(w.items[i]), positions[i]) << pattern << " " << w.items[i].String();
    }
    EXPECT_EQ(w.cursor, 0);
    // The cursor is on row 0 of the scope, but Index counts in the original items, where a-b is
    // element 2.
    EXPECT_EQ(list.Index(), 2);
  }
  EXPECT_EQ(list.Find(), "ab");
  // A newly made item has the right text but is another object, so it has no match positions.
  EXPECT_TRUE(list.Matches(Text("ab")).empty());  // not an item of the list
}

TEST(List, SearchResetsAndRestores) {
  List list = make(texts({"xab", "ab", "a-b", "Ab", "cab", "zzz"}), 2);
  // Moves cursor and window away from 0 first; otherwise the checks after the search could not
  // show a reset.
  list.SetCursor(5);
  list.Search("ab");
  EXPECT_EQ(list.Cursor(), 0);
  EXPECT_EQ(list.Start(), 0);
  EXPECT_EQ(list.Len(), 5);
  // Two steps in a window of two rows scroll it as well, so the blank search has both a cursor and
  // a start to reset.
  list.Next();
  list.Next();

  list.Search("  ");  // spaces only: the whole list
  EXPECT_EQ(list.Len(), 6);
  EXPECT_EQ(list.Cursor(), 0);
  EXPECT_EQ(list.Find(), "");
  EXPECT_EQ(shown(list), (std::vector<std::string>{"xab", "ab"}));
  EXPECT_TRUE(list.Matches(list.Items().items[0]).empty());

  list.Search("ab");
  list.Next();
  list.CancelSearch();  // the whole list, the search text kept
  EXPECT_EQ(list.Len(), 6);
  EXPECT_EQ(list.Cursor(), 0);
  EXPECT_EQ(list.Find(), "ab");
  EXPECT_TRUE(list.Matches(list.Items().items[0]).empty());

  // Starts from the whole list again after the cancel. An empty scope behaves like an empty list:
  // Index is 0, the window cursor is -1 and movement does nothing.
  list.Search("qq");  // nothing matches
  EXPECT_EQ(list.Len(), 0);
  EXPECT_TRUE(list.Items().items.empty());
  EXPECT_EQ(list.Items().cursor, -1);
  EXPECT_EQ(list.Index(), 0);
  list.PageDown();
  list.Next();
  EXPECT_EQ(list.Cursor(), 0);
}

// Positions count characters, not bytes. In UTF-8 the b of the second text is at byte 6, after one
// byte for a, two for é and three for €, but it is character 3.
TEST(List, MatchesAreCharacterIndexes) {
  List list = make(texts({"éa", "aé€b"}), 5);
  list.Search("a");
  Window w = list.Items();
  ASSERT_EQ(w.items.size(), 2u);
  EXPECT_EQ(w.items[0].String(), "aé€b");  // 4, before éa with -12
  EXPECT_EQ(list.Matches(w.items[0]), std::vector<int>{0});
  EXPECT_EQ(list.Matches(w.items[1]), std::vector<int>{1});
  list.Search("ab");
  w = list.Items();
  ASSERT_EQ(w.items.size(), 1u);
  EXPECT_EQ(list.Matches(w.items[0]), (std::vector<int>{0, 3}));
}

// Random descriptions with a little non-ASCII, to compare the list's lazily
// ordered scope with a fully sorted search.
std::vector<std::string> randomTexts(int n) {
  const std::vector<std::string> words = {"extract", "Extra",  "archive", "tar",   "files", "EXIT",
                                          "text",    "café",   "Größe",   "ſex",   "\u212Aey", "x",
                                          "exec",    "-e",     "e_x",     "trace", "re"};
  // The fixed seed gives the same texts on every run, so a failure can be repeated.
  std::mt19937 rng(7);
  std::vector<std::string> out;
  for (int i = 0; i < n; ++i) {
    std::string s;
    // One to six words per text. With so few words to draw from, equal texts and equal scores are
    // common, which puts the tie order to the test.
    const int count = 1 + static_cast<int>(rng() % 6);
    for (int w = 0; w < count; ++w) s += (w ? " " : "") + words[rng() % words.size()];
    out.push_back(s);
  }
  return out;
}

// The whole scope, walked one window at a time as a user would scroll.
std::vector<const void*> walk(List& list) {
  std::vector<const void*> out;
  // Starts at the top whatever the caller did before. Each Next keeps the cursor inside the
  // window, so w.cursor is a valid row below; at the end the cursor is left on the last item.
  list.SetCursor(0);
  for (std::int64_t i = 0; i < list.Len(); ++i, list.Next()) {
    const Window w = list.Items();
    // Collects identities because different items may have the same text, and swapping two of
    // those would otherwise go unnoticed.
    out.push_back(w.items[static_cast<std::size_t>(w.cursor)].Identity());
  }
  return out;
}

TEST(List, LazyOrderIsTheMatcherOrder) {
  const std::vector<std::string> raw = randomTexts(3000);
  const std::vector<Item> items = texts(raw);
  struct Source : fuzzy::Source {
    const std::vector<std::string>& t;
    explicit Source(const std::vector<std::string>& all) : t(all) {}
    std::size_t Len() const override { return t.size(); }
    std::string_view String(std::size_t i) const override { return t[i]; }
  } source(raw);

  for (const char* pattern : {"e", "ex", "ext", "k", "S", "xr"}) {
    std::vector<const void*> want;
    for (const auto& m : fuzzy::Find(pattern, source)) want.push_back(items[m.index].Identity());
    List list = make(items, 7);
    list.Search(pattern);
    EXPECT_EQ(walk(list), want) << pattern;
    // A jump to the end orders everything at once; the order is the same.
    List jump = make(items, 7);
    jump.Search(pattern);
    jump.SetCursor(jump.Len() - 1);
    const Window w = jump.Items();
    for (std::size_t i = 0; i < w.items.size(); ++i) {
      EXPECT_EQ(w.items[i].Identity(), want[want.size() - w.items.size() + i]) << pattern;
    }
  }
}

TEST(List, NarrowingAndWideningEqualsAFreshSearch) {
  const std::vector<Item> items = texts(randomTexts(2000));
  List typed = make(items, 4);
  // The steps add letters, change case only, drop letters and branch off again, so one list goes
  // through searches that build on, repeat or undo the one before.
  for (const char* step : {"e", "ex", "EXt", "ext", "ex", "e", "ex", "exa", "ex"}) {
    typed.Search(step);
    List fresh = make(items, 4);
    fresh.Search(step);
    EXPECT_EQ(walk(typed), walk(fresh)) << step;
    // The walks left both cursors at the end; going back to 0 makes both windows show the best
    // matches.
    typed.SetCursor(0);
    fresh.SetCursor(0);
    for (const Item& item : fresh.Items().items) {
      // Items taken from the fresh list can be looked up in the typed one because both were built
      // from the same objects.
      EXPECT_EQ(typed.Matches(item), fresh.Matches(item)) << step;
    }
  }
}

// The list as its operations read, kept as plainly as possible: a scope of
// item indexes, a cursor and a window start. Searching uses the matcher's
// fully sorted result.
struct ModelList {
  // A reference, not a copy: the vector given to the constructor must outlive the model.
  const std::vector<std::string>& texts;
  std::int64_t size;
  std::vector<std::size_t> scope;
  std::vector<std::vector<int>> matches;  // by item index; empty when unmatched
  // start stays at or below cursor in every operation here, but the cursor may lie below the
  // window after setStart.
  std::int64_t cursor = 0, start = 0;

  ModelList(const std::vector<std::string>& t, std::int64_t s) : texts(t), size(s) { restore(); }
  std::int64_t len() const { return static_cast<std::int64_t>(scope.size()); }
  void restore() {
    scope.clear();
    for (std::size_t i = 0; i < texts.size(); ++i) scope.push_back(i);
    matches.assign(texts.size(), {});
  }
  void search(std::string text) {
    while (!text.empty() && text.front() == ' ') text.erase(0, 1);
    while (!text.empty() && text.back() == ' ') text.pop_back();
    cursor = start = 0;
    if (text.empty()) return restore();
    struct Src : fuzzy::Source {
      const std::vector<std::string>& t;
      explicit Src(const std::vector<std::string>& all) : t(all) {}
      std::size_t Len() const override { return t.size(); }
      std::string_view String(std::size_t i) const override { return t[i]; }
    } src(texts);
    scope.clear();
    matches.assign(texts.size(), {});
    for (const auto& m : fuzzy::Find(text, src)) {
      scope.push_back(m.index);
      matches[m.index] = fuzzy::CharIndexes(texts[m.index], m.offsets);
    }
  }
  void cancel() {
    cursor = start = 0;
    restore();
  }
  void next() {
    if (cursor < len() - 1) cursor += 1;
    if (cursor >= start + size) start = cursor - size + 1;
  }
  void prev() {
    if (cursor > 0) cursor -= 1;
    if (start > cursor) start = cursor;
  }
  void pageUp() {
    start = std::max<std::int64_t>(start - size, 0);
    if (cursor > start) cursor = start;
  }
  void pageDown() {
    start = len() < size ? 0 : std::min(start + size, len() - size);
    if (start == cursor) {
      cursor = len() > 0 ? len() - 1 : 0;
    } else if (cursor < start) {
      cursor = start;
    }
  }
  void setCursor(std::int64_t i) {
    cursor = std::max<std::int64_t>(std::min(i, len() - 1), 0);
    if (cursor < start) {
      start = cursor;
    } else if (cursor >= start + size) {
      start = cursor - size + 1;
    }
  }
  void setStart(std::int64_t i) { start = std::min(std::max<std::int64_t>(i, 0), cursor); }
};

// Applies each random operation to the list and to the model and compares everything visible after
// every step, so a difference shows at the operation that caused it.
TEST(List, RandomOperationsAgreeWithAPlainModel) {
  const std::vector<std::string> patterns = {"e", "ex", "ext", "EXT", "e x", " ex ", "", "  ",
                                             "x", "xe", "tr", "ſ", "k", "zz", "a", "ar", "arc"};
  std::mt19937 rng(5);
  for (int round = 0; round < 300; ++round) {
    // Mostly short lists; every tenth one long enough to be ordered lazily.
    const int n = static_cast<int>(round % 10 == 9 ? 300 + rng() % 500 : rng() % 40);
    const std::vector<std::string> pool = randomTexts(400);
    std::vector<std::string> used;
    // Repeated texts still become separate items, so their order among equal scores can be checked
    // by identity.
    for (int i = 0; i < n; ++i) used.push_back(pool[rng() % pool.size()]);  // repeats too
    const std::int64_t size = 1 + static_cast<std::int64_t>(rng() % 8);
    const std::vector<Item> items = texts(used);
    List list = make(items, size);
    // Refers to used, which is declared in the same round and stays unchanged while the model
    // lives.
    ModelList model(used, size);
    // Records the operations so far in nearly the notation of the movement table, so a failure
    // message tells how to replay it.
    std::string trace;
    for (int step = 0; step < 60; ++step) {
      const int op = static_cast<int>(rng() % 9);
      // Ranges from -5 to n + 4, so both ends are overshot; for n = 12 that is -5 to 16.
      const std::int64_t arg = static_cast<std::int64_t>(rng() % static_cast<unsigned>(n + 10)) - 5;
      switch (op) {
        case 0: list.Next(); model.next(); trace += " n"; break;
        case 1: list.Prev(); model.prev(); trace += " p"; break;
        case 2: list.PageDown(); model.pageDown(); trace += " D"; break;
        case 3: list.PageUp(); model.pageUp(); trace += " U"; break;
        case 4: list.SetCursor(arg); model.setCursor(arg); trace += " c" + std::to_string(arg); break;
        case 5: list.SetStart(arg); model.setStart(arg); trace += " s" + std::to_string(arg); break;
        case 6:
        // Two of the nine values lead here, so searches come up twice as often as any other
        // operation.
        case 7: {
          const std::string& p = patterns[rng() % patterns.size()];
          list.Search(p);
          model.search(p);
          trace += " /" + p;
          break;
        }
        default: list.CancelSearch(); model.cancel(); trace += " C"; break;
      }
      const std::string where = std::to_string(n) + " items, size " + std::to_string(size) + ":" + trace;
      ASSERT_EQ(list.Len(), model.len()) << where;
      ASSERT_EQ(list.Cursor(), model.cursor) << where;
      ASSERT_EQ(list.Start(), model.start) << where;
      ASSERT_EQ(list.CanPageUp(), model.start > 0) << where;
      ASSERT_EQ(list.CanPageDown(), model.start + size < model.len()) << where;
      // Index: the item under the cursor, by its first place among the items.
      const std::int64_t wantIndex = model.len() == 0 ? 0 : static_cast<std::int64_t>(model.scope[static_cast<std::size_t>(model.cursor)]);
      ASSERT_EQ(list.Index(), wantIndex) << where;
      const Window w = list.Items();
      // The window ends early when the scope does, which a start beyond the last full window makes
      // possible.
      const std::int64_t end = std::min(model.start + size, model.len());
      ASSERT_EQ(static_cast<std::int64_t>(w.items.size()), std::max<std::int64_t>(end - model.start, 0)) << where;
      // A cursor below the window has no row in it and is reported as -1; the same holds for an
      // empty scope, where end is 0.
      const int wantCursor = model.cursor >= model.start && model.cursor < end
                                 ? static_cast<int>(model.cursor - model.start)
                                 : -1;
      ASSERT_EQ(w.cursor, wantCursor) << where;
      for (std::int64_t i = model.start; i < end; ++i) {
        const Item& item = w.items[static_cast<std::size_t>(i - model.start)];
        // Goes from a row to its place in the scope and from there to the original item, the index
        // under which the model stores match positions.
        const std::size_t idx = model.scope[static_cast<std::size_t>(i)];
        ASSERT_EQ(item.Identity(), items[idx].Identity()) << where << " row " << i;
        ASSERT_EQ(list.Matches(item), model.matches[idx]) << where << " row " << i;
      }
    }
  }
}

}  // namespace
}  // namespace prompt

namespace prompt {
namespace {

// Lazy items: only what is shown or picked is ever made, and the list
// behaves as one of the same items made at once.
TEST(LazyListTest, MakesOnlyWhatItShowsAndSearchesAll) {
  std::vector<std::string> texts;
  for (int i = 0; i < 1000; ++i) texts.push_back("item " + std::to_string(i));
  std::vector<std::size_t> made;
  LazyItems lazy{texts.size(), [&](std::size_t i) { return std::string_view(texts[i]); },
                 [&](std::size_t i) {
                   made.push_back(i);
                   return Item::Of(std::make_shared<const std::string>(texts[i]));
                 }};
  auto list = NewLazyList(std::move(lazy), 3);
  ASSERT_TRUE(list);
  EXPECT_TRUE(made.empty());
  EXPECT_EQ(list->Len(), 1000);
  Window w = list->Items();
  ASSERT_EQ(w.items.size(), 3U);
  EXPECT_EQ(w.items[1].String(), "item 1");
  EXPECT_EQ(made, (std::vector<std::size_t>{0, 1, 2}));
  (void)list->Items();
  EXPECT_EQ(made.size(), 3U);  // each made once

  list->Search("item 999");
  w = list->Items();
  ASSERT_FALSE(w.items.empty());
  EXPECT_EQ(w.items[0].String(), "item 999");
  EXPECT_EQ(list->Index(), 999);
  EXPECT_EQ(list->Matches(w.items[0]).size(), 8U);
  EXPECT_LT(made.size(), 10U);

  list->SetWordSearch({[](std::string_view) { return std::vector<fuzzy::Hit>{{5, 500, 0}, {7, 2, 0}}; },
                       [](const fuzzy::Hit& a, const fuzzy::Hit& b) { return a.score > b.score; }});
  list->SetWords(true);
  list->Search("x");
  w = list->Items();
  ASSERT_EQ(w.items.size(), 2U);
  EXPECT_EQ(w.items[0].String(), "item 2");
  EXPECT_EQ(w.items[1].String(), "item 500");
  EXPECT_EQ(list->Index(), 2);

  EXPECT_FALSE(NewLazyList({}, 0));
  auto empty = NewLazyList({}, 5);
  ASSERT_TRUE(empty);
  EXPECT_EQ(empty->Len(), 0);
  EXPECT_TRUE(empty->Items().items.empty());
}

}  // namespace
}  // namespace prompt

namespace prompt {
namespace {

TEST(List, ListFirstOrdersOnlyTheUnsearchedList) {
  // Lazy and plain lists alike.
  const std::vector<std::string> names = {"alpha", "beta", "gamma", "delta", "alphabet"};
  auto lazy = NewLazyList({names.size(), [&](std::size_t i) { return std::string_view(names[i]); },
                           [&](std::size_t i) { return Text(names[i]); }},
                          10);
  ASSERT_TRUE(lazy.has_value());
  List lists[] = {make(texts(names), 10), std::move(*lazy)};
  for (List& list : lists) {
    const std::vector<std::string> searched = [&] {
      list.Search("alp");
      return shown(list);
    }();
    list.Search("");
    // Out of range and repeated places are left out.
    list.ListFirst(given({4, 2, 4, 99}));
    EXPECT_EQ(shown(list), (std::vector<std::string>{"alphabet", "gamma", "alpha", "beta", "delta"}));
    list.Search("alp");
    EXPECT_EQ(shown(list), searched);
    list.CancelSearch();
    EXPECT_EQ(shown(list).front(), "alphabet");
    list.ListFirst(nullptr);
    EXPECT_EQ(shown(list), names);
  }
}

// The items listed first are asked for only as far as the list shows them,
// and the items after them still come once each, in their order, wherever
// the list is entered.
TEST(List, ItemsListedFirstAreAskedForAsTheyAreShown) {
  constexpr std::size_t kItems = 1000;
  std::vector<std::string> names;
  for (std::size_t i = 0; i < kItems; ++i) names.push_back("item " + std::to_string(i));
  // Every seventh item from the end listed first, a few at a time.
  std::vector<std::size_t> ran;
  for (std::size_t i = kItems; i-- > 0;) {
    if (i % 7 == 3) ran.push_back(i);
  }
  std::vector<std::string> want;
  for (const std::size_t i : ran) want.push_back(names[i]);
  for (std::size_t i = 0; i < kItems; ++i) {
    if (i % 7 != 3) want.push_back(names[i]);
  }
  struct Entry {
    const char* name;
    std::function<void(List&)> move;
  };
  const std::vector<Entry> entries = {
      {"top", [](List&) {}},
      {"end", [](List& l) { l.SetCursor(l.Len() - 1); }},
      {"into the rest", [](List& l) { l.SetCursor(500); }},
      {"walking down", [](List& l) { for (int k = 0; k < 300; ++k) l.Next(); }},
  };
  for (const Entry& e : entries) {
    List list = make(texts(names), 5);
    std::size_t given = 0;
    std::size_t asks = 0;
    list.ListFirst([&](std::size_t atLeast) {
      ++asks;
      std::vector<std::size_t> out;
      for (std::size_t k = 0; k < atLeast && given < ran.size(); ++k) out.push_back(ran[given++]);
      return out;
    });
    (void)list.Items();
    if (std::string_view(e.name) == "top") {
      EXPECT_EQ(given, 5u) << "the first window's worth";
    }
    e.move(list);
    const Window w = list.Items();
    const auto at = static_cast<std::size_t>(list.Start());
    for (std::size_t k = 0; k < w.items.size(); ++k) {
      EXPECT_EQ(w.items[k].String(), want[at + k]) << e.name << " " << at + k;
    }
    EXPECT_LT(asks, 12u) << e.name;
    EXPECT_EQ(list.Len(), static_cast<std::int64_t>(kItems)) << e.name;
  }
  // The whole order, place by place.
  List list = make(texts(names), 5);
  list.ListFirst(given(ran));
  for (std::size_t i = 0; i < kItems; ++i) {
    list.SetCursor(static_cast<std::int64_t>(i));
    ASSERT_EQ(list.Items().items[static_cast<std::size_t>(list.Cursor() - list.Start())].String(), want[i]) << i;
  }
}

}  // namespace
}  // namespace prompt

namespace prompt {
namespace {

// The word search's hits come unordered and the list orders them as far
// as it shows them. Many pages with the same tips make ties of relevance
// broken by the tie-break (tips run before) and then by the list's order:
// scrolled one row at a time or jumped to the end, the list shows the
// order of a full sort.
TEST(List, WordSearchLazyOrderIsTheFullSortTiesIncluded) {
  search::Builder b;
  for (int page = 0; page < 200; ++page) {
    b.AddPage("tool" + std::to_string(page % 7), "Handle files.", "");
    b.AddTip("Copy files somewhere", "cp");
    b.AddTip("Copy the files and folders", "cp -r");
    b.AddTip(page % 2 ? "List files" : "List the files here", "ls");
    b.AddTip("Remove files", "rm");
  }
  const std::shared_ptr<const search::Index> index = b.Build();
  const auto count = static_cast<int>(index->Tips());
  const search::TieBreak ties = [](std::size_t tip) { return tip % 11 == 0 ? 3U : tip % 5 == 0 ? 1U : 0U; };

  for (const char* text : {"files", "copy files", "fil", "list"}) {
    std::vector<std::string> want;
    for (const fuzzy::Hit& h : search::Ranked(index->Search(text, true, ties))) {
      want.push_back("item " + std::to_string(h.index));
    }
    ASSERT_GT(want.size(), 64U) << text;  // past what the list orders at first
    const auto open = [&] {
      List list = make(Numbered(count), 7);
      list.SetWordSearch({[&](std::string_view t) { return index->Search(t, true, ties).hits; },
                          search::Before});
      list.SetWords(true);
      list.Search(text);
      return list;
    };
    List list = open();
    std::vector<std::string> got;
    list.SetCursor(0);
    for (std::int64_t i = 0; i < list.Len(); ++i, list.Next()) {
      const Window w = list.Items();
      got.emplace_back(w.items[static_cast<std::size_t>(w.cursor)].String());
    }
    EXPECT_EQ(got, want) << text;

    List jump = open();
    jump.SetCursor(jump.Len() - 1);
    const Window w = jump.Items();
    ASSERT_FALSE(w.items.empty());
    for (std::size_t i = 0; i < w.items.size(); ++i) {
      EXPECT_EQ(w.items[i].String(), want[want.size() - w.items.size() + i]) << text;
    }
  }
}

}  // namespace
}  // namespace prompt
