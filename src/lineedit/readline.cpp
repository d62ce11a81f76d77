#include "lineedit/readline.h"

#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <chrono>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "base/signals.h"
#include "lineedit/frame.h"
#include "lineedit/screen.h"
#include "term/escapes.h"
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

// The termination signals not ignored on entry, taken through descriptors
// while a line is open: the loop ends the line on screen and gives the
// terminal back before the signal ends the process. Make it after the
// terminal is switched (whose handlers keep ignored signals ignored).
class EndingSignals {
 public:
  EndingSignals() {
    for (int sig : base::kTerminationSignals) {
      struct sigaction now {};
      if (sigaction(sig, nullptr, &now) == 0 && now.sa_handler == SIG_IGN) continue;
      fds_.push_back({sig, std::make_unique<base::SignalFd>(sig)});
      ready_.push_back(fds_.back().fd->Fd());
    }
  }
  ~EndingSignals() {
    // Each descriptor put back the mask from before it: undo them in
    // reverse.
    while (!fds_.empty()) fds_.pop_back();
  }
  EndingSignals(const EndingSignals&) = delete;
  EndingSignals& operator=(const EndingSignals&) = delete;

  // Why a descriptor could not be made (see SignalFd::Errno); 0 when all
  // were.
  int Errno() const {
    for (const auto& f : fds_) {
      if (f.fd->Errno() != 0) return f.fd->Errno();
    }
    return 0;
  }

  // The descriptors, one per signal, for a wait.
  std::span<const int> Fds() const { return ready_; }
  // Takes the deliveries behind descriptor i of Fds(); the first signal
  // taken stays Caught().
  void TakeAt(std::size_t i) {
    if (i < fds_.size() && fds_[i].fd->Drain() && caught_ == 0) caught_ = fds_[i].sig;
  }
  // Takes every delivery, unpolled.
  void TakeAll() {
    for (std::size_t i = 0; i < fds_.size(); ++i) TakeAt(i);
  }
  int Caught() const { return caught_; }

 private:
  struct Watched {
    int sig;
    std::unique_ptr<base::SignalFd> fd;
  };
  std::vector<Watched> fds_;
  std::vector<int> ready_;
  int caught_ = 0;
};

class LineSession {
 public:
  LineSession(const Settings& settings, term::Console& console, EndingSignals& ending)
      : editor_(settings),
        settings_(settings),
        console_(console),
        in_(console.In()),
        out_(console.Out()),
        ending_(ending) {}

  // The screen loop: each key fed to the editor, one frame for the keys
  // that arrived together.
  base::Result<Outcome> Run() {
    // Without its signal descriptors the line could neither follow the
    // window nor end cleanly on a signal (and poll would refuse them).
    if (const int err = winch_.Errno() != 0 ? winch_.Errno() : ending_.Errno(); err != 0) {
      return base::Fail(base::SysError(err).Wrap("could not open the argument line's signal descriptors: "));
    }
    size_ = windowSize(out_.Fd(), in_.Fd());
    buf_ += term::kWrapOn;
    buf_ += term::kPasteOn;
    if (auto st = draw(); !st) return base::Fail(st.error());
    term::Waits waits;
    waits.resize = &winch_;
    waits.ready = ending_.Fds();
    for (;;) {
      waits.deadline = resized_ ? std::optional(settleAt_) : std::nullopt;
      const term::Event e = console_.Next(waits);
      switch (e.kind) {
        case term::Event::Kind::Key: {
          if (e.key == term::CtrlKey('Z')) {
            console_.StopKey();
            break;
          }
          const Outcome o = editor_.FeedDeferred(e.key);
          if (editor_.TakeClearRequest()) screen_.Clear(buf_);
          if (o != Outcome::Editing) return o;
          break;
        }
        case term::Event::Kind::Idle:
          editor_.Settle();
          resized_ = false;
          if (auto st = draw(); !st) return base::Fail(st.error());
          break;
        case term::Event::Kind::Resize:
          resize();
          break;
        case term::Event::Kind::Deadline:
          if (resized_) {
            if (auto st = settled(); !st) return base::Fail(st.error());
          }
          break;
        case term::Event::Kind::Continued:
          if (auto st = draw(); !st) return base::Fail(st.error());
          break;
        case term::Event::Kind::Ready:
          ending_.TakeAt(e.ready);
          if (ending_.Caught() != 0) return Outcome::Entered;
          break;
        case term::Event::Kind::End:
          return Outcome::Entered;
        case term::Event::Kind::Failed:
          return base::Fail(*e.error);
        case term::Event::Kind::Input:
          break;
      }
    }
  }

