#include "term/console.h"

#include <fcntl.h>
#include <pthread.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <poll.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <utility>

#include "base/event.h"
#include "base/poll.h"
#include "base/signals.h"
#include "base/uniquefd.h"
#include "base/writeall.h"
#include "color/color.h"
#include "term/escapes.h"

namespace term {

namespace {

static_assert((ISIG | ICANON | ECHO | ECHONL) == kListMode.clearLocal);

// The small signal-safe restore record: the settings from before the first
// switch, armed while any mode is pushed. Written only while no handler is
// installed, read by the handlers and the exit hook.
volatile sig_atomic_t gArmed = 0;
termios gRestore{};
int gRestoreFd = -1;
int gOutFd = -1;
std::unique_ptr<base::FatalSignals> gFatal;
std::unique_ptr<base::IgnoredSignals> gNoPipe;
bool gExitHook = false;

// For a stop: the settings in force (two slots, so that the handler always
// reads a whole one while the other is written), whether the mode in force
// hides the cursor, and the descriptor told of each continue.
termios gInForce[2]{};
volatile sig_atomic_t gInForceSlot = 0;
volatile sig_atomic_t gHidden = 0;
int gContinuedFd = -1;
bool gStopCaught = false;
struct sigaction gOldStop;

void setInForce(const termios& t, bool hidden) {
  const int next = 1 - gInForceSlot;
  gInForce[next] = t;
  gInForceSlot = next;
  gHidden = hidden ? 1 : 0;
}

// Restores the terminal; async-signal-safe.
void restoreNow() {
  if (!gArmed) return;
  gArmed = 0;
  (void)ioctl(gRestoreFd, TCSETS, &gRestore);
  // Output into a pipe or a file has no screen to give back.
  if (gOutFd < 0) return;
  base::WriteOnce(gOutFd, kRestoreScreen);
}

void onFatalSignal(int sig) {
  restoreNow();
  // What was there before the switch (the default: the process ends) takes
  // the signal again once this handler returns.
  base::FatalSignals::Reraise(sig);
}

void onExit() { restoreNow(); }

// A stop from outside or by the stop key: the terminal as it was before the
// first switch, the process stopped by the default action, and on continue
// the mode in force again and the console told. Async-signal-safe.
void onStop(int) {
  const int savedErrno = errno;
  const bool armed = gArmed != 0;
  if (armed) {
    (void)ioctl(gRestoreFd, TCSETS, &gRestore);
    if (gOutFd >= 0) base::WriteOnce(gOutFd, kRestoreScreen);
  }
  struct sigaction dfl {}, mine{};
  dfl.sa_handler = SIG_DFL;
  sigemptyset(&dfl.sa_mask);
  sigaction(SIGTSTP, &dfl, &mine);
  sigset_t stop, old;
  sigemptyset(&stop);
  sigaddset(&stop, SIGTSTP);
  pthread_sigmask(SIG_UNBLOCK, &stop, &old);
  raise(SIGTSTP);  // stopped here until continued
  pthread_sigmask(SIG_SETMASK, &old, nullptr);
  sigaction(SIGTSTP, &mine, nullptr);
  if (armed && gArmed) {
    (void)ioctl(gRestoreFd, TCSETS, &gInForce[gInForceSlot]);
    if (gHidden && gOutFd >= 0) base::WriteOnce(gOutFd, kHideCursor);
    base::RaiseEvent(gContinuedFd);
  }
  errno = savedErrno;
}

// Makes the settings `saved` of descriptor `in` come back on every way out
// and on a stop until disarm(); a continue is told on `continued`.
void arm(int in, int out, const termios& saved, int continued) {
  if (gArmed) return;
  gRestore = saved;
  gRestoreFd = in;
  gOutFd = isatty(out) == 1 ? out : -1;
  gContinuedFd = continued;
  setInForce(saved, false);
  if (!gExitHook) gExitHook = std::atexit(onExit) == 0;

  gNoPipe = std::make_unique<base::IgnoredSignals>(std::initializer_list<int>{SIGPIPE});
  gArmed = 1;
  gFatal = std::make_unique<base::FatalSignals>(onFatalSignal);
  // A stop signal the process was told to ignore stays ignored.
  sigaction(SIGTSTP, nullptr, &gOldStop);
  gStopCaught = gOldStop.sa_handler != SIG_IGN;
  if (gStopCaught) {
    struct sigaction stop {};
    stop.sa_handler = onStop;
    stop.sa_flags = SA_RESTART;
    sigemptyset(&stop.sa_mask);
    sigaction(SIGTSTP, &stop, nullptr);
  }
}

void disarm() {
  if (!gArmed) return;
  if (gStopCaught) sigaction(SIGTSTP, &gOldStop, nullptr);
  gStopCaught = false;
  gFatal.reset();
  gNoPipe.reset();
  gArmed = 0;
}

}  // namespace

struct Console::Saved {
  termios term{};
  bool hidCursor = false;
};

// The descriptors of a console that made its own reader and writer: keys
// from `in` and screens on `out`, either of them the terminal it opened
// (given as -1).
struct Console::Owned {
  Owned(int in, int out, base::UniqueFd opened)
      : tty(std::move(opened)), reader(in < 0 ? tty.get() : in), writer(out < 0 ? tty.get() : out) {}
  base::UniqueFd tty;  // the standard streams are not closed
  FdReader reader;
  FdWriter writer;
};

Console::Console(Reader& in, Writer& out)
    : in_(&in),
      out_(&out),
      colour_(ColourRule::Standard),
      continued_(base::NewEvent()) {}

Console::Console(Reader& in, Writer& out, bool colour)
    : in_(&in),
      out_(&out),
      colour_(colour ? ColourRule::On : ColourRule::Off),
      continued_(base::NewEvent()) {}

Console::Console(std::unique_ptr<Owned> owned, ColourRule rule)
    : owned_(std::move(owned)),
      in_(&owned_->reader),
      out_(&owned_->writer),
      colour_(rule),
      continued_(base::NewEvent()) {}

Console::~Console() {
  // At exit the restore record has already put the terminal back.
  while (gArmed && !saved_.empty()) (void)Pop();
}

std::unique_ptr<Console> Console::Standard() {
  if (isatty(STDOUT_FILENO) != 1) {
    // Standard output is a pipe or a file, for what the command writes:
    // the screens go to the terminal itself.
    base::UniqueFd tty(open("/dev/tty", O_WRONLY | O_CLOEXEC | O_NOCTTY));
    if (tty) {
      const ColourRule rule = color::RuleFor(tty.get()) ? ColourRule::On : ColourRule::Off;
      return std::unique_ptr<Console>(
          new Console(std::make_unique<Owned>(STDIN_FILENO, -1, std::move(tty)), rule));
    }
  }
  return std::unique_ptr<Console>(new Console(
      std::make_unique<Owned>(STDIN_FILENO, STDOUT_FILENO, base::UniqueFd()), ColourRule::Standard));
}

base::Result<std::unique_ptr<Console>> Console::OpenTerminal() {
  base::UniqueFd tty(open("/dev/tty", O_RDWR | O_CLOEXEC | O_NOCTTY));
  if (!tty) return base::Fail(base::SysError(errno));
  const ColourRule rule = color::RuleFor(tty.get()) ? ColourRule::On : ColourRule::Off;
  return std::unique_ptr<Console>(new Console(std::make_unique<Owned>(-1, -1, std::move(tty)), rule));
}

std::string Console::TakeUnread() {
  std::string bytes(Buffered());
  buffer_.clear();
  pos_ = 0;
  paste_ = PasteTracker();
  return bytes;
}

void Console::Unread(std::string_view bytes) {
  buffer_.erase(0, pos_);
  buffer_.insert(0, bytes);
  pos_ = 0;
}

void Console::Consume(std::size_t at, std::size_t n) {
  const std::size_t from = pos_ + std::min(at, buffer_.size() - pos_);
  buffer_.erase(from, std::min(n, buffer_.size() - from));
  if (pos_ == buffer_.size()) {
    buffer_.clear();
    pos_ = 0;
  }
}

void Console::EndKeys(std::span<const Key> drop) {
  buffer_ = WithoutPastes(Buffered(), paste_.InPaste(), drop);
  pos_ = 0;
  paste_ = PasteTracker();
  quiet_ = false;
  keysSinceIdle_ = false;
}

std::optional<Event> Console::takeKey() {
  while (pos_ < buffer_.size()) {
    const std::string_view rest = Buffered();
    const bool quiet = quiet_ || rest.size() >= kMaxSequence;
    const Decoded d = paste_.Decode(rest, quiet);
    if (!d.complete) return std::nullopt;
    pos_ += d.used;
    const bool pasted = paste_.InPaste();
    const Key key = paste_.Take(d.key);
    if (key.kind == KeyKind::Ignored) continue;
    Event e = Event::Of(Event::Kind::Key);
    e.key = key;
    e.pasted = pasted;
    return e;
  }
  buffer_.clear();
  pos_ = 0;
  return std::nullopt;
}

Event Console::Next(const Waits& waits) {
  for (;;) {
    if (waits.keys) {
      if (std::optional<Event> key = takeKey()) {
        keysSinceIdle_ = true;
        return *key;
      }
      quiet_ = false;
      if (keysSinceIdle_) {
        keysSinceIdle_ = false;
        return Event::Of(Event::Kind::Idle);
      }
      if (ended_) {
        // The rest of a key begun is decided alone before the end is told.
        if (pos_ < buffer_.size()) {
          quiet_ = true;
          continue;
        }
        return *std::exchange(ended_, std::nullopt);
      }
    }
    Event e = wait(waits, pos_ < buffer_.size());
    if (e.kind == Event::Kind::Input) continue;
    if (e.kind == Event::Kind::Deadline && waits.keys && pos_ < buffer_.size() &&
        !(waits.deadline && std::chrono::steady_clock::now() >= *waits.deadline)) {
      // The quiet after the start of a key, not the screen's deadline.
      quiet_ = true;
      continue;
    }
    if ((e.kind == Event::Kind::End || e.kind == Event::Kind::Failed) && waits.keys &&
        pos_ < buffer_.size()) {
      ended_ = std::move(e);
      continue;
    }
    return e;
  }
}

namespace {

// The failure of a read or wait; the end of input is End.
Event failure(base::Error error) {
  Event e = Event::Of(base::IsEndOfInput(error) ? Event::Kind::End : Event::Kind::Failed);
  e.error = std::move(error);
  return e;
}

Event readyAt(std::size_t i) {
  Event e = Event::Of(Event::Kind::Ready);
  e.ready = i;
  return e;
}

int millisUntil(std::chrono::steady_clock::time_point t) {
  const auto left = t - std::chrono::steady_clock::now();
  if (left <= std::chrono::steady_clock::duration::zero()) return 0;
  // Rounded up, so that the wait does not end just before t.
  return static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(left).count());
}

}  // namespace

