#include "term/terminal.h"

#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <memory>

#include "base/signals.h"
#include "base/utf8.h"
#include "term/bufferedreader.h"

namespace term {

namespace {

constexpr std::string_view kHideCursor = "\x1b[?25l";
constexpr std::string_view kShowCursor = "\x1b[?25h";
// What a way out that skips Pop writes: the cursor, auto-wrap, which a
// frame cut off mid-way may have left off, and bracketed paste off, which
// the line editor turns on while it reads.
constexpr std::string_view kRestoreScreen = "\x1b[?25h\x1b[?7h\x1b[?2004l";

static_assert((ISIG | ICANON | ECHO | ECHONL) == kListMode.clearLocal);

bool gColor = true;

// The small signal-safe restore record: the settings from before the first
// switch, armed while any mode is pushed. Written only while no handler is
// installed, read by the handlers and the exit hook.
volatile sig_atomic_t gArmed = 0;
termios gRestore{};
int gRestoreFd = -1;
int gOutFd = -1;
std::unique_ptr<base::FatalSignals> gFatal;
struct sigaction gOldPipe;
bool gExitHook = false;

// The session of the latest Init or Push.
Session* gLatest = nullptr;

// Restores the terminal; async-signal-safe.
void restoreNow() {
  if (!gArmed) return;
  gArmed = 0;
  (void)ioctl(gRestoreFd, TCSETS, &gRestore);
  // Output into a pipe or a file has no screen to give back.
  if (gOutFd < 0) return;
  ssize_t ignored = write(gOutFd, kRestoreScreen.data(), kRestoreScreen.size());
  (void)ignored;
}

void onFatalSignal(int sig) {
  restoreNow();
  // What was there before the switch (the default: the process ends) takes
  // the signal again once this handler returns.
  base::FatalSignals::Reraise(sig);
}

void onExit() { restoreNow(); }

// Makes the settings `saved` of descriptor `in` come back on every way out
// until disarm().
void arm(int in, int out, const termios& saved) {
  if (gArmed) return;
  gRestore = saved;
  gRestoreFd = in;
  gOutFd = isatty(out) == 1 ? out : -1;
  if (!gExitHook) gExitHook = std::atexit(onExit) == 0;

  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGPIPE, &ignore, &gOldPipe);
  gArmed = 1;
  gFatal = std::make_unique<base::FatalSignals>(onFatalSignal);
}

void disarm() {
  if (!gArmed) return;
  gFatal.reset();
  sigaction(SIGPIPE, &gOldPipe, nullptr);
  gArmed = 0;
}

// Waits until fd is ready for `events`; a descriptor left non-blocking (by
// another program sharing the terminal) must not cut a read or a frame short.
void waitReady(int fd, short events) {
  pollfd p{fd, events, 0};
  while (poll(&p, 1, -1) < 0 && errno == EINTR) {
  }
}

}  // namespace

std::vector<Cell> CprintAttrs(std::string_view text, std::span<const Attribute> attrs) {
  std::vector<Cell> cells;
  AppendCprint(cells, text, attrs);
  return cells;
}

void AppendCprint(Line& line, std::string_view text, std::span<const Attribute> attrs) {
  // At most one cell per byte; growth stays geometric over many appends.
  const std::size_t need = line.size() + text.size();
  if (line.capacity() < need) line.reserve(std::max(need, 2 * line.capacity()));
  Cell cell{0, AttrList(attrs)};
  for (std::size_t pos = 0; pos < text.size();) {
    const auto b = static_cast<unsigned char>(text[pos]);
    if (b < 0x80) {
      cell.Ch = b;
      ++pos;
    } else {
      const base::Rune r = base::DecodeRune(text, pos);
      cell.Ch = static_cast<std::int32_t>(r.cp);
      pos += r.len;
    }
    line.push_back(cell);
  }
}

void DisableColor() { gColor = false; }

bool ColorSwitchOn() { return gColor; }

base::Status WriteAll(Writer& w, std::string_view bytes, std::size_t* taken) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    auto n = w.WriteSome(bytes.substr(done));
    if (!n || *n == 0) {
      if (taken) *taken = done;
      return base::Fail(n ? base::Error("short write") : n.error());
    }
    done += *n;
  }
  if (taken) *taken = done;
  return {};
}

