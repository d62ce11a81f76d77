// The line editor's model: one line of text with a cursor and a completion
// menu, driven one key at a time. It knows no terminal: the terminal layer
// (readline.h) feeds it decoded keys and draws what Render (frame.h) makes
// of it, and tests feed it keys and look at the text, the cursor and the
// menu after each one.
//
// Keys (the table kEditKeys below): Left/Ctrl-B and Right/Ctrl-F move by
// one character, Home/Ctrl-A and End/Ctrl-E to the ends; Backspace/Ctrl-H
// delete before the cursor, Delete/Ctrl-D under it; Ctrl-K to the end,
// Ctrl-U to the start, Ctrl-W the word before the cursor; Ctrl-L asks for a
// cleared screen; Enter (carriage return or line feed) ends the line, and so
// does Ctrl-D on an empty line; Ctrl-C interrupts. On an empty line with a
// hint, Right/Ctrl-F and End/Ctrl-E take the hint as the text. Tab and
// Shift-Tab move the highlight through the suggestions, Down and Up too
// while one is highlighted (otherwise they go through the values given
// before, Settings::recalled); any other key first accepts the highlighted
// suggestion (Escape does only that). Keys without a row (other control
// bytes, unbound sequences) change nothing.
//
// The completer is asked after every key but Enter, Ctrl-C and ignored ones,
// never before the first: so the first Tab of a line only brings the menu
// up.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "term/cells.h"
#include "term/keys.h"

namespace lineedit {

// One entry of the completion menu: the text to insert and a description.
struct Suggestion {
  std::string text;
  std::string description;
  // What the menu shows when it is not text (a name without the quoting
  // that text inserts); empty for text itself.
  std::string shown = {};

  const std::string& MenuText() const { return shown.empty() ? text : shown; }

  friend bool operator==(const Suggestion&, const Suggestion&) = default;
};

// Gives the suggestions for the line's text and the cursor's byte offset.
using Completer = std::function<std::vector<Suggestion>(std::string_view text, std::size_t cursor)>;

// SGR parameter lists the editor draws in.
struct Colors {
  term::AttrList prompt{39};
  term::AttrList input{36};
  term::AttrList preview{36};
  term::AttrList menu{97, 46};
  term::AttrList menuSelected{30, 1, 106};
  term::AttrList scrollThumb{100};  // the visible part
  term::AttrList scrollTrack{46};   // the rest
  term::AttrList hint{2};           // the hint and the glued text: faint
};

struct Settings {
  std::string prompt;  // drawn with unsafe controls as U+FFFD
  Completer completer;  // none: no menu
  Colors colors;
  // False: no colours at all; the highlighted row and the scroll bar's
  // visible part are drawn in reverse video instead.
  bool color = true;
  // Acceptance replaces the text back to the last of these bytes.
  std::string separators = " /";
  // Where acceptance replaces from, for the text and the cursor, instead of
  // the last separator (for words that may hold a quoted blank).
  std::function<std::size_t(std::string_view text, std::size_t cursor)> wordStart;
  // The text the line starts with, the cursor at its end.
  std::string initial;
  // Shown faint after the cursor while the line is empty (a value the
  // line may take: an example, a remembered answer). Right, Ctrl-F, End
  // and Ctrl-E on the empty line take it as the text, the cursor at its
  // end; typing replaces it; Enter on the empty line still gives "".
  std::string hint;
  // The text that will stand right before and after the value in the
  // command ("/" of "/{{path}}", ".txt" of "{{name}}.txt"), shown faint
  // around the typed text; not part of it.
  std::string gluedBefore;
  std::string gluedAfter;
  // What the value loses where the text holds it already (a "/" that
  // gluedBefore ends in, the extension gluedAfter starts with): then
  // gluedBefore is drawn without that end, gluedAfter without that start.
  std::string gluedBeforeOnce;
  std::string gluedAfterOnce;
  // A line that picks one of these: the menu holds those that begin with
  // the text (all of them while it is empty), shown from the start with
  // the first highlighted. Typing narrows it and keeps its first
  // highlighted; only Enter accepts, taking the highlighted one or, with
  // none, the text as typed. The completer is not asked.
  std::vector<std::string> choices;
  // Values given before, newest first: with no suggestion highlighted, Up
  // puts the next older one in the line and Down the next newer one, and
  // Down past the newest brings back what was typed.
  std::vector<std::string> recalled;
  std::size_t menuRows = 6;  // rows of the menu at most
  // Runs when Ctrl-C has ended the line on screen and the terminal is given
  // back; it may end the process. When it returns (or is empty), the read
  // fails with base::Cancelled().
  std::function<void()> onInterrupt;
  // Runs once the line has ended on screen, on every way out that drew it,
  // with the rows it keeps there above the cursor.
  std::function<void(int rows)> onEnd;
};

// What a key does to the line.
enum class EditAction {
  None,  // no row: the key changes nothing
  Insert,  // a printable character, inserted at the cursor
  Left,
  Right,
  Home,
  End,
  DeleteBack,
  DeleteForward,
  DeleteOrEnd,  // Ctrl-D: the line ends when it is empty
  KillToEnd,
  KillToStart,
  KillWord,
  ClearScreen,
  Enter,
  Interrupt,
  NextSuggestion,
  PreviousSuggestion,
  MenuDown,  // Down and Up move the highlight while there is one
  MenuUp,
  AcceptOnly,  // accepts the highlighted suggestion and nothing else
};

struct EditRow {
  term::Key key;
  EditAction action;
};

// The line editor's key table. Printable characters are inserted without a
// row; a key is in one row at most.
inline constexpr EditRow kEditKeys[] = {
    {term::NamedKey(term::KeyKind::Left), EditAction::Left},
    {term::CtrlKey('B'), EditAction::Left},
    {term::NamedKey(term::KeyKind::Right), EditAction::Right},
    {term::CtrlKey('F'), EditAction::Right},
    {term::NamedKey(term::KeyKind::Home), EditAction::Home},
    {term::CtrlKey('A'), EditAction::Home},
    {term::NamedKey(term::KeyKind::End), EditAction::End},
    {term::CtrlKey('E'), EditAction::End},
    {term::NamedKey(term::KeyKind::Backspace), EditAction::DeleteBack},
    {term::CtrlKey('H'), EditAction::DeleteBack},
    {term::NamedKey(term::KeyKind::Delete), EditAction::DeleteForward},
    {term::CtrlKey('D'), EditAction::DeleteOrEnd},
    {term::CtrlKey('K'), EditAction::KillToEnd},
    {term::CtrlKey('U'), EditAction::KillToStart},
    {term::CtrlKey('W'), EditAction::KillWord},
    {term::CtrlKey('L'), EditAction::ClearScreen},
    {term::CtrlKey('M'), EditAction::Enter},
    {term::CtrlKey('J'), EditAction::Enter},
    {term::CtrlKey('C'), EditAction::Interrupt},
    {term::CtrlKey('I'), EditAction::NextSuggestion},
    {term::NamedKey(term::KeyKind::ShiftTab), EditAction::PreviousSuggestion},
    {term::NamedKey(term::KeyKind::Down), EditAction::MenuDown},
    {term::NamedKey(term::KeyKind::Up), EditAction::MenuUp},
    {term::NamedKey(term::KeyKind::Escape), EditAction::AcceptOnly},
};

// The action of a key: Insert for a printable character, its row's action,
// or None.
EditAction ActionFor(const term::Key& key);

enum class Outcome {
  Editing,      // the line is still open
  Entered,      // Enter, or Ctrl-D on an empty line: Text() is the value
  Interrupted,  // Ctrl-C
};

class Editor {
 public:
  explicit Editor(Settings settings);

