// The interactive list prompt: a List shown at the terminal, moved and
// searched from the keyboard, with a help screen.
//
// Run switches the console's terminal, starts a key task that reads keys
// and posts them to the loop on the calling thread, which handles each key
// (callbacks included) and redraws the screen in place through one screen
// writer. When the loop ends the prompt's lines are cleared; when it ends
// without an error the exit message is drawn in their place. Then the
// terminal is restored.
//
// Keys (codes of the key reader):
//   3, 4          Ctrl-C, Ctrl-D: quit (also while the help screen is shown)
//   26            Ctrl-Z: the console's stop key (also while the help screen
//                 is shown); after the continue the whole frame is redrawn
//   10, 13        Enter: the selection handler with the cursor item (idem)
//   2, h          left arrow and h: page DOWN (vim keys for h, j, k, l)
//   6, l          right arrow and l: page up
//   14, j / 16, k down / up
//   47            "/": toggle search mode (also in search mode; never typed)
//   63            "?" outside search mode: the help screen; any key closes it
//   8, 127        Backspace in search mode: drop the last character
//   21            Ctrl-U in search mode: empty the search text
//   any other     in search mode appended to the search text; outside it the
//                 first key binding for the key, with the cursor item
//
// The end of the prompt: a key is read only while no key is being handled,
// and the next key only after the loop has handled the last one, so once a
// quit is pending nothing more is read. When Run returns no read is still
// waiting, and the bytes taken from the terminal but not turned into keys
// stay in the console's input for its next reader. Run reads the bytes a
// previous reader left there first.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <stop_token>
#include <string>
#include <vector>

#include "base/error.h"
#include "base/uniquefd.h"
#include "prompt/list.h"
#include "term/bufferedwriter.h"
#include "term/cells.h"
#include "term/console.h"
#include "term/runereader.h"

namespace prompt {

// Settings of the list prompt, filled from VESK_ variables.
struct Options {
  std::int64_t LineSize = 5;   // items in the visible window
  bool StartInSearch = false;  // start in search mode
  bool DisableColor = false;   // draw without colour
  bool VimKeys = true;         // h, j, k, l move outside search mode
};

// Called with the cursor item when Enter is pressed.
using SelectionHandler = std::function<base::Status(const Item&)>;
// An item's lines: (item, its matched character indexes, cursor flag).
using ItemRenderer =
    std::function<std::vector<term::Line>(const Item&, std::span<const int>, bool)>;
// The lines shown under the list for the cursor item.
using InformationRenderer = std::function<std::vector<term::Line>(const Item&)>;

// A key added by the creator, shown on the help screen as Display: Desc.
struct KeyBinding {
  std::int32_t Key = 0;
  std::string Display;
  std::function<base::Status(const Item&)> Handler;
  std::string Desc;
};

// A snapshot of a prompt.
struct State {
  prompt::List* List = nullptr;
  bool SearchMode = false;
  std::string SearchStr;
  std::string SearchLabel;
  std::int64_t Cursor = 0;
  std::int64_t Scroll = 0;
  std::int64_t ListSize = 0;
};

class Prompt;

// Sets one field of a new prompt during Create.
using OptionalFunc = std::function<void(Prompt&)>;

OptionalFunc WithSelectionHandler(SelectionHandler handler);
OptionalFunc WithItemRenderer(ItemRenderer renderer);
OptionalFunc WithInformation(InformationRenderer renderer);
// The console the prompt reads keys from and draws on; it must outlive the
// prompt, and be given before the prompt draws or runs.
OptionalFunc WithConsole(term::Console& console);

class Prompt {
 public:
  // A prompt over list with the search-line label; options and list must
  // outlive it. The option callbacks are applied in order. The item
  // renderer is itemText until one is given; a selection handler and an
  // information renderer must be given before Run.
  static std::unique_ptr<Prompt> Create(std::string label, Options& options, List& list,
                                        std::vector<OptionalFunc> optionFuncs = {});

