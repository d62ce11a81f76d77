#include "prompt/controller.h"

#include <algorithm>
#include <array>
#include <utility>

#include "base/utf8.h"
#include "color/color.h"
#include "prompt/screens.h"

namespace prompt {

namespace {

constexpr term::Attribute kRed = color::kRed;

using term::CharKey;
using term::CtrlKey;
using term::KeyKind;
using term::NamedKey;

constexpr KeyRow row(KeyMode mode, term::Key key, Action action) { return {mode, key, false, action}; }
constexpr KeyRow anyKey(KeyMode mode, Action action) { return {mode, {}, true, action}; }

constexpr std::array kBuiltIn = {
    row(KeyMode::Any, CtrlKey('C'), Action::Quit),
    row(KeyMode::Any, CtrlKey('D'), Action::Quit),
    row(KeyMode::Any, CtrlKey('Z'), Action::Stop),
    row(KeyMode::Any, CtrlKey('M'), Action::Choose),
    row(KeyMode::Any, CtrlKey('J'), Action::Choose),
    anyKey(KeyMode::Help, Action::CloseHelp),
    row(KeyMode::Any, NamedKey(KeyKind::Left), Action::PageDown),  // left: a page DOWN
    row(KeyMode::Any, CtrlKey('B'), Action::PageDown),
    row(KeyMode::Any, NamedKey(KeyKind::Right), Action::PageUp),   // right: a page up
    row(KeyMode::Any, CtrlKey('F'), Action::PageUp),
    row(KeyMode::Any, NamedKey(KeyKind::Down), Action::Next),
    row(KeyMode::Any, CtrlKey('N'), Action::Next),
    row(KeyMode::Any, NamedKey(KeyKind::Up), Action::Prev),
    row(KeyMode::Any, CtrlKey('P'), Action::Prev),
    row(KeyMode::Any, CharKey('/'), Action::ToggleSearch),
    row(KeyMode::Any, CtrlKey('T'), Action::ToggleWords),
    row(KeyMode::Search, CtrlKey('H'), Action::DeleteChar),
    row(KeyMode::Search, NamedKey(KeyKind::Backspace), Action::DeleteChar),
    row(KeyMode::Search, CtrlKey('U'), Action::ClearSearch),
    anyKey(KeyMode::Search, Action::TypeChar),
    row(KeyMode::List, CharKey('?'), Action::ShowHelp),
    row(KeyMode::Vim, CharKey('k'), Action::Prev),
    row(KeyMode::Vim, CharKey('j'), Action::Next),
    row(KeyMode::Vim, CharKey('h'), Action::PageDown),
    row(KeyMode::Vim, CharKey('l'), Action::PageUp),
};

// Drops the last whole character of a UTF-8 text.
void dropLastChar(std::string& s) {
  if (s.empty()) return;
  // Steps back over continuation bytes (10xxxxxx) to the lead byte. For "aé", bytes 61 C3 A9, end
  // goes from 2 to 1 and the erase leaves "a".
  std::size_t end = s.size() - 1;
  while (end > 0 && (static_cast<unsigned char>(s[end]) & 0xC0) == 0x80) --end;
  s.erase(end);
}

}  // namespace

Controller::Controller(std::string label, Options& options, List& list)
    : list_(&list),
      opts_(options),
      table_(kBuiltIn.begin(), kBuiltIn.end()),
      itemRenderer_(ItemText),
      fullSize_(list.Size()),
      label_(std::move(label)) {}

void Controller::AddKeyBinding(KeyBinding binding) {
  table_.push_back({KeyMode::List, binding.key, false, Action::Binding, bindings_.size()});
  bindings_.push_back(std::move(binding));
}

bool Controller::holds(KeyMode mode) const {
  switch (mode) {
    case KeyMode::Any: return true;
    case KeyMode::Help: return helpMode_;
    case KeyMode::Search: return searchMode_;
    case KeyMode::List: return !searchMode_;
    case KeyMode::Vim: return !searchMode_ && opts_.vimKeys;
  }
  return false;
}

const KeyRow* Controller::rowFor(const term::Key& key) const {
  for (const KeyRow& row : table_) {
    if ((row.anyKey || row.key == key) && holds(row.mode)) return &row;
  }
  return nullptr;
}

void Controller::settle() {
  if (!searchPending_) return;
  searchPending_ = false;
  list_->Search(input_);
}

base::Result<Reply> Controller::Key(const term::Key& key, bool pasted) {
  if (pasted) {
    if (helpMode_ || !searchMode_) return Reply::Redraw;
    if (key.kind != KeyKind::Char) return Reply::Redraw;
    base::AppendRune(input_, key.cp);
    searchPending_ = true;
    return Reply::Redraw;
  }
  const KeyRow* row = rowFor(key);
  if (row == nullptr) return Reply::Redraw;
  switch (row->action) {
    case Action::Quit: return Reply::Quit;
    case Action::Stop: return Reply::Stop;
    case Action::CloseHelp: helpMode_ = false; return Reply::Redraw;
    case Action::ShowHelp: helpMode_ = true; return Reply::Redraw;
    case Action::ToggleSearch: searchMode_ = !searchMode_; return Reply::Redraw;
    case Action::ToggleWords: list_->SetWords(!list_->Words()); break;
    case Action::DeleteChar: dropLastChar(input_); break;
    case Action::ClearSearch: input_.clear(); break;
    case Action::TypeChar:
      // Only text is typed: a control key, Home, Escape and the like do
      // nothing here.
      if (key.kind != KeyKind::Char) return Reply::Redraw;
      base::AppendRune(input_, key.cp);
      break;
    default: {
      settle();
      switch (row->action) {
        case Action::PageDown: list_->PageDown(); break;
        case Action::PageUp: list_->PageUp(); break;
        case Action::Next: list_->Next(); break;
        case Action::Prev: list_->Prev(); break;
        case Action::Choose:
        case Action::Binding: {
          const Window window = list_->Items();
          if (window.cursor == -1) break;
          const Item& item = window.items[static_cast<std::size_t>(window.cursor)];
          const auto& handler = row->action == Action::Choose ? selectionHandler_
                                                              : bindings_[row->binding].handler;
          if (!handler) break;
          if (auto st = handler(item); !st) return base::Fail(st.error());
          break;
        }
        default: break;
      }
      return Reply::Redraw;
    }
  }
  // The search text changed: searched when the list is next looked at.
  searchPending_ = true;
  return Reply::Redraw;
}

std::vector<term::Line> Controller::Screen(int rows) {
  settle();
  if (helpMode_) return GenHelp(AllControls());
  // As many items as the list was made with, unless they do not fit.
  list_->SetSize(fullSize_);
  std::vector<term::Line> lines = listScreen();
  // The block's last line ends with a line feed: the cursor takes the row
  // below it.
  const std::int64_t room = std::int64_t{rows} - 1;
  if (rows <= 0 || static_cast<std::int64_t>(lines.size()) <= room) return lines;
  list_->SetSize(fittingSize(room));
  return listScreen();
}

std::vector<term::Line> Controller::listScreen() {
  std::vector<term::Line> lines;
  const Window window = list_->Items();
  lines.push_back(RenderSearch(label_, searchMode_, input_, list_->Words()));
  for (std::size_t i = 0; i < window.items.size(); ++i) {
    const Item& item = window.items[i];
    const std::vector<int> matches = list_->Matches(item);
    const bool current = static_cast<int>(i) == window.cursor;
    for (term::Line& line : itemRenderer_(item, matches, current)) lines.push_back(std::move(line));
  }
  lines.emplace_back();
  if (window.cursor == -1) {
    lines.push_back(term::Cprint("Not found.", kRed));
  } else if (informationRenderer_) {
    for (term::Line& line : informationRenderer_(window.items[static_cast<std::size_t>(window.cursor)])) {
      lines.push_back(std::move(line));
    }
  }
  return lines;
}

std::int64_t Controller::fittingSize(std::int64_t lines) {
  // The screen's lines grow with the window size, and the window for a
  // size is taken from the same start each time, so the largest size that
  // fits is found by halving. The current size does not fit.
  const std::int64_t start = list_->Start();
  const std::int64_t current = list_->Size();
  // Each probe lays out the whole list screen, so the renderers run several times for one Screen()
  // call and should have no side effects.
  auto fits = [&](std::int64_t size) {
    list_->SetStart(start);
    list_->SetSize(size);
    return static_cast<std::int64_t>(listScreen().size()) <= lines;
  };
  // Size 1 is never tested, and is the answer even if it does not fit. With one-line items, no
  // information and a current size of 5, a screen has size + 2 lines; for a limit of 5, size 3
  // fits, 4 does not, and 3 is returned.
  std::int64_t best = 1;
  std::int64_t lo = 2, hi = current - 1;  // fits(current) is false; 1 is the least
  while (lo <= hi) {
    const std::int64_t mid = lo + (hi - lo) / 2;
    if (fits(mid)) {
      best = mid;
      lo = mid + 1;
    } else {
      hi = mid - 1;
    }
  }
  // Back as it was: the caller applies the size found.
  list_->SetSize(current);
  list_->SetStart(start);
  return best;
}

prompt::State Controller::State() {
  settle();
  prompt::State s;
  s.list = list_;
  s.searchMode = searchMode_;
  s.searchStr = input_;
  s.searchLabel = label_;
  s.cursor = list_->Cursor();
  s.scroll = list_->Start();
  s.listSize = list_->Size();
  return s;
}

std::map<std::string, std::string> Controller::AllControls() const {
  std::map<std::string, std::string> controls;
  controls["← ↓ ↑ → (h,j,k,l)"] = "navigation";
  controls["/"] = "toggle search";
  if (list_->HasWordSearch()) controls["ctrl-t"] = "switch fuzzy and word search";
  for (const KeyBinding& b : bindings_) controls[b.display] = b.desc;
  return controls;
}

}  // namespace prompt