Event Console::Fill(const Waits& waits) { return wait(waits, false); }

Event Console::wait(const Waits& waits, bool begun) {
  const int in = in_->Fd();
  std::vector<pollfd> fds;
  for (const int fd : waits.ready) fds.push_back({fd, POLLIN, 0});
  const std::size_t continuedAt = fds.size();
  fds.push_back({waits.continued ? continued_.get() : -1, POLLIN, 0});
  const std::size_t resizeAt = fds.size();
  fds.push_back({waits.resize ? waits.resize->Fd() : -1, POLLIN, 0});
  const std::size_t inputAt = fds.size();
  // A reader with no descriptor (a test's) is read at once.
  if (waits.keys && in < 0) return read(waits.maxRead);
  fds.push_back({waits.keys ? in : -1, POLLIN, 0});
  int timeout = -1;
  if (waits.deadline) timeout = millisUntil(*waits.deadline);
  if (waits.keys && begun) {
    const int rest = static_cast<int>(kEscapeWait.count());
    timeout = timeout < 0 ? rest : std::min(timeout, rest);
  }
  for (;;) {
    const int r = base::PollRetry(fds, timeout);
    if (r < 0) return failure(base::SysError(errno));
    // No descriptor ready: the deadline, or the quiet after a key begun
    // (Next tells them apart).
    if (r == 0) return Event::Of(Event::Kind::Deadline);
    if (std::optional<Event> e = readyEvent(fds, continuedAt, resizeAt, waits)) return *e;
    if (fds[inputAt].revents != 0) return read(waits.maxRead);
    // A window-size signal already taken by another reader: wait on.
  }
}

