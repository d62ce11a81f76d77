#include "lineedit/readline.h"

#include <poll.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "base/poll.h"
#include "base/signals.h"
#include "lineedit/frame.h"
#include "lineedit/screen.h"
#include "term/window.h"

namespace lineedit {

namespace {

// Each line's own mode: no echo, no canonical editing, no signal keys, no
// extended input processing; reads return after one byte.
constexpr term::Mode kLineMode{ECHO | ICANON | ISIG | IEXTEN, true, false};

struct Size {
  int width = 80;
  int height = 24;
};

Size windowSize(int outFd, int inFd) {
  auto ws = term::ReadWindowSize(outFd);
  if (!ws) ws = term::ReadWindowSize(inFd);
  if (ws && ws->columns > 0 && ws->rows > 0) return {ws->columns, ws->rows};
  return {};
}

enum class Wait { Input, Resize, Continued, Quiet, Failed };

// Waits for input, a window-size change, a continue after a stop or (with a
// timeout) quiet.
Wait waitFor(int inFd, int winchFd, int continuedFd, int timeoutMs) {
  if (inFd < 0) return Wait::Input;
  pollfd fds[3] = {{inFd, POLLIN, 0}, {winchFd, POLLIN, 0}, {continuedFd, POLLIN, 0}};
  const int r = base::PollRetry(fds, timeoutMs);
  if (r < 0) return Wait::Failed;
  if (r == 0) return Wait::Quiet;
  if (fds[2].revents & POLLIN) return Wait::Continued;
  if (fds[1].revents & POLLIN) return Wait::Resize;
  return Wait::Input;
}

constexpr char32_t kStopKey = 26;  // Ctrl-Z

class LineSession {
 public:
  LineSession(const Settings& settings, term::Console& console)
      : editor_(settings), console_(console), in_(console.In()), out_(console.Out()) {}

  base::Result<Outcome> Run(std::string& pending) {
    size_ = windowSize(out_.Fd(), in_.Fd());
    if (auto st = draw(); !st) return base::Fail(st.error());
    bool quiet = false;
    for (;;) {
      // Every complete key waiting, then one frame for all of them.
      bool fed = false;
      while (!pending.empty()) {
        const Decoded d = DecodeKey(pending, quiet);
        if (!d.complete) break;
        pending.erase(0, d.used);
        fed = true;
        if (d.key == Key{KeyKind::Control, kStopKey}) {
          console_.StopKey();
          continue;
        }
        const Outcome o = editor_.FeedDeferred(d.key);
        if (editor_.TakeClearRequest()) screen_.Clear(buf_);
        if (o != Outcome::Editing) return o;
      }
      quiet = false;
      if (fed) {
        editor_.Settle();
        if (auto st = draw(); !st) return base::Fail(st.error());
      }
      const Wait w = waitFor(in_.Fd(), winch_.Fd(), console_.ContinuedFd(),
                             pending.empty() ? -1 : static_cast<int>(kEscapeWait.count()));
      if (w == Wait::Failed) return base::Fail(base::SysError(errno));
      if (w == Wait::Quiet) {
        quiet = true;
        continue;
      }
      if (w == Wait::Continued) {
        if (auto st = draw(); !st) return base::Fail(st.error());
        continue;
      }
      if (w == Wait::Resize) {
        winch_.Drain();
        const Size old = size_;
        size_ = windowSize(out_.Fd(), in_.Fd());
        screen_.Resized(old.width, size_.width);
        if (auto st = draw(); !st) return base::Fail(st.error());
        continue;
      }
      char chunk[4096];
      auto n = in_.Read(chunk);
      if (!n) {
        if (base::IsEndOfInput(n.error())) return Outcome::Entered;
        return base::Fail(n.error());
      }
      pending.append(chunk, *n);
    }
  }

  // The line as it stays, the menu rows gone, the cursor below it.
  base::Status End() {
    const Frame f = Render(editor_, size_.width, size_.height, true);
    screen_.Draw(f, buf_);
    screen_.Finish(buf_);
    return flush();
  }

  const std::string& Text() const { return editor_.Text(); }

 private:
  base::Status draw() {
    // After a stop the shell has written below the line: a new one.
    if (console_.TakeContinued()) {
      screen_ = Screen();
      size_ = windowSize(out_.Fd(), in_.Fd());
    }
    screen_.Draw(Render(editor_, size_.width, size_.height), buf_);
    return flush();
  }
  base::Status flush() {
    base::Status st = term::WriteAll(out_, buf_);
    buf_.clear();
    return st;
  }

  Editor editor_;
  term::Console& console_;
  term::Reader& in_;
  term::Writer& out_;
  base::SignalFd winch_{SIGWINCH};
  Screen screen_;
  Size size_;
  std::string buf_;
};

}  // namespace

base::Result<std::string> ReadLine(const Settings& settings, term::Console& console) {
  std::fflush(stdout);
  term::RawMode mode(console, kLineMode);
  if (!mode.ok()) return base::Fail(mode.status().error());
  std::string pending = console.TakeUnread();
  LineSession session(settings, console);
  base::Result<Outcome> outcome = session.Run(pending);
  base::Status ended = session.End();
  console.Unread(pending);
  base::Status restored = mode.Close();
  if (!outcome) return base::Fail(outcome.error());
  if (!ended) return base::Fail(ended.error());
  if (!restored) return base::Fail(restored.error());
  if (*outcome == Outcome::Interrupted) {
    if (settings.onInterrupt) settings.onInterrupt();
    return base::Fail(base::Cancelled());
  }
  return session.Text();
}

}  // namespace lineedit
