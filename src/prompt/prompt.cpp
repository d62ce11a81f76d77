#include "prompt/prompt.h"

#include <signal.h>

#include <cerrno>
#include <system_error>
#include <thread>
#include <utility>

#include "base/signals.h"
#include "prompt/eventloop.h"
#include "prompt/renderer.h"
#include "term/escapes.h"
#include "term/window.h"

namespace prompt {

namespace {

// The terminal's columns and rows, or 0 when fd is not a terminal.
term::WindowSize windowSize(int fd) { return term::ReadWindowSize(fd).value_or(term::WindowSize{}); }

}  // namespace

OptionalFunc WithSelectionHandler(SelectionHandler handler) {
  return [h = std::move(handler)](Prompt& p) { p.ctl_.SetSelectionHandler(h); };
}

OptionalFunc WithItemRenderer(ItemRenderer renderer) {
  return [r = std::move(renderer)](Prompt& p) { p.ctl_.SetItemRenderer(r); };
}

OptionalFunc WithInformation(InformationRenderer renderer) {
  return [r = std::move(renderer)](Prompt& p) { p.ctl_.SetInformation(r); };
}

OptionalFunc WithConsole(term::Console& console) {
  return [&console](Prompt& p) {
    p.console_ = &console;
    p.writer_.emplace(console.Out());
  };
}

Prompt::Prompt(std::string label, Options& options, List& list)
    : opts_(options),
      ctl_(std::move(label), options, list),
      loop_(std::make_unique<EventLoop>()) {}

Prompt::~Prompt() = default;

std::unique_ptr<Prompt> Prompt::Create(std::string label, Options& options, List& list,
                                       std::vector<OptionalFunc> optionFuncs) {
  std::unique_ptr<Prompt> p(new Prompt(std::move(label), options, list));
  for (const OptionalFunc& f : optionFuncs) {
    if (f) f(*p);
  }
  return p;
}

base::Status Prompt::AddKeyBinding(KeyBinding binding) {
  ctl_.AddKeyBinding(std::move(binding));
  return {};
}

void Prompt::Stop() { loop_->Stop(); }

void Prompt::render() {
  // Read before every frame, since a key may be handled before the signal
  // of a resize that came first: a narrower window has rewrapped the rows
  // drawn wider than it, and the writer needs that before it draws.
  // After a stop the shell has written below the old frame: a new one.
  if (console_->TakeContinued()) {
    writer_->Forget();
    // The stop turned bracketed paste off with the rest of the terminal.
    (void)term::WriteAll(console_->Out(), term::kPasteOn);
  }
  const term::WindowSize ws = windowSize(console_->Out().Fd());
  writer_->SetWidth(ws.columns);
  writer_->SetColour(console_->CellColour());
  // A window made shorter than the block: the block's top has gone off
  // screen, so it is redrawn from as high as the cursor reaches, erasing
  // the rows on the way.
  if (ws.rows > 0 && writer_->Height() >= ws.rows) writer_->Reset();
  for (term::Line& line : ctl_.Screen(ws.rows)) {
    fitLine(line, ws.columns);
    (void)writer_->WriteCells(line);
  }
  (void)writer_->Flush();
  term::Console::SetBlockRows(static_cast<int>(writer_->Height()));
}

base::Status Prompt::Run(std::stop_token stop) {
  // Without its wake-up descriptors the loop could not be woken, nor the
  // key task ended.
  if (!loop_->ok()) return base::Fail(base::SysError(errno));
  if (console_ == nullptr) return base::Fail("the list prompt has no console");
  term::RawMode mode(*console_, term::kListMode);
  if (!mode.ok()) return mode.status();
  // A paste is marked, so that it is text and never a key of the list.
  (void)term::WriteAll(console_->Out(), term::kPasteOn);
  // What the previous reader of the terminal took but did not use is read
  // first; the key task reads the terminal itself.
  loop_->Pend(console_->TakeUnread());
  if (opts_.DisableColor) console_->DisableCellColour();
  if (opts_.StartInSearch) ctl_.EnterSearch();

  // The keys of a batch in order, then one frame; a key that quits or
  // fails ends the batch without a frame.
  auto handle = [this](const KeyBatch& batch) -> EventLoop::Handled {
    bool draw = false;
    for (std::size_t i = 0; i < batch.keys.size(); ++i) {
      const ListKey& key = batch.keys[i];
      auto reply = ctl_.Key(key.key, key.pasted);
      if (!reply) return {i + 1, base::Fail(reply.error())};
      if (*reply == Reply::Quit) {
        loop_->Stop();
        return {i + 1, {}};
      }
      // Stops the job and returns once continued; the continue redraws.
      if (*reply == Reply::Stop) {
        console_->StopKey();
        continue;
      }
      draw = true;
      // A handler asked to quit: the rest of the batch is not the list's.
      if (loop_->QuitPending()) {
        render();
        return {i + 1, {}};
      }
    }
    if (draw) render();
    return {batch.keys.size(), {}};
  };

  base::Status result;
  {
    // Blocked before the key task starts, so that only this descriptor
    // takes the signal; the subscription ends with the loop.
    std::optional<base::SignalFd> windowSize(std::in_place, SIGWINCH);
    std::jthread keys;
    try {
      keys = std::jthread([this](std::stop_token st) { loop_->ReadKeys(console_->In(), st); });
    } catch (const std::system_error& e) {
      // No thread (no room for its stack, too many threads): an error like
      // any other, so the terminal is still given back below.
      result = base::Fail(base::SysError(e.code().value()));
    }
    if (keys.joinable()) {
      // Cancelling the caller's token ends the reading of keys only.
      std::stop_callback cancel(stop, [&keys] { keys.request_stop(); });
      render();
      // render takes the continue itself.
      const EventLoop::Redraw redraws[] = {{windowSize->Fd(), [&] { return windowSize->Drain(); }},
                                           {console_->ContinuedFd(), [] { return true; }}};
      result = loop_->Loop(redraws, handle, [this] { render(); });
      windowSize.reset();
      keys.request_stop();
      keys.join();
    }
  }
  // No read is waiting now: what the key task took and did not use goes to
  // the next reader, before anything could switch the terminal again.
  console_->Unread(loop_->TakeUnused());

  writer_->Reset();
  (void)writer_->ClearScreen();
  if (result) {
    for (const term::Line& line : exitMsg_) (void)writer_->WriteCells(line);
    (void)writer_->Flush();
  }
  term::Console::SetBlockRows(static_cast<int>(writer_->Height()));
  (void)term::WriteAll(console_->Out(), term::kPasteOff);
  (void)mode.Close();
  return result;
}

}  // namespace prompt