std::optional<Event> Console::readyEvent(std::vector<pollfd>& fds, std::size_t continuedAt,
                                         std::size_t resizeAt, const Waits& waits) {
  for (std::size_t i = 0; i < continuedAt; ++i) {
    if (fds[i].revents != 0) return readyAt(i);
  }
  if (fds[continuedAt].revents != 0) return Event::Of(Event::Kind::Continued);
  if (fds[resizeAt].revents != 0 && waits.resize->Drain()) return Event::Of(Event::Kind::Resize);
  return std::nullopt;
}

Event Console::read(std::size_t most) {
  buffer_.erase(0, pos_);
  pos_ = 0;
  char chunk[4096];
  std::size_t taken = 0;
  while (taken < most) {
    auto n = in_->Read(std::span<char>(chunk, std::min(sizeof chunk, most - taken)));
    if (!n) {
      // Bytes read before the failure are input all the same.
      Event failed = failure(n.error());
      if (taken == 0) return failed;
      ended_ = std::move(failed);
      break;
    }
    buffer_.append(chunk, *n);
    taken += *n;
    if (*n < sizeof chunk || in_->Fd() < 0) break;
    pollfd more{in_->Fd(), POLLIN, 0};
    if (base::PollRetry(std::span<pollfd>(&more, 1), 0) <= 0) break;
  }
  return Event::Of(Event::Kind::Input);
}

