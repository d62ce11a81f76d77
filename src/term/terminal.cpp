#include "term/terminal.h"

#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <memory>

#include "base/utf8.h"
#include "term/bufferedreader.h"

namespace term {

namespace {

constexpr tcflag_t kRawMask = 0x4B;  // ISIG | ICANON | ECHO | ECHONL
constexpr std::string_view kHideCursor = "\x1b[?25l";
constexpr std::string_view kShowCursor = "\x1b[?25h";

static_assert((ISIG | ICANON | ECHO | ECHONL) == kRawMask);

struct TerminalState {
  termios term{};
  std::unique_ptr<BufferedReader> buf;
  std::unique_ptr<InputBuffer> reader;
};

Reader* gReader = nullptr;
Writer* gWriter = nullptr;
std::unique_ptr<TerminalState> gState;
bool gColor = true;

// What the signal handlers and the exit hook restore. Written only while
// the handlers are not installed, read by them.
volatile sig_atomic_t gArmed = 0;
termios gRestore{};
int gRestoreFd = -1;
int gOutFd = -1;

constexpr int kFatal[] = {SIGTERM, SIGHUP, SIGINT, SIGQUIT};
struct sigaction gOldFatal[std::size(kFatal)];
struct sigaction gOldPipe;
bool gExitHook = false;

// Restores the terminal; async-signal-safe.
void restoreNow() {
  if (!gArmed) return;
  gArmed = 0;
  (void)ioctl(gRestoreFd, TCSETS, &gRestore);
  ssize_t ignored = write(gOutFd, kShowCursor.data(), kShowCursor.size());
  (void)ignored;
}

void onFatalSignal(int sig) {
  const int savedErrno = errno;
  restoreNow();
  // Put back what was there before Init (the default: the process ends)
  // and deliver the signal again once this handler returns.
  for (std::size_t i = 0; i < std::size(kFatal); ++i) {
    if (kFatal[i] == sig) sigaction(sig, &gOldFatal[i], nullptr);
  }
  raise(sig);
  errno = savedErrno;
}

void onExit() { restoreNow(); }

// Makes the settings `saved` of descriptor `in` come back on every way out
// until disarm(). A nested Init keeps the outer settings.
void arm(int in, int out, const termios& saved) {
  if (gArmed) return;
  gRestore = saved;
  gRestoreFd = in;
  gOutFd = out;
  if (!gExitHook) gExitHook = std::atexit(onExit) == 0;

  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGPIPE, &ignore, &gOldPipe);

  struct sigaction act {};
  act.sa_handler = onFatalSignal;
  sigemptyset(&act.sa_mask);
  for (int sig : kFatal) sigaddset(&act.sa_mask, sig);
  act.sa_flags = SA_RESTART;
  gArmed = 1;
  for (std::size_t i = 0; i < std::size(kFatal); ++i) {
    sigaction(kFatal[i], nullptr, &gOldFatal[i]);
    // A signal the process was told to ignore (nohup, a background job)
    // stays ignored.
    if (gOldFatal[i].sa_handler == SIG_IGN) continue;
    sigaction(kFatal[i], &act, nullptr);
  }
}

void disarm() {
  if (!gArmed) return;
  for (std::size_t i = 0; i < std::size(kFatal); ++i) {
    sigaction(kFatal[i], &gOldFatal[i], nullptr);
  }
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

base::Status Init(Reader& in, Writer& out) {
  gReader = &in;
  gWriter = &out;
  auto state = std::make_unique<TerminalState>();
  state->buf = std::make_unique<BufferedReader>(in);
  state->reader = std::make_unique<InputBuffer>(*state->buf);
  gState = std::move(state);

  const int fd = in.Fd();
  if (ioctl(fd, TCGETS, &gState->term) != 0) return base::Fail(base::SysError(errno));
  termios raw = gState->term;
  raw.c_lflag &= ~kRawMask;
  // Armed first, so that no moment is left in which the terminal is
  // switched and a signal would leave it so.
  arm(fd, out.Fd(), gState->term);
  if (ioctl(fd, TCSETS, &raw) != 0) {
    const int err = errno;
    disarm();
    return base::Fail(base::SysError(err));
  }

  if (auto st = WriteAll(out, kHideCursor); !st) {
    // Nobody would restore the terminal after a failed Init.
    (void)ioctl(fd, TCSETS, &gState->term);
    disarm();
    return st;
  }
  return {};
}

base::Status Close() {
  if (gReader == nullptr || gState == nullptr) return base::Fail("terminal was not initialised");
  if (ioctl(gReader->Fd(), TCSETS, &gState->term) != 0) {
    const int err = errno;
    disarm();
    return base::Fail(base::SysError(err));
  }
  // The cursor write still runs with SIGPIPE ignored.
  base::Status st = WriteAll(*gWriter, kShowCursor);
  disarm();
  return st;
}

bool Switched() { return gArmed != 0; }

InputBuffer* SharedInput() { return gState ? gState->reader.get() : nullptr; }

RawMode::~RawMode() {
  if (ok() && !closed_) (void)term::Close();
}

base::Status RawMode::Close() {
  if (!ok() || closed_) return {};
  closed_ = true;
  return term::Close();
}

}  // namespace term
