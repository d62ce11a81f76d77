// The interactive list prompt: a List shown at the terminal, moved and
// searched from the keyboard, with a help screen.
//
// Run switches the console's terminal, starts a key task that reads keys
// and posts them to the loop on the calling thread (eventloop.h), which
// hands each batch of keys that arrived together to the controller
// (controller.h: the key table, the screens) and redraws the screen in
// place through one screen writer, once per batch. When the loop ends the
// prompt's lines are cleared; when it ends without an error the exit
// message is drawn in their place. Then the terminal is restored.
//
// The end of the prompt: keys are read only while none is being handled,
// and a batch's keys after one that quits are not used, so once a quit is
// pending nothing more is taken. When Run returns no read is still
// waiting, and the bytes taken from the terminal but not used are back in
// the console's input for its next reader (those of a paste excepted). Run
// reads the bytes a previous reader left there first.
//
// Ctrl-Z is the console's stop key (term::Console::StopKey): the job stops
// with the terminal given back, and after the continue the whole frame is
// drawn anew where the cursor stands.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "base/error.h"
#include "prompt/controller.h"
#include "prompt/list.h"
#include "term/bufferedwriter.h"
#include "term/console.h"

namespace prompt {

class Prompt;
class EventLoop;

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
  // Takes the snapshot's list, modes, text and label (without searching
  // again), then places the cursor (SetCursor) and the window (SetStart).
  void SetState(const prompt::State& state) { ctl_.SetState(state); }

  // The options' LineSize.
  std::int64_t ListSize() const { return opts_.LineSize; }

  // The lines drawn in place of the prompt when it ends without an error.
  void SetExitMsg(std::vector<term::Line> lines) { exitMsg_ = std::move(lines); }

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

  Options& opts_;
  Controller ctl_;
  std::vector<term::Line> exitMsg_;
  term::Console* console_ = nullptr;
  std::optional<term::BufferedWriter> writer_;
  std::unique_ptr<EventLoop> loop_;  // the key task, the queues, the loop
};

}  // namespace prompt