bool Console::Colour() const {
  switch (colour_) {
    case ColourRule::Standard: return color::Enabled();
    case ColourRule::On: return true;
    case ColourRule::Off: return false;
  }
  return false;
}

base::Status Console::Push(const Mode& mode) {
  const int fd = in_->Fd();
  Saved saved;
  if (ioctl(fd, TCGETS, &saved.term) != 0) return base::Fail(base::SysError(errno));
  termios raw = saved.term;
  raw.c_lflag &= ~static_cast<tcflag_t>(mode.clearLocal);
  if (mode.readOneByte) {
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
  }
  const bool outermost = saved_.empty();
  // Armed first, so that no moment is left in which the terminal is
  // switched and a signal would leave it so. Only the first switch arms:
  // a way out restores the terminal as it was before any.
  if (outermost) arm(fd, out_->Fd(), saved.term, continued_.get());
  if (ioctl(fd, TCSETS, &raw) != 0) {
    const int err = errno;
    if (outermost) disarm();
    return base::Fail(base::SysError(err));
  }
  if (mode.hideCursor) {
    if (auto st = WriteAll(*out_, kHideCursor); !st) {
      // Nobody would restore the terminal after a failed Push.
      (void)ioctl(fd, TCSETS, &saved.term);
      if (outermost) disarm();
      return st;
    }
    saved.hidCursor = true;
  }
  saved_.push_back(saved);
  noteInForce(raw);
  return {};
}

void Console::noteInForce(const termios& t) const {
  bool hidden = false;
  for (const Saved& s : saved_) hidden = hidden || s.hidCursor;
  setInForce(t, hidden);
}

void Console::StopKey() {
  if (!stopKey_) return;
  // Only the foreground job of the console's terminal is stopped: a job in
  // the background, or a terminal that controls no job of ours (a pseudo
  // terminal a test opened), has no shell waiting to take it back, and a
  // stop would hang whatever shares our process group.
  const pid_t foreground = tcgetpgrp(in_->Fd());
  if (foreground < 0 || foreground != getpgrp()) return;
  // The whole job stops, as for the terminal's own suspend key.
  (void)kill(0, SIGTSTP);
}

namespace {
std::atomic<int> gBlockRows{0};
static_assert(std::atomic<int>::is_always_lock_free);
}  // namespace

void Console::SetBlockRows(int rows) { gBlockRows.store(rows, std::memory_order_relaxed); }
int Console::BlockRows() { return gBlockRows.load(std::memory_order_relaxed); }

bool Console::TakeContinued() {
  return base::TakeEvent(continued_.get());
}

base::Status Console::Pop() {
  if (saved_.empty()) return base::Fail("terminal was not initialised");
  const Saved top = saved_.back();
  saved_.pop_back();
  const bool last = saved_.empty();
  if (ioctl(in_->Fd(), TCSETS, &top.term) != 0) {
    const int err = errno;
    if (last) disarm();
    return base::Fail(base::SysError(err));
  }
  noteInForce(top.term);
  // The cursor write still runs with SIGPIPE ignored.
  base::Status st;
  if (top.hidCursor) st = WriteAll(*out_, kShowCursor);
  if (last) disarm();
  return st;
}

std::size_t Console::Depth() const { return saved_.size(); }

bool Switched() { return gArmed != 0; }

RawMode::RawMode(Console& console, const Mode& mode)
    : console_(console), status_(console_.Push(mode)) {}

RawMode::~RawMode() {
  if (ok() && !closed_) (void)console_.Pop();
}

base::Status RawMode::Close() {
  if (!ok() || closed_) return {};
  closed_ = true;
  return console_.Pop();
}

}  // namespace term
