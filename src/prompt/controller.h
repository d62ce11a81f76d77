// The list prompt's controller: what a key does and what the screen shows,
// with no terminal and no threads.
//
// It holds the mode (search mode, the help screen), the search text as
// typed, the label, the callbacks and the list. Key() applies one key from
// the key table and tells the loop what comes next; Screen() returns the
// current screen as lines, cut to fit a window of a given height. The loop
// (prompt.h) reads the keys, writes the lines and owns the terminal.
//
// The key table: rows of {mode, key, action}, tried in order; the first
// row whose mode holds and whose key is the key (or any key) acts.
//   any      Ctrl-C, Ctrl-D   quit (also while the help screen is shown)
//   any      Ctrl-Z  stop (the console's stop key), nothing else
//   any      Enter, Ctrl-J    choose: the selection handler with the cursor item
//   help     any     close the help screen, nothing else
//   any      Left, Ctrl-B     a page DOWN
//   any      Right, Ctrl-F    a page up
//   any      Down, Ctrl-N     next
//   any      Up, Ctrl-P       previous
//   any      "/"     toggle search mode (never typed)
//   any      Ctrl-T  switch between fuzzy and word search (the search
//                    text stays and is searched again)
//   search   Backspace, Ctrl-H  drop the last character of the search text
//   search   Ctrl-U  empty the search text
//   search   any     append a printable character to the search text;
//                    every other key (Home, Escape, a control) does nothing
//   list     "?"     show the help screen
//   vim      k j h l previous, next, page down, page up (outside search
//                    mode, while Options::vimKeys is on)
//   list     a binding's key   the binding's handler (AddKeyBinding adds
//                    one row per binding, in order, so a key's first
//                    binding wins)
// A key no row takes does nothing but redraw.
//
// Typing searches lazily: a run of keys that only edit the search text
// searches once, when the list is next looked at (a moving key, a handler,
// State(), Screen()), so keys that arrive together cost one search and
// show exactly what the same keys one by one show.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <span>
#include <string>
#include <vector>

#include "base/error.h"
#include "prompt/list.h"
#include "term/cells.h"
#include "term/keys.h"

namespace prompt {

// Settings of the list prompt, filled from VESK_ variables.
struct Options {
  std::int64_t lineSize = 5;   // items in the visible window
  bool startInSearch = false;  // start in search mode
  bool disableColor = false;   // draw without colour
  bool vimKeys = true;         // h, j, k, l move outside search mode
  bool words = false;          // start in word search (VESK_SEARCH=words)
};

// Called with the cursor item when Enter is pressed.
using SelectionHandler = std::function<base::Status(const Item&)>;
// An item's lines: (item, its matched character indexes, cursor flag).
using ItemRenderer =
    std::function<std::vector<term::Line>(const Item&, std::span<const int>, bool)>;
// The lines shown under the list for the cursor item.
using InformationRenderer = std::function<std::vector<term::Line>(const Item&)>;

// A key added by the creator, shown on the help screen as display: desc.
struct KeyBinding {
  term::Key key;
  std::string display;
  std::function<base::Status(const Item&)> handler;
  std::string desc;
};

// A snapshot of a prompt.
struct State {
  prompt::List* list = nullptr;
  bool searchMode = false;
  std::string searchStr;
  std::string searchLabel;
  std::int64_t cursor = 0;
  std::int64_t scroll = 0;
  std::int64_t listSize = 0;
};

// When a row of the key table applies.
enum class KeyMode {
  Any,     // always
  Help,    // the help screen is shown
  Search,  // search mode
  List,    // outside search mode
  Vim,     // outside search mode, with Options::vimKeys on
};

enum class Action {
  Quit,
  Stop,
  Choose,
  CloseHelp,
  PageDown,
  PageUp,
  Next,
  Prev,
  ToggleSearch,
  ToggleWords,
  DeleteChar,
  ClearSearch,
  TypeChar,
  ShowHelp,
  Binding,  // the key binding KeyRow::binding
};

struct KeyRow {
  KeyMode mode = KeyMode::Any;
  term::Key key;
  bool anyKey = false;  // the row takes every key, whatever `key` is
  Action action = Action::Quit;
  std::size_t binding = 0;  // for Action::Binding: its index in the bindings
};

// What the loop does after a key.
enum class Reply {
  Redraw,  // draw Screen()
  Quit,    // post a quit request; no redraw
  Stop,    // the console's stop key; the continue redraws
};

class Controller {
 public:
  // A controller over list with the search-line label; options and list
  // must outlive it. The item renderer is ItemText until one is set.
  Controller(std::string label, Options& options, List& list);

  void SetSelectionHandler(SelectionHandler handler) { selectionHandler_ = std::move(handler); }
  void SetItemRenderer(ItemRenderer renderer) { itemRenderer_ = std::move(renderer); }
  void SetInformation(InformationRenderer renderer) { informationRenderer_ = std::move(renderer); }

  // Appends a binding and its row at the end of the key table.
  void AddKeyBinding(KeyBinding binding);

  // Turns search mode on (the start of a prompt with startInSearch).
  void EnterSearch() { searchMode_ = true; }

  // Applies the first row of the key table for key. An error is the
  // selection handler's or a binding handler's, and means no redraw.
  //
  // A pasted key is text, not a command: in search mode a printable
  // character is appended ("/" included, other keys dropped); outside search
  // mode, or with the help screen shown, a paste does nothing.
  base::Result<Reply> Key(const term::Key& key, bool pasted = false);

  // The current screen, top to bottom. With rows > 0 (the window's height)
  // the list screen is kept to rows - 1 lines, the last row staying free
  // for the cursor below the block: the list's window is cut to as many
  // items as fit, never fewer than one and never more than lineSize, so
  // that the search line, the cursor's item and the information lines stay
  // on screen. rows <= 0: not known, nothing is cut.
  std::vector<term::Line> Screen(int rows = 0);

  bool Help() const { return helpMode_; }
  bool SearchMode() const { return searchMode_; }

  // The list, modes, search text and label, and the list's cursor, start
  // and size.
  prompt::State State();

  // Display -> description, for the help screen.
  std::map<std::string, std::string> AllControls() const;

  // The rows of the key table, built-in ones first.
  std::span<const KeyRow> Table() const { return table_; }

 private:
  bool holds(KeyMode mode) const;
  const KeyRow* rowFor(const term::Key& key) const;
  // Runs the search that typing has left pending.
  void settle();
  std::vector<term::Line> listScreen();
  // The list's window size that keeps the list screen within `lines`,
  // the current size being too large; at least 1.
  std::int64_t fittingSize(std::int64_t lines);

  List* list_;
  Options& opts_;
  std::vector<KeyRow> table_;
  std::vector<KeyBinding> bindings_;
  SelectionHandler selectionHandler_;
  ItemRenderer itemRenderer_;
  InformationRenderer informationRenderer_;
  bool searchMode_ = false;
  bool helpMode_ = false;
  bool searchPending_ = false;  // the search text changed since the last Search
  std::int64_t fullSize_;       // the list's window size as made: the most shown
  std::string label_;
  std::string input_;  // the search text as typed (not trimmed)
};

}  // namespace prompt
