// The list model behind the list prompt: an ordered collection of opaque
// items with a cursor, a window of `size` visible items and fuzzy search.
// It knows nothing of the terminal; the prompt moves and draws it.
//
// Items are type-erased: an Item shares ownership of its object and knows
// the object's display text. Items compare by identity (the same object),
// so the item the prompt hands back is the very object put in, and
// Item::As<T>() recovers it with its type. The list never copies objects.
//
// The operations keep 0 <= start <= cursor, cursor < len(scope) whenever
// the scope is not empty (both are 0 when it is), and, except after
// SetStart, cursor < start + size. None takes a lock: the prompt calls them
// all from one task.
#pragma once

#include <concepts>
#include <functional>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <vector>

#include "base/error.h"
#include "fuzzy/fuzzy.h"

namespace prompt {

// An opaque list item: shared ownership of an object plus its display text.
class Item {
 public:
  // No object; equal only to other empty items.
  Item() = default;

  // An item of object, whose display text is *object for a std::string and
  // object->String() otherwise. String() must return a reference to text
  // held by the object; it is read once and must not change afterwards.
  template <class T>
  static Item Of(std::shared_ptr<const T> object) {
    Item item;
    if constexpr (std::is_same_v<T, std::string>) {
      item.text_ = *object;
    } else {
      static_assert(std::is_lvalue_reference_v<decltype(object->String())>,
                    "String() must return a reference to text held by the object");
      item.text_ = object->String();
    }
    item.type_ = &typeTag<T>;
    item.object_ = std::move(object);
    return item;
  }

  // The display text: what the list searches and the default renderer shows.
  std::string_view String() const { return text_; }

  // The object, when it is a T; empty otherwise.
  template <class T>
  std::shared_ptr<const T> As() const {
    if (type_ != &typeTag<T>) return nullptr;
    return std::static_pointer_cast<const T>(object_);
  }

  // The object's address: what equality and hashing look at.
  const void* Identity() const { return object_.get(); }

  explicit operator bool() const { return object_ != nullptr; }
  friend bool operator==(const Item& a, const Item& b) { return a.Identity() == b.Identity(); }

 private:
  template <class T>
  static inline const char typeTag = 0;

  std::shared_ptr<const void> object_;
  const char* type_ = nullptr;
  std::string_view text_;
};

struct ItemHash {
  std::size_t operator()(const Item& item) const {
    return std::hash<const void*>{}(item.Identity());
  }
};

// The visible window: its items in order and the cursor's place among them
// (-1 when the cursor is not in the window or there is no item).
struct Window {
  std::vector<Item> items;
  int cursor = -1;
};

class List;

// A word search over a list's items: the hits for a text as typed (Hit::index
// an item's index, Hit::slot unused), in any order, and the order to show
// them in.
struct WordSearch {
  std::function<std::vector<fuzzy::Hit>(std::string_view text)> find;
  bool (*before)(const fuzzy::Hit&, const fuzzy::Hit&) = nullptr;
};

// Makes a list of items (kept in order) with a window of `size` items.
// Fails with "list size %d must be greater than 0" when size < 1.
base::Result<List> NewList(std::vector<Item> items, std::int64_t size);

// Items made only when they are first shown, so that a list of many is
// ready at once: `count` items, item i's display text text(i), and the item
// itself make(i), called once for each i (distinct i give distinct items).
struct LazyItems {
  std::size_t count = 0;
  std::function<std::string_view(std::size_t)> text;
  std::function<Item(std::size_t)> make;
};

// The indexes of items to list first, found as they are needed: next(n)
// gives the next ones after those it gave before, at least n of them while
// there are more, and fewer (or none) once it has given them all.
using FirstItems = std::function<std::vector<std::size_t>(std::size_t atLeast)>;

// The same as NewList over lazy items.
base::Result<List> NewLazyList(LazyItems items, std::int64_t size);

class List {
 public:
  // Narrows the list to the items whose display text matches text, with
  // leading and trailing spaces removed, in the matcher's order; an empty
  // text restores all items. Always searches all items, and puts the cursor
  // and the window at the top.
  void Search(std::string_view text);

  // Restores all items and puts the cursor and the window at the top; the
  // last search text stays.
  void CancelSearch();

  // Lists first, whenever no search narrows the list, the items whose
  // indexes `next` gives, in that order; the others follow in their order.
  // They are asked for only as far as the list shows them (see
  // FirstItems). Searches see the items in their own order, as ever.
  // Indexes out of range, and repeats, are left out. A null next lists
  // the items in their own order.
  void ListFirst(FirstItems next);

  // Gives the list a word search (Search then uses it while Words() is
  // on). Without one, SetWords changes nothing.
  void SetWordSearch(WordSearch search) { wordSearch_ = std::move(search); }
  // Turns word search on or off; the next Search uses it.
  void SetWords(bool on) { words_ = on && wordSearch_.find != nullptr; }
  bool Words() const { return words_; }
  bool HasWordSearch() const { return wordSearch_.find != nullptr; }

