#include "prompt/prompt.h"

#include <poll.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <system_error>
#include <thread>
#include <utility>

#include "base/poll.h"
#include "base/signals.h"
#include "base/utf8.h"
#include "color/color.h"
#include "prompt/renderer.h"
#include "term/bufferedreader.h"
#include "term/window.h"

namespace prompt {

namespace {

constexpr term::Attribute kRed = color::kRed;
constexpr auto kReadPause = std::chrono::milliseconds(10);
constexpr std::int32_t kStopKey = 26;  // Ctrl-Z

void signalEvent(int fd) {
  const std::uint64_t one = 1;
  ssize_t ignored = write(fd, &one, sizeof one);
  (void)ignored;
}

// The terminal's columns, or 0 when fd is not a terminal.
int windowWidth(int fd) {
  const auto size = term::ReadWindowSize(fd);
  return size ? size->columns : 0;
}

void drainEvent(int fd) {
  std::uint64_t count = 0;
  ssize_t ignored = read(fd, &count, sizeof count);
  (void)ignored;
}

}  // namespace

// The key task's wait for input: poll on the terminal and a wake-up
// descriptor. Wake() stays in force, so every later wait gives up at once.
class Prompt::KeyInput {
 public:
  KeyInput() : wake_(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

  // Waits until fd has input (or its end) or Wake() was called; false once
  // woken.
  bool WaitReadable(int fd) {
    pollfd fds[] = {{wake_.get(), POLLIN, 0}, {fd, POLLIN, 0}};
    if (base::PollRetry(fds) < 0) return false;
    return fds[0].revents == 0;
  }

  void Wake() { signalEvent(wake_.get()); }

  bool ok() const { return wake_.valid(); }

 private:
  base::UniqueFd wake_;
};

OptionalFunc WithSelectionHandler(SelectionHandler handler) {
  return [h = std::move(handler)](Prompt& p) { p.selectionHandler_ = h; };
}

OptionalFunc WithItemRenderer(ItemRenderer renderer) {
  return [r = std::move(renderer)](Prompt& p) { p.itemRenderer_ = r; };
}

OptionalFunc WithInformation(InformationRenderer renderer) {
  return [r = std::move(renderer)](Prompt& p) { p.informationRenderer_ = r; };
}

OptionalFunc WithConsole(term::Console& console) {
  return [&console](Prompt& p) {
    p.console_ = &console;
    p.reader_.emplace(console.Input());
    p.writer_.emplace(console.Out());
  };
}

Prompt::Prompt(std::string label, Options& options, List& list)
    : list_(&list),
      opts_(options),
      itemRenderer_(itemText),
      itemsLabel_(std::move(label)),
      loopWake_(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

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
  keyBindings_.push_back(std::move(binding));
  return {};
}

prompt::State Prompt::State() const {
  prompt::State s;
  s.List = list_;
  s.SearchMode = inputMode_;
  s.SearchStr = input_;
  s.SearchLabel = itemsLabel_;
  s.Cursor = list_->Cursor();
  s.Scroll = list_->Start();
  s.ListSize = list_->Size();
  return s;
}

void Prompt::SetState(const prompt::State& state) {
  if (state.List != nullptr) list_ = state.List;
  inputMode_ = state.SearchMode;
  input_ = state.SearchStr;
  itemsLabel_ = state.SearchLabel;
  list_->SetCursor(state.Cursor);
  list_->SetStart(state.Scroll);
}

void Prompt::Stop() {
  {
    std::lock_guard lock(qmu_);
    quit_ = true;  // a second request while one is pending is the same one
  }
  qcv_.notify_all();
  signalEvent(loopWake_.get());
}

bool Prompt::takeQuit() {
  std::lock_guard lock(qmu_);
  return quit_;
}

std::map<std::string, std::string> Prompt::allControls() const {
  std::map<std::string, std::string> controls;
  controls["← ↓ ↑ → (h,j,k,l)"] = "navigation";
  controls["/"] = "toggle search";
  for (const KeyBinding& b : keyBindings_) controls[b.Display] = b.Desc;
  return controls;
}

void Prompt::render() {
  // Read before every frame, since a key may be handled before the signal
  // of a resize that came first: a narrower window has rewrapped the rows
  // drawn wider than it, and the writer needs that before it draws.
  // After a stop the shell has written below the old frame: a new one.
  if (console_->TakeContinued()) writer_->Forget();
  writer_->SetWidth(windowWidth(console_->Out().Fd()));
  writer_->SetColour(console_->CellColour());
  if (helpMode_) {
    for (const term::Line& line : genHelp(allControls())) (void)writer_->WriteCells(line);
  } else {
    const Window window = list_->Items();
    (void)writer_->WriteCells(renderSearch(itemsLabel_, inputMode_, input_));
    for (std::size_t i = 0; i < window.items.size(); ++i) {
      const Item& item = window.items[i];
      const std::vector<int> matches = list_->Matches(item);
      const bool current = static_cast<int>(i) == window.cursor;
      for (const term::Line& line : itemRenderer_(item, matches, current)) {
        (void)writer_->WriteCells(line);
      }
    }
    (void)writer_->WriteCells(term::Line{});
    if (window.cursor == -1 || !informationRenderer_) {
      if (window.cursor == -1) (void)writer_->WriteCells(term::Cprint("Not found.", kRed));
    } else {
      for (const term::Line& line :
           informationRenderer_(window.items[static_cast<std::size_t>(window.cursor)])) {
        (void)writer_->WriteCells(line);
      }
    }
  }
  (void)writer_->Flush();
}

base::Status Prompt::onKey(std::int32_t key) {
  if (helpMode_) {
    helpMode_ = false;
    return {};
  }
  switch (key) {
    case 2: list_->PageDown(); return {};   // left arrow: a page DOWN
    case 6: list_->PageUp(); return {};     // right arrow: a page up
    case 14: list_->Next(); return {};
    case 16: list_->Prev(); return {};
    case '/': inputMode_ = !inputMode_; return {};
    default: break;
  }
  if (inputMode_) {
    if (key == 8 || key == 127) {
      if (!input_.empty()) {
        std::size_t end = input_.size() - 1;
        while (end > 0 && (static_cast<unsigned char>(input_[end]) & 0xC0) == 0x80) --end;
        input_.erase(end);
      }
    } else if (key == 21) {
      input_.clear();
    } else {
      base::AppendRune(input_, static_cast<char32_t>(key));
    }
    list_->Search(input_);
    return {};
  }
  if (key == '?') {
    helpMode_ = true;
    return {};
  }
  if (opts_.VimKeys) {
    switch (key) {
      case 'k': list_->Prev(); return {};
      case 'j': list_->Next(); return {};
      case 'h': list_->PageDown(); return {};
      case 'l': list_->PageUp(); return {};
      default: break;
    }
  }
  const Window window = list_->Items();
  if (window.cursor == -1) return {};
  for (const KeyBinding& b : keyBindings_) {
    if (b.Key != key) continue;
    if (!b.Handler) return {};
    return b.Handler(window.items[static_cast<std::size_t>(window.cursor)]);
  }
  return {};
}

base::Status Prompt::handleEvent(const KeyEvent& event) {
  std::lock_guard lock(mx_);
  if (event.err) return base::Fail(*event.err);
  if (event.ch == 3 || event.ch == 4) {
    Stop();
    return {};
  }
  if (event.ch == kStopKey) {
    // Back from the stop, the continue redraws.
    console_->StopKey();
    return {};
  }
  if (event.ch == 10 || event.ch == 13) {
    const Window window = list_->Items();
    if (window.cursor != -1 && selectionHandler_) {
      if (auto st = selectionHandler_(window.items[static_cast<std::size_t>(window.cursor)]);
          !st) {
        return st;
      }
    }
    render();
    return {};
  }
  if (auto st = onKey(event.ch); !st) return st;
  render();
  return {};
}

bool Prompt::postEvent(KeyEvent event, std::stop_token stop) {
  {
    std::unique_lock lock(qmu_);
    if (!qcv_.wait(lock, stop, [&] { return events_.size() < kEventCapacity; })) return false;
    events_.push_back(std::move(event));
    ++posted_;
  }
  signalEvent(loopWake_.get());
  return true;
}

void Prompt::spawnEvents(std::stop_token stop) {
  std::stop_callback wake(stop, [this] { keyInput_->Wake(); });
  term::InputBuffer& input = console_->Input();
  for (;;) {
    {
      std::unique_lock lock(qmu_);
      qcv_.wait_for(lock, stop, kReadPause, [] { return false; });
      if (stop.stop_requested() || quit_ || ended_) return;
    }
    // Wait for input without the lock; bytes already taken from the
    // terminal (a paste) need no wait.
    if (input.Unread() == 0 && !keyInput_->WaitReadable(console_->In().Fd())) return;
    KeyEvent event;
    {
      std::lock_guard lock(mx_);
      {
        std::lock_guard q(qmu_);
        if (stop.stop_requested() || quit_ || ended_) return;
      }
      // The bytes of a key have begun to arrive: a read waits here only
      // for the rest of its sequence. The loop cannot end meanwhile, since
      // it ends only on what it is given, and nothing is given to it now.
      auto key = reader_->ReadRune();
      if (key) {
        event.ch = key->Code;
      } else {
        event.err = key.error();
      }
    }
    const bool failed = event.err.has_value();
    if (!postEvent(std::move(event), stop)) return;
    if (failed) return;  // the loop ends with it
    // The next key is read only once the loop has handled this one.
    std::unique_lock lock(qmu_);
    if (!qcv_.wait(lock, stop, [&] { return handled_ == posted_ || quit_ || ended_; })) return;
  }
}

base::Status Prompt::mainloop(int windowSizeFd, const std::function<bool()>& drainWindowSize) {
  for (;;) {
    std::optional<KeyEvent> event;
    {
      std::lock_guard lock(qmu_);
      // A quit already posted comes before any queued key.
      if (quit_) {
        ended_ = true;
        break;
      }
      if (!events_.empty()) {
        event = std::move(events_.front());
        events_.pop_front();
      }
    }
    if (event) {
      base::Status st = handleEvent(*event);
      {
        std::lock_guard lock(qmu_);
        ++handled_;
        if (!st) ended_ = true;
      }
      qcv_.notify_all();
      if (!st) return st;
      continue;
    }
    const int continuedFd = console_ != nullptr ? console_->ContinuedFd() : -1;
    pollfd fds[] = {
        {loopWake_.get(), POLLIN, 0}, {windowSizeFd, POLLIN, 0}, {continuedFd, POLLIN, 0}};
    if (base::PollRetry(fds) < 0) {
      const int err = errno;
      std::lock_guard lock(qmu_);
      ended_ = true;
      return base::Fail(base::SysError(err));
    }
    if (fds[1].revents != 0 && drainWindowSize()) render();
    if (fds[2].revents != 0) render();
    if (fds[0].revents != 0) drainEvent(loopWake_.get());
  }
  qcv_.notify_all();
  return {};
}

base::Status Prompt::Run(std::stop_token stop) {
  // Without its wake-up descriptors the loop could not be woken, nor the
  // key task ended.
  if (!loopWake_) loopWake_.reset(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
  if (!loopWake_) return base::Fail(base::SysError(errno));
  keyInput_ = std::make_unique<KeyInput>();
  if (!keyInput_->ok()) return base::Fail(base::SysError(errno));
  if (console_ == nullptr) return base::Fail("the list prompt has no console");
  term::RawMode mode(*console_, term::kListMode);
  if (!mode.ok()) return mode.status();
  if (opts_.DisableColor) console_->DisableCellColour();
  if (opts_.StartInSearch) inputMode_ = true;

  base::Status result;
  {
    // Blocked before the key task starts, so that only this descriptor
    // takes the signal; the subscription ends with the loop.
    std::optional<base::SignalFd> windowSize(std::in_place, SIGWINCH);
    std::jthread keys;
    try {
      keys = std::jthread([this](std::stop_token st) { spawnEvents(st); });
    } catch (const std::system_error& e) {
      // No thread (no room for its stack, too many threads): an error like
      // any other, so the terminal is still given back below.
      result = base::Fail(base::SysError(e.code().value()));
    }
    if (keys.joinable()) {
      // Cancelling the caller's token ends the reading of keys only.
      std::stop_callback cancel(stop, [&keys] { keys.request_stop(); });
      render();
      result = mainloop(windowSize->Fd(), [&] { return windowSize->Drain(); });
      windowSize.reset();
      keys.request_stop();
      keys.join();
    }
  }
  // No read is waiting now: what the key task took and did not use stays in
  // the console's input for the next reader.

  writer_->Reset();
  (void)writer_->ClearScreen();
  if (result) {
    for (const term::Line& line : exitMsg_) (void)writer_->WriteCells(line);
    (void)writer_->Flush();
  }
  (void)mode.Close();
  return result;
}

}  // namespace prompt
