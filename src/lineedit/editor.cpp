/*
 * Applies one key at a time to a line of text, its byte cursor and its menu, all held in the
 * Editor. Feed runs FeedDeferred and then Settle. FeedDeferred looks the key up with ActionFor,
 * then moves the highlight, steps through recalled values, or accepts the highlighted suggestion
 * and passes the key to edit. A key that may change what the completer would say sets stale_, and
 * Settle turns that into one completer call through refresh. With fixed choices, narrowChoices
 * fills the menu instead.
 */
#include "lineedit/editor.h"

#include <algorithm>

#include "base/utf8.h"

namespace lineedit {

namespace {

bool isBlank(char c) { return c == ' ' || c == '\t'; }

}  // namespace

std::size_t PreviousChar(std::string_view text, std::size_t pos) {
  // Walked from the start: a byte that is not valid UTF-8 is a character
  // of its own, which a walk backwards could not tell.
  std::size_t prev = 0;
  // In "aé" (3 bytes) with pos 3, at goes 0, 1, 3 and prev ends at 1. A pos inside a character
  // gives that character's start, which erase relies on.
  for (std::size_t at = 0; at < pos && at < text.size();) {
    prev = at;
    at += base::DecodeRune(text, at).len;
  }
  return prev;
}

std::size_t NextChar(std::string_view text, std::size_t pos) {
  if (pos >= text.size()) return text.size();
  return pos + base::DecodeRune(text, pos).len;
}

Editor::Editor(Settings settings) : settings_(std::move(settings)) {
  text_ = settings_.initial;
  cursor_ = text_.size();
  // Comes after text_ is set, since the choices are filtered by it.
  if (!settings_.choices.empty()) narrowChoices();
}

std::size_t Editor::WordStart() const {
  if (!settings_.choices.empty()) return 0;
  // Held to the cursor at most, because accept subtracts the start from the cursor and an unsigned
  // result would wrap.
  if (settings_.wordStart) return std::min(settings_.wordStart(text_, cursor_), cursor_);
  // With the default separators, "ls src/ma" and the cursor at 9 find the "/" at 6, so the word
  // starts at 7. A separator under the cursor does not count.
  const std::size_t at = std::string_view(text_).substr(0, cursor_).find_last_of(settings_.separators);
  return at == std::string_view::npos ? 0 : at + 1;
}

void Editor::next() {
  const int n = static_cast<int>(suggestions_.size());
  if (n == 0) return;
  // The cycle passes through -1, no highlight: three suggestions go -1, 0, 1, 2, -1.
  selected_ = selected_ + 1 >= n ? -1 : selected_ + 1;
  scrollToSelection();
}

void Editor::previous() {
  const int n = static_cast<int>(suggestions_.size());
  if (n == 0) return;
  selected_ = selected_ == -1 ? n - 1 : selected_ - 1;
  scrollToSelection();
}

void Editor::scrollToSelection() {
  if (selected_ < 0) {
    menuTop_ = 0;
    return;
  }
  const auto sel = static_cast<std::size_t>(selected_);
  // Zero rows count as one; otherwise the top would land just past the selection.
  const std::size_t rows = settings_.menuRows == 0 ? 1 : settings_.menuRows;
  if (sel < menuTop_) menuTop_ = sel;
  // Scrolls no further than needed: with 6 rows and top 0, selecting index 6 makes the top 1.
  if (sel >= menuTop_ + rows) menuTop_ = sel - rows + 1;
}

// Needs selected_ to be a valid index. Text after the cursor stays, unless the line picks from
// choices.
void Editor::accept() {
  const std::string& s = suggestions_[static_cast<std::size_t>(selected_)].text;
  const std::size_t start = WordStart();
  // A choice is the whole line.
  text_.replace(start, settings_.choices.empty() ? cursor_ - start : text_.size(), s);
  cursor_ = start + s.size();
  selected_ = -1;
  menuTop_ = 0;
}

void Editor::narrowChoices() {
  suggestions_.clear();
  for (const std::string& c : settings_.choices) {
    if (std::string_view(c).starts_with(text_)) suggestions_.push_back({c, ""});
  }
  selected_ = suggestions_.empty() ? -1 : 0;
  menuTop_ = 0;
}

void Editor::recall(int step) {
  const int to = recallAt_ + step;
  if (to < -1 || to >= static_cast<int>(settings_.recalled.size())) return;
  // Saved when leaving the typed line, not on later steps. Changes made to a recalled value are
  // lost when another replaces it.
  if (recallAt_ < 0) typed_ = text_;
  recallAt_ = to;
  text_ = to < 0 ? typed_ : settings_.recalled[static_cast<std::size_t>(to)];
  cursor_ = text_.size();
}

void Editor::refresh() {
  stale_ = false;
  if (!settings_.choices.empty()) return;
  if (!settings_.completer) return;
  suggestions_ = settings_.completer(text_, cursor_);
  // The highlight is kept by index, so it survives a fresh list as long as that list is long
  // enough.
  if (selected_ >= static_cast<int>(suggestions_.size())) selected_ = -1;
  scrollToSelection();
}

bool Editor::takeHint() {
  if (!text_.empty() || settings_.hint.empty()) return false;
  text_ = settings_.hint;
  cursor_ = text_.size();
  return true;
}

void Editor::erase(std::size_t from, std::size_t to) {
  text_.erase(from, to - from);
  // Bytes that were not valid UTF-8 (a file name's, a value given to start
  // with) may form one character with their new neighbours: the cursor
  // goes to the start of the character it would fall inside.
  const std::size_t start = PreviousChar(text_, from);
  // Example: removing the "A" from the bytes C3 41 A9 joins the others into "é". The character
  // starting at 0 now ends at 2, past from = 1, so the cursor goes to 0.
  cursor_ = from == 0 || NextChar(text_, start) <= from ? from : start;
}

Outcome Editor::Feed(const term::Key& key) {
  const Outcome out = FeedDeferred(key);
  Settle();
  return out;
}

void Editor::Settle() {
  if (stale_) refresh();
}

Outcome Editor::FeedDeferred(const term::Key& key) {
  const EditAction act = ActionFor(key);
  // Keys without a row are ignored before anything happens.
  if (act == EditAction::None) return Outcome::Editing;
  const bool navigation = act == EditAction::NextSuggestion || act == EditAction::PreviousSuggestion ||
                          act == EditAction::MenuDown || act == EditAction::MenuUp;
  // The keys that act on the suggestions see those of the text as it is.
  if (navigation || selected_ >= 0) Settle();
  switch (act) {
    case EditAction::NextSuggestion:
      next();
      // Asked again though the text is the same: on a fresh line next() finds nothing to
      // highlight, and this is what fills the menu.
      stale_ = true;
      return Outcome::Editing;
    case EditAction::PreviousSuggestion:
      previous();
      stale_ = true;
      return Outcome::Editing;
    case EditAction::MenuDown:
    case EditAction::MenuUp:
      // Settle has already run, so a highlight beyond the end of the fresh list is gone and the
      // key recalls instead.
      if (selected_ >= 0) {
        act == EditAction::MenuDown ? next() : previous();
      } else {
        recall(act == EditAction::MenuUp ? 1 : -1);
      }
      stale_ = true;
      return Outcome::Editing;
    default:
      break;
  }
  if (!settings_.choices.empty()) {
    // Only Enter takes the highlighted choice; every other key edits the
    // text, and an edit narrows the menu afresh.
    if (act == EditAction::Enter && selected_ >= 0) accept();
    const std::string before = text_;
    const Outcome out = edit(act, key);
    // Moving the cursor leaves the text alone, and so keeps the highlight where it was.
    if (out == Outcome::Editing && text_ != before) narrowChoices();
    return out;
  }
  // Before the edit, so that the key acts on the accepted text: "/" typed with "src" highlighted
  // gives "src/".
  if (selected_ >= 0) accept();
  const Outcome out = edit(act, key);
  if (out == Outcome::Editing) stale_ = true;
  return out;
}

Outcome Editor::edit(EditAction act, const term::Key& key) {
  switch (act) {
    case EditAction::Insert: {
      std::string bytes;
      base::AppendRune(bytes, key.cp);
      text_.insert(cursor_, bytes);
      cursor_ += bytes.size();
      return Outcome::Editing;
    }
    case EditAction::DeleteBack:
      if (cursor_ > 0) erase(PreviousChar(text_, cursor_), cursor_);
      return Outcome::Editing;
    case EditAction::DeleteForward:
      if (cursor_ < text_.size()) erase(cursor_, NextChar(text_, cursor_));
      return Outcome::Editing;
    case EditAction::DeleteOrEnd:
      if (text_.empty()) return Outcome::Entered;
      return edit(EditAction::DeleteForward, key);
    case EditAction::Left:
      cursor_ = PreviousChar(text_, cursor_);
      return Outcome::Editing;
    case EditAction::Right:
      if (takeHint()) return Outcome::Editing;
      cursor_ = NextChar(text_, cursor_);
      return Outcome::Editing;
    case EditAction::Home:
      cursor_ = 0;
      return Outcome::Editing;
    case EditAction::End:
      if (takeHint()) return Outcome::Editing;
      cursor_ = text_.size();
      return Outcome::Editing;
    case EditAction::KillToEnd:
      // Nothing is left after the cursor to join with the bytes before it, so erase() is not
      // needed.
      text_.erase(cursor_);
      return Outcome::Editing;
    case EditAction::KillToStart:
      erase(0, cursor_);
      return Outcome::Editing;
    case EditAction::KillWord: {
      // Blanks next to the cursor go first, then the word: "git commit  " becomes "git ".
      // Separators such as "/" do not stop it. Going byte by byte is enough, as a space or tab
      // byte is not part of a longer UTF-8 character.
      std::size_t start = cursor_;
      while (start > 0 && isBlank(text_[start - 1])) --start;
      while (start > 0 && !isBlank(text_[start - 1])) --start;
      erase(start, cursor_);
      return Outcome::Editing;
    }
    case EditAction::ClearScreen:
      // Stays set until TakeClearRequest reads and resets it.
      clearRequest_ = true;
      return Outcome::Editing;
    case EditAction::Enter:
      return Outcome::Entered;
    case EditAction::Interrupt:
      return Outcome::Interrupted;
    // AcceptOnly ends here: FeedDeferred has done any accepting already.
    default:
      return Outcome::Editing;
  }
}

EditAction ActionFor(const term::Key& key) {
  if (key.kind == term::KeyKind::Char) return EditAction::Insert;
  for (const EditRow& row : kEditKeys) {
    if (row.key == key) return row.action;
  }
  return EditAction::None;
}

}  // namespace lineedit