base::Result<std::size_t> FdReader::Read(std::span<char> into) {
  if (into.empty()) return std::size_t{0};
  for (;;) {
    const ssize_t n = read(fd_, into.data(), into.size());
    if (n > 0) return static_cast<std::size_t>(n);
    if (n == 0) return base::Fail(base::EndOfInput());
    if (errno == EAGAIN || errno == EWOULDBLOCK) {
      waitReady(fd_, POLLIN);
    } else if (errno != EINTR) {
      return base::Fail(base::SysError(errno));
    }
  }
}

base::Result<std::size_t> FdWriter::WriteSome(std::string_view bytes) {
  if (bytes.empty()) return std::size_t{0};
  for (;;) {
    const ssize_t n = write(fd_, bytes.data(), bytes.size());
    if (n >= 0) return static_cast<std::size_t>(n);
    if (errno == EAGAIN || errno == EWOULDBLOCK) {
      waitReady(fd_, POLLOUT);
    } else if (errno != EINTR) {
      return base::Fail(base::SysError(errno));
    }
  }
}

Reader& Stdin() {
  static FdReader in(STDIN_FILENO);
  return in;
}

Writer& Stdout() {
  static FdWriter out(STDOUT_FILENO);
  return out;
}

struct Session::Saved {
  termios term{};
  bool hidCursor = false;
};

struct Session::Buffers {
  explicit Buffers(Reader& in) : pending(in), input(pending) {}
  BufferedReader pending;
  InputBuffer input;
};

Session::Session(Reader& in, Writer& out)
    : in_(in), out_(out), buffers_(std::make_unique<Buffers>(in)) {}

Session::~Session() {
  // At exit the restore record has already put the terminal back.
  while (gArmed && !saved_.empty()) (void)Pop();
}

InputBuffer& Session::Input() { return buffers_->input; }

std::size_t Session::Depth() const { return saved_.size(); }

base::Status Session::Push(const Mode& mode) {
  const int fd = in_.Fd();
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
  if (outermost) arm(fd, out_.Fd(), saved.term);
  if (ioctl(fd, TCSETS, &raw) != 0) {
    const int err = errno;
    if (outermost) disarm();
    return base::Fail(base::SysError(err));
  }
  if (mode.hideCursor) {
    if (auto st = WriteAll(out_, kHideCursor); !st) {
      // Nobody would restore the terminal after a failed Push.
      (void)ioctl(fd, TCSETS, &saved.term);
      if (outermost) disarm();
      return st;
    }
    saved.hidCursor = true;
  }
  saved_.push_back(saved);
  gLatest = this;
  return {};
}

base::Status Session::Pop() {
  if (saved_.empty()) return base::Fail("terminal was not initialised");
  const Saved top = saved_.back();
  saved_.pop_back();
  const bool last = saved_.empty();
  if (ioctl(in_.Fd(), TCSETS, &top.term) != 0) {
    const int err = errno;
    if (last) disarm();
    return base::Fail(base::SysError(err));
  }
  // The cursor write still runs with SIGPIPE ignored.
  base::Status st;
  if (top.hidCursor) st = WriteAll(out_, kShowCursor);
  if (last) disarm();
  return st;
}

namespace {

// Sessions by terminal.
std::vector<std::unique_ptr<Session>>& sessions() {
  static std::vector<std::unique_ptr<Session>> all;
  return all;
}

}  // namespace

Session& CurrentSession(Reader& in, Writer& out) {
  auto& all = sessions();
  for (auto& s : all) {
    if (&s->In() == &in && &s->Out() == &out) return *s;
  }
  // Sessions nothing is pushed on are let go of; a switched one stays until
  // it is popped.
  std::erase_if(all, [](const std::unique_ptr<Session>& s) {
    const bool idle = s->Depth() == 0 && &s->In() != &Stdin();
    if (idle && gLatest == s.get()) gLatest = nullptr;
    return idle;
  });
  all.push_back(std::make_unique<Session>(in, out));
  return *all.back();
}

base::Status Init(Reader& in, Writer& out) {
  gLatest = &CurrentSession(in, out);
  return gLatest->Push(kListMode);
}

base::Status Close() {
  if (gLatest == nullptr) return base::Fail("terminal was not initialised");
  return gLatest->Pop();
}

bool Switched() { return gArmed != 0; }

InputBuffer* SharedInput() { return gLatest ? &gLatest->Input() : nullptr; }

RawMode::RawMode(Reader& in, Writer& out, const Mode& mode)
    : session_(CurrentSession(in, out)), status_(session_.Push(mode)) {}

RawMode::~RawMode() {
  if (ok() && !closed_) (void)session_.Pop();
}

base::Status RawMode::Close() {
  if (!ok() || closed_) return {};
  closed_ = true;
  return session_.Pop();
}

}  // namespace term