  // The line as it stays, the menu rows gone, the cursor below it, and
  // bracketed paste off again.
  base::Status End() {
    const Frame f = Render(editor_, size_.width, size_.height, true);
    screen_.Draw(f, buf_);
    screen_.Finish(buf_);
    buf_ += term::kPasteOff;
    base::Status st = flush();
    if (st && settings_.onEnd) settings_.onEnd(static_cast<int>(f.rows.size()));
    return st;
  }

  const std::string& Text() const { return editor_.Text(); }

 private:
  base::Status draw() {
    // After a stop the shell has written below the line: a new one, with
    // auto-wrap and bracketed paste on again.
    if (console_.TakeContinued()) {
      screen_ = Screen();
      size_ = windowSize(out_.Fd(), in_.Fd());
      buf_ += term::kWrapOn;
      buf_ += term::kPasteOn;
    }
    screen_.Draw(Render(editor_, size_.width, size_.height), buf_);
    return flush();
  }

  // A window-size change: the terminal has rewrapped what is on screen.
  // The frame waits until the size has stayed for a moment, so that a
  // storm of sizes gets one frame, drawn at the last.
  void resize() {
    size_ = windowSize(out_.Fd(), in_.Fd());
    screen_.Resized(size_.width);
    resized_ = true;
    settleAt_ = std::chrono::steady_clock::now() + term::kEscapeWait;
  }

  // The size has stayed: the frame for it, unless it changed once more
  // (then wait again), or the window is too low for what is on screen,
  // whose top rows may then be out of reach, where a frame would leave
  // them as a stale copy; a window that holds them again gets them back,
  // and so gets the frame. A key draws at once all the same.
  base::Status settled() {
    const Size now = windowSize(out_.Fd(), in_.Fd());
    if (now.width != size_.width || now.height != size_.height) {
      resize();
      return {};
    }
    resized_ = false;
    if (!screen_.Fits(size_.height)) return {};
    return draw();
  }

  base::Status flush() {
    base::Status st = term::WriteAll(out_, buf_);
    buf_.clear();
    return st;
  }

  Editor editor_;
  const Settings& settings_;
  term::Console& console_;
  term::Reader& in_;
  term::Writer& out_;
  EndingSignals& ending_;
  base::SignalFd winch_{SIGWINCH};
  Screen screen_;
  Size size_;
  bool resized_ = false;  // a size change not drawn yet ...
  std::chrono::steady_clock::time_point settleAt_;  // ... drawn once the size stays till then
  std::string buf_;
};

}  // namespace

base::Result<std::string> ReadLine(const Settings& settings, term::Console& console) {
  std::fflush(stdout);
  term::RawMode mode(console, kLineMode);
  if (!mode.ok()) return base::Fail(mode.Status().error());
  base::Result<Outcome> outcome = Outcome::Entered;
  base::Status ended;
  std::string text;
  int signal = 0;
  {
    EndingSignals ending;
    LineSession session(settings, console, ending);
    outcome = session.Run();
    ended = session.End();
    // What was read past the line stays for the next reader.
    console.EndKeys();
    text = session.Text();
    // A signal that came while the line was being ended is not lost.
    ending.TakeAll();
    signal = ending.Caught();
  }
  base::Status restored = mode.Close();
  if (signal != 0) {
    // The line is ended on screen and the terminal given back: now the
    // signal has the effect it would have had.
    std::raise(signal);
    base::DieBy(signal);
  }
  if (!outcome) return base::Fail(outcome.error());
  if (!ended) return base::Fail(ended.error());
  if (!restored) return base::Fail(restored.error());
  if (*outcome == Outcome::Interrupted) {
    if (settings.onInterrupt) settings.onInterrupt();
    return base::Fail(base::Cancelled());
  }
  return text;
}

}  // namespace lineedit
