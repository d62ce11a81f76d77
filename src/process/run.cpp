#include "process/run.h"

#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <utility>

#include "base/signals.h"
#include "process/child.h"
#include "process/lookup.h"
#include "process/status.h"

namespace process {

namespace {

// A pipe end the parent reads and the buffer its bytes go into.
struct Source {
  base::UniqueFd fd;
  Buffer* into;
};

// Reads every source until each is at its end, or until every program in
// pids has ended: then only what is already in the pipes is read. A program
// may leave a child of its own running with the pipe open (an opener that
// starts a viewer and returns); the run ends with the program, not with that
// child. Without a way to watch the programs end (no pidfd), reads go on to
// the end of every source. A source whose read fails is closed, so its
// writer is not left blocked on it.
void collect(std::vector<Source>& sources, const std::vector<pid_t>& pids) {
  std::vector<base::UniqueFd> running;
  for (pid_t pid : pids) {
    // (glibc 2.36 declares pidfd_open without C linkage: the call is direct.)
    base::UniqueFd fd(static_cast<int>(syscall(SYS_pidfd_open, pid, 0)));
    if (!fd) {
      running.clear();
      break;
    }
    running.push_back(std::move(fd));
  }
  const bool watching = !running.empty();
  // After the programs have ended: reads while the pipes have bytes, a
  // bounded number for each pipe, so that a child left writing cannot hold
  // the run (one read takes all a pipe holds).
  std::size_t drainReads = 0;
  std::size_t drainBudget = 0;
  bool draining = false;
  constexpr std::size_t kDrainReadsPerPipe = 64;
  std::vector<pollfd> fds;
  std::vector<Source*> open;
  while (true) {
    fds.clear();
    open.clear();
    for (Source& s : sources) {
      if (!s.fd) continue;
      fds.push_back(pollfd{s.fd.get(), POLLIN, 0});
      open.push_back(&s);
    }
    if (fds.empty()) return;
    const std::size_t pipes = fds.size();
    for (const base::UniqueFd& fd : running) fds.push_back(pollfd{fd.get(), POLLIN, 0});
    const int ready = poll(fds.data(), fds.size(), draining ? 0 : -1);
    if (ready < 0) {
      if (errno == EINTR) continue;
      for (Source* s : open) s->fd.reset();
      return;
    }
    if (draining && (ready == 0 || drainReads >= drainBudget)) {
      for (Source* s : open) s->fd.reset();
      return;
    }
    for (std::size_t i = pipes; i < fds.size(); ++i) {
      if (fds[i].revents != 0) running[i - pipes].reset();
    }
    std::erase_if(running, [](const base::UniqueFd& fd) { return !fd; });
    if (watching && running.empty() && !draining) {
      draining = true;
      drainBudget = kDrainReadsPerPipe * pipes;
    }
    for (std::size_t i = 0; i < pipes; ++i) {
      if (fds[i].revents == 0) continue;
      if (draining) ++drainReads;
      auto n = open[i]->into->ReadFrom(fds[i].fd);
      if (n && *n > 0) continue;
      if (!n && (n.error().Errno() == EINTR || n.error().Errno() == EAGAIN)) continue;
      open[i]->fd.reset();
    }
  }
}

// The run's signal set-up: SIGINT and SIGQUIT ignored here while alive, and
// the signals a child gets at their default disposition. A SIGCHLD ignored
// from outside (inherited over exec) would have the kernel reap the children
// itself, and waiting for them fail; it is at its default while alive.
class RunSignals {
 public:
  RunSignals() : ignored_({SIGINT, SIGQUIT}) {
    sigemptyset(&defaults_);
    sigaddset(&defaults_, SIGPIPE);
    for (int sig : {SIGINT, SIGQUIT}) {
      if (!ignored_.WasIgnored(sig)) sigaddset(&defaults_, sig);
    }
    if (sigaction(SIGCHLD, nullptr, &oldChld_) == 0 && !(oldChld_.sa_flags & SA_SIGINFO) &&
        oldChld_.sa_handler == SIG_IGN) {
      struct sigaction dfl {};
      dfl.sa_handler = SIG_DFL;
      sigemptyset(&dfl.sa_mask);
      restoreChld_ = sigaction(SIGCHLD, &dfl, nullptr) == 0;
    }
  }
  ~RunSignals() {
    if (restoreChld_) sigaction(SIGCHLD, &oldChld_, nullptr);
  }
  RunSignals(const RunSignals&) = delete;
  RunSignals& operator=(const RunSignals&) = delete;
  const sigset_t& ChildDefaults() const { return defaults_; }