  // Cursor and window movement.
  void Next();
  void Prev();
  void PageDown();  // a window forward, never past the last full window
  void PageUp();    // a window back; the cursor lands on its first row

  // Places the cursor at i, clamped to the scope, and the window around it.
  void SetCursor(std::int64_t i);
  // Places the window's first item at i, clamped to 0 .. cursor; the cursor
  // stays, so it may end up below the window.
  void SetStart(std::int64_t i);

  // Makes the window `size` items tall (at least 1), as when the screen
  // has room for fewer items than the list was made with or for them
  // again. A smaller window moves down as far as keeps the cursor in it; a
  // larger one keeps its start, but moves up to show as many items as it
  // can at the end of the scope. The same size changes nothing.
  void SetSize(std::int64_t size);

  std::int64_t Start() const { return start_; }
  std::int64_t Cursor() const { return cursor_; }
  std::int64_t Size() const { return size_; }
  // The number of items listed (all, or the matches of the last search).
  std::int64_t Len() const { return scopeLen(); }
  // The last search text, trimmed.
  const std::string& Find() const { return find_; }

  bool CanPageUp() const { return start_ > 0; }
  bool CanPageDown() const { return size_ < scopeLen() - start_; }

  // Where the cursor's item first stands among all items; 0 without items.
  std::int64_t Index();

  // The visible window.
  Window Items();

  // The character indexes (ascending) of item's matched characters in the
  // last non-empty search; empty when it was not matched or the whole list
  // is shown.
  std::vector<int> Matches(const Item& item) const;

 private:
  friend base::Result<List> NewList(std::vector<Item> items, std::int64_t size);
  friend base::Result<List> NewLazyList(LazyItems items, std::int64_t size);
  List(std::vector<Item> items, LazyItems lazy, std::int64_t size);

  // The matcher's view of the items: their display texts.
  class ItemTexts : public fuzzy::Source {
   public:
    explicit ItemTexts(const List& list) : list_(list) {}
    std::size_t Len() const override { return list_.count_; }
    std::string_view String(std::size_t i) const override { return list_.textAt(i); }

   private:
    const List& list_;
  };

  // Item i and its display text, made first when the items are lazy.
  const Item& itemAt(std::size_t i);
  std::string_view textAt(std::size_t i) const {
    return lazy_.make ? lazy_.text(i) : items_[i].String();
  }
  // The first index of an item equal to item i (lazy items are all
  // distinct).
  std::size_t firstOf(std::size_t i) const { return lazy_.make ? i : firstOf_[i]; }

  std::int64_t scopeLen() const;
  // scope[i]; orders the matches as far as i.
  const Item& scopeAt(std::int64_t i);
  void clearMatches();

  // Builds firstIndex_, firstOf_ and slotOfIndex_ on first need (the first
  // search or Index), so that a list is ready to show at once.
  void indexIdentities();

  std::vector<Item> items_;
  // Lazy items instead, and those made so far.
  LazyItems lazy_;
  std::unordered_map<std::size_t, Item> made_;
  std::size_t count_ = 0;
  bool indexed_ = false;
  std::unordered_map<const void*, std::size_t> firstIndex_;  // identity -> first place in items_
  std::vector<std::size_t> firstOf_;  // items_ index -> first index of an equal item

  // The item at place i of the unsearched scope.
  std::size_t unsearchedAt(std::size_t i);
  // Asks for the items listed first until there are `need` of them or
  // all are given.
  void takeFirst(std::size_t need);

  // The items listed first while nothing is searched (ListFirst): those
  // given so far, which of the items they are, and what gives the rest
  // (null once all are given; then firstSorted_ holds them in item order).
  std::vector<std::size_t> first_;
  std::vector<bool> firstTaken_;
  FirstItems firstNext_;
  std::vector<std::size_t> firstSorted_;

  // The scope: all items, or the hits of the last search. The hits are put
  // in the matcher's order lazily: order_[0 .. ordered_) is final, the rest
  // is not yet sorted.
  bool searched_ = false;
  std::vector<fuzzy::Hit> order_;
  std::size_t ordered_ = 0;

  // The last search's hits in item order and their pattern, kept for the
  // next search that extends the pattern.
  fuzzy::Hits hits_;
  fuzzy::Pattern pattern_{""};
  std::vector<std::int64_t> slotOfIndex_;  // first index of an item -> hit slot or -1

  // The word search, whether it is on, and whether the scope holds its
  // hits (then ordered by its order and without matched characters).
  WordSearch wordSearch_;
  bool words_ = false;
  bool wordHits_ = false;

  std::int64_t cursor_ = 0;
  std::int64_t size_ = 1;
  std::int64_t start_ = 0;
  std::string find_;
};

}  // namespace prompt
