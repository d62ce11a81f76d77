#include "prompt/prompt.h"

#include <signal.h>

#include <cerrno>
#include <utility>

#include "base/event.h"
#include "base/signals.h"
#include "prompt/screens.h"
#include "term/escapes.h"
#include "term/window.h"

namespace prompt {

namespace {

// The terminal's columns and rows, or 0 when fd is not a terminal.
term::WindowSize windowSize(int fd) { return term::ReadWindowSize(fd).value_or(term::WindowSize{}); }

// The keys that quit: typed right behind the key that ended the list, they
// are a second quit, and no reader after it gets them.
constexpr term::Key kQuitKeys[] = {term::CtrlKey('C'), term::CtrlKey('D')};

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
      wake_(base::NewEvent()) {}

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

void Prompt::Stop() {
  quit_ = true;
  base::RaiseEvent(wake_.get());
}

void Prompt::drawLines(std::vector<term::Line>& lines, int columns) {
  for (term::Line& line : lines) {
    FitLine(line, columns);
    (void)writer_->WriteCells(line);
  }
  (void)writer_->Flush();
}

void Prompt::render() {
  // Read before every frame, since a key may be handled before the signal
  // of a resize that came first: a narrower window has rewrapped the rows
  // drawn wider than it, and the writer needs that before it draws.
  // After a stop the shell has written below the old frame: a new one.
  if (console_->TakeContinued()) {
    writer_->Forget();
    // The stop turned bracketed paste off with the rest of the terminal.
    (void)term::WriteAll(console_->Out(), term::kPasteOn);
    if (!header_.empty()) (void)term::WriteAll(console_->Out(), header_);
  }
  const term::WindowSize ws = windowSize(console_->Out().Fd());
  writer_->SetWidth(ws.columns);
  writer_->SetColour(console_->CellColour());
  // A window made shorter than the block: the block's top has gone off
  // screen, so it is redrawn from as high as the cursor reaches, erasing
  // the rows on the way.
  if (ws.rows > 0 && writer_->Height() >= ws.rows) writer_->Reset();
  std::vector<term::Line> lines = ctl_.Screen(ws.rows);
  drawLines(lines, ws.columns);
  term::Console::SetBlockRows(static_cast<int>(writer_->Height()));
}

base::Status Prompt::Run(std::stop_token stop) {
  // Without its wake-up descriptor the loop could not be stopped.
  if (!wake_) return base::Fail(base::SysError(errno));
  if (console_ == nullptr) return base::Fail("the list prompt has no console");
  term::RawMode mode(*console_, term::kListMode);
  if (!mode.ok()) return mode.Status();
  // A paste is marked, so that it is text and never a key of the list.
  (void)term::WriteAll(console_->Out(), term::kPasteOn);
  if (opts_.disableColor) console_->DisableCellColour();
  if (opts_.startInSearch) ctl_.EnterSearch();

  base::Status result;
  {
    base::SignalFd windowSize(SIGWINCH);
    // Cancelling the caller's token ends the reading of keys only.
    std::stop_callback cancel(stop, [this] {
      stopReading_ = true;
      base::RaiseEvent(wake_.get());
    });
    const int wake = wake_.get();
    term::Waits waits;
    waits.resize = &windowSize;
    waits.ready = std::span<const int>(&wake, 1);
    render();
    // The keys of a batch in order, then one frame; a key that quits or
    // fails ends the loop without a frame.
    bool changed = false;
    while (!quit_) {
      waits.keys = !stopReading_;
      const term::Event e = console_->Next(waits);
      switch (e.kind) {
        case term::Event::Kind::Key: {
          auto reply = ctl_.Key(e.key, e.pasted);
          if (!reply) {
            result = base::Fail(reply.error());
            quit_ = true;
          } else if (*reply == Reply::Quit) {
            quit_ = true;
          } else if (*reply == Reply::Stop) {
            // Stops the job and returns once continued; the continue redraws.
            console_->StopKey();
          } else if (quit_) {
            // A handler asked to quit: its frame, and the rest of the
            // batch is not the list's.
            render();
          } else {
            changed = true;
          }
          break;
        }
        case term::Event::Kind::Idle:
          if (std::exchange(changed, false)) render();
          break;
        case term::Event::Kind::Resize:
        case term::Event::Kind::Continued:
          // render takes the continue itself.
          render();
          break;
        case term::Event::Kind::Ready:
          (void)base::TakeEvent(wake);
          break;
        case term::Event::Kind::End:
        case term::Event::Kind::Failed:
          result = base::Fail(*e.error);
          quit_ = true;
          break;
        case term::Event::Kind::Input:
        case term::Event::Kind::Deadline:
          break;
      }
    }
  }
  // What arrived behind the last key the list took is the next reader's.
  console_->EndKeys(kQuitKeys);

  writer_->Reset();
  (void)writer_->ClearScreen();
  if (result) {
    // Cut as the list's own lines are: with auto-wrap off, a longer line
    // would leave its last character in the last column.
    drawLines(exitMsg_, windowSize(console_->Out().Fd()).columns);
  }
  term::Console::SetBlockRows(static_cast<int>(writer_->Height()));
  (void)term::WriteAll(console_->Out(), term::kPasteOff);
  (void)mode.Close();
  return result;
}

}  // namespace prompt