 private:
  base::IgnoredSignals ignored_;
  sigset_t defaults_;
  struct sigaction oldChld_ {};
  bool restoreChld_ = false;
};

Ending emptyCommand() { return Ending{base::Fail("empty command"), 0}; }

// The ending of a waited-for child.
Ending ended(Child& child) {
  auto status = child.Wait();
  if (!status) return Ending{base::Fail(status.error()), 0};
  return Ending{StatusFailure(*status), WIFSIGNALED(*status) ? WTERMSIG(*status) : 0};
}

// Looks up and starts one program; the failure is the program's start
// failure.
base::Result<Child> start(const std::vector<std::string>& words, const Stdio& stdio,
                          const RunSignals& signals) {
  auto path = LookPath(words.front());
  if (!path) return base::Fail(path.error());
  return Spawn(*path, words, stdio, signals.ChildDefaults());
}

}  // namespace

Ending Run(const std::vector<std::string>& words, Buffer& out) {
  if (words.empty()) return emptyCommand();
  auto pipe = MakePipe();
  if (!pipe) return Ending{base::Fail(pipe.error()), 0};

  RunSignals signals;
  const Stdio stdio{-1, pipe->write.get(), pipe->write.get()};
  auto child = start(words, stdio, signals);
  pipe->write.reset();
  if (!child) return Ending{base::Fail(child.error()), 0};

  std::vector<Source> sources;
  sources.push_back(Source{std::move(pipe->read), &out});
  collect(sources, {child->pid()});
  return ended(*child);
}

std::vector<Ending> RunPipeline(const std::vector<std::vector<std::string>>& stages, Buffer& out,
                                Buffer& err) {
  const std::size_t n = stages.size();
  std::vector<std::optional<Ending>> failed(n);
  std::vector<Child> children(n);
  std::vector<Source> sources;
  sources.reserve(n + 1);

  RunSignals signals;
  base::UniqueFd input;  // the read end of the previous connection
  for (std::size_t i = 0; i < n; ++i) {
    // Standard output: a connection to the next stage, or the pipe into
    // out; standard error: a pipe of its own into err.
    auto outPipe = MakePipe();
    auto errPipe = MakePipe();
    if (!outPipe || !errPipe) {
      failed[i] = Ending{base::Fail(!outPipe ? outPipe.error() : errPipe.error()), 0};
      input.reset();
      continue;
    }
    base::UniqueFd nextInput;
    if (i + 1 < n) {
      nextInput = std::move(outPipe->read);
    } else {
      sources.push_back(Source{std::move(outPipe->read), &out});
    }
    sources.push_back(Source{std::move(errPipe->read), &err});

    if (stages[i].empty()) {
      failed[i] = emptyCommand();
    } else {
      const Stdio stdio{input ? input.get() : -1, outPipe->write.get(), errPipe->write.get()};
      auto child = start(stages[i], stdio, signals);
      if (child) {
        children[i] = std::move(*child);
      } else {
        failed[i] = Ending{base::Fail(child.error()), 0};
      }
    }
    // The parent's copies go as soon as the stage using them has started
    // (or could not be): a reader sees the end of its input when its writer
    // ends, and a writer whose reader is gone is cut off. The write ends
    // close at the end of this iteration.
    input = std::move(nextInput);
  }
  input.reset();

  std::vector<pid_t> pids;
  for (const Child& c : children) {
    if (c.held()) pids.push_back(c.pid());
  }
  collect(sources, pids);

  std::vector<Ending> endings;
  endings.reserve(n);
  for (std::size_t i = 0; i < n; ++i) {
    endings.push_back(failed[i] ? std::move(*failed[i]) : ended(children[i]));
  }
  return endings;
}

}  // namespace process
