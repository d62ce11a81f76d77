// The interactive list prompt: a List shown at the terminal, moved and
// searched from the keyboard, with a help screen.
//
// Run switches the console's terminal and runs the list as a screen of the
// console's loop (term/console.h): each key goes to the controller
// (controller.h: the key table, the screens), and the keys that arrived
// together get one frame, drawn in place through one screen writer, so a
// batch of typed keys costs one search. A window-size change or a continue
// after a stop draws the frame at once. When the loop ends the prompt's
// lines are cleared; when it ends without an error the exit message is
// drawn in their place. Then the terminal is restored.
//
// The end of the prompt: a key that quits ends the loop at once, and the
// keys that arrived with it stay in the console's buffer for its next
// reader, but for a paste, and but for a Ctrl-C or Ctrl-D among them: those
// are a second quit of the list. Bracketed paste is on while the list is
// shown, so that a paste is text (controller.h says what it does).
//
// Ctrl-Z is the console's stop key (term::Console::StopKey): the job stops
// with the terminal given back, and after the continue the whole frame is
// drawn anew where the cursor stands.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "base/error.h"
#include "base/uniquefd.h"
#include "prompt/controller.h"
#include "prompt/list.h"
#include "term/console.h"
#include "term/framewriter.h"

namespace prompt {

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
  // renderer is ItemText until one is given; a selection handler and an
  // information renderer must be given before Run.
  static std::unique_ptr<Prompt> Create(std::string label, Options& options, List& list,
                                        std::vector<OptionalFunc> optionFuncs = {});

  ~Prompt();
  Prompt(const Prompt&) = delete;
  Prompt& operator=(const Prompt&) = delete;

  // Runs the prompt until a quit request (Stop, Ctrl-C, Ctrl-D) or an error
  // (a failing read or handler). The switch's error is returned at once.
  // Cancelling stop ends the reading of keys, not the loop. Runs once.
  base::Status Run(std::stop_token stop = {});

  // Posts a quit request, from any thread; one already pending makes this
  // one a no-op.
  void Stop();

  // Appends a key binding; a key's first binding wins. Always succeeds.
  base::Status AddKeyBinding(KeyBinding binding);

  // The list, modes, search text and label, and the list's cursor, start
  // and size.
  prompt::State State() { return ctl_.State(); }

  // The lines drawn in place of the prompt when it ends without an error.
  void SetExitMsg(std::vector<term::Line> lines) { exitMsg_ = std::move(lines); }

  // Bytes written again above the list when it is drawn anew after the
  // terminal was stopped and continued (what stood above it, the shell may
  // have written over); none by default.
  void SetHeader(std::string bytes) { header_ = std::move(bytes); }

  // After Run: the rows the prompt left on screen above the cursor (those
  // of the exit message; none after an error).
  std::int64_t RowsLeft() const { return writer_->Height(); }

 private:
  friend OptionalFunc WithSelectionHandler(SelectionHandler);
  friend OptionalFunc WithItemRenderer(ItemRenderer);
  friend OptionalFunc WithInformation(InformationRenderer);
  friend OptionalFunc WithConsole(term::Console&);

  Prompt(std::string label, Options& options, List& list);

  // Draws the controller's screen, fitted to the window, and flushes it.
  void render();
  // Writes lines as one frame, each cut to the columns.
  void drawLines(std::vector<term::Line>& lines, int columns);

  Options& opts_;
  Controller ctl_;
  std::vector<term::Line> exitMsg_;
  std::string header_;
  term::Console* console_ = nullptr;
  std::optional<term::FrameWriter> writer_;
  // Stop and the cancelled token, from any thread: flags, and the eventfd
  // that wakes the loop to look at them.
  std::atomic<bool> quit_{false};
  std::atomic<bool> stopReading_{false};
  base::UniqueFd wake_;
};

}  // namespace prompt