  // Handles one key; see the top of this file.
  Outcome Feed(const term::Key& key);

  // Feed without asking the completer afterwards: the question is put off
  // until a key that acts on the suggestions, or Settle. Keys that arrive
  // together (a paste) then cost one completer call, with the same outcome
  // as fed one by one.
  Outcome FeedDeferred(const term::Key& key);
  // Asks the completer if a key since the last call left that pending.
  void Settle();

  const Settings& settings() const { return settings_; }
  const std::string& Text() const { return text_; }
  // Whether the hint is shown: the line is empty and has one, and no
  // suggestion stands in its place.
  bool ShowsHint() const { return text_.empty() && !settings_.hint.empty() && selected_ < 0; }
  std::size_t Cursor() const { return cursor_; }  // a byte offset into Text()

  // The suggestions of the latest completer call (none before the first key).
  const std::vector<Suggestion>& Suggestions() const { return suggestions_; }
  // The highlighted suggestion's index, or -1.
  int Selected() const { return selected_; }
  // The index of the menu's first visible row.
  std::size_t MenuTop() const { return menuTop_; }
  // Where the word that acceptance replaces starts: after the last separator
  // before the cursor.
  std::size_t WordStart() const;

  // Whether Ctrl-L asked for a cleared screen since the last call.
  bool TakeClearRequest() { return std::exchange(clearRequest_, false); }

 private:
  void next();
  void previous();
  void scrollToSelection();
  void accept();
  void refresh();
  void recall(int step);
  void narrowChoices();
  Outcome edit(EditAction act, const term::Key& key);
  void erase(std::size_t from, std::size_t to);
  // The hint as the text, on an empty line that has one.
  bool takeHint();

  Settings settings_;
  std::string text_;
  std::size_t cursor_ = 0;
  std::vector<Suggestion> suggestions_;
  int selected_ = -1;
  std::size_t menuTop_ = 0;
  bool clearRequest_ = false;
  bool stale_ = false;  // the suggestions are not those of the text yet
  int recallAt_ = -1;   // the value of settings_.recalled in the line, or -1
  std::string typed_;   // the text before the first Up
};

// Byte offset of the character before / after pos in text (a byte that is
// not valid UTF-8 counts as one character).
std::size_t PreviousChar(std::string_view text, std::size_t pos);
std::size_t NextChar(std::string_view text, std::size_t pos);

}  // namespace lineedit