  ~Prompt();
  Prompt(const Prompt&) = delete;
  Prompt& operator=(const Prompt&) = delete;

  // Runs the prompt until a quit request (Stop, Ctrl-C, Ctrl-D) or an error
  // (a refused key sequence, a failing handler). The switch's error is
  // returned at once. Cancelling stop ends the reading of keys, not the loop. Runs
  // once.
  base::Status Run(std::stop_token stop = {});

  // Posts a quit request; one already pending makes this one a no-op.
  void Stop();

  // Appends a key binding; a key's first binding wins. Always succeeds.
  base::Status AddKeyBinding(KeyBinding binding);

  // The list, modes, search text and label, and the list's cursor, start
  // and size.
  prompt::State State() const;
  // Takes the snapshot's list, modes, text and label (without searching
  // again), then places the cursor (SetCursor) and the window (SetStart).
  void SetState(const prompt::State& state);

  // The options' LineSize.
  std::int64_t ListSize() const { return opts_.LineSize; }

  // The lines drawn in place of the prompt when it ends without an error.
  void SetExitMsg(std::vector<term::Line> lines) { exitMsg_ = std::move(lines); }

 private:
  friend class PromptTestAccess;
  friend OptionalFunc WithSelectionHandler(SelectionHandler);
  friend OptionalFunc WithItemRenderer(ItemRenderer);
  friend OptionalFunc WithInformation(InformationRenderer);
  friend OptionalFunc WithConsole(term::Console&);

  struct KeyEvent {
    std::int32_t ch = 0;
    std::optional<base::Error> err;
  };
  class KeyInput;

  Prompt(std::string label, Options& options, List& list);

  // Draws the current screen and flushes it.
  void render();
  // The key table below Enter and the quit keys.
  base::Status onKey(std::int32_t key);
  // Handles one key event under the lock; an error ends the loop.
  base::Status handleEvent(const KeyEvent& event);
  // Display -> description for the help screen.
  std::map<std::string, std::string> allControls() const;

  // Handles events until a quit request or an error; a signal on
  // windowSizeFd (taken by drainWindowSize) redraws.
  base::Status mainloop(int windowSizeFd, const std::function<bool()>& drainWindowSize);
  void spawnEvents(std::stop_token stop);
  // Posts a key event, waiting while the queue is full; false when the
  // wait was cancelled (nothing posted).
  bool postEvent(KeyEvent event, std::stop_token stop);
  // Takes a pending quit request; false when none is pending.
  bool takeQuit();

  List* list_;
  Options& opts_;
  std::vector<KeyBinding> keyBindings_;
  SelectionHandler selectionHandler_;
  ItemRenderer itemRenderer_;
  InformationRenderer informationRenderer_;
  std::vector<term::Line> exitMsg_;
  bool inputMode_ = false;
  bool helpMode_ = false;
  std::string itemsLabel_;
  std::string input_;

  term::Console* console_ = nullptr;
  std::unique_ptr<KeyInput> keyInput_;  // the key task's wait for input
  std::optional<term::RuneReader> reader_;
  std::optional<term::BufferedWriter> writer_;

  // The prompt's lock: held by the key task for each key read and by the
  // loop for each key it handles.
  std::mutex mx_;

  // The queues between the key task, Stop and the loop.
  static constexpr std::size_t kEventCapacity = 20;
  std::mutex qmu_;
  std::condition_variable_any qcv_;
  std::deque<KeyEvent> events_;  // at most kEventCapacity
  bool quit_ = false;            // the quit queue: one request at most
  bool ended_ = false;           // the loop has ended
  std::uint64_t posted_ = 0;     // key events posted ...
  std::uint64_t handled_ = 0;    // ... and handled by the loop
  base::UniqueFd loopWake_;      // eventfd: a post for the loop
};

}  // namespace prompt
