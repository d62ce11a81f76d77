#include "process/run.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <optional>
#include <utility>

#include "base/signals.h"
#include "process/lookup.h"
#include "process/status.h"

namespace process {

namespace {

// The programs of the run under way, for the signal handler: slot i holds
// stage i's process while it may still be signalled (0 before it starts
// and once it has ended).
std::atomic<pid_t*> gRunning{nullptr};
std::atomic<std::size_t> gRunningCount{0};
volatile std::sig_atomic_t gPassedOn = 0;

// Passes a termination signal on to every program of the run.
void passOn(int sig) {
  gPassedOn = sig;
  pid_t* const pids = gRunning.load();
  const std::size_t n = gRunningCount.load();
  for (std::size_t i = 0; pids != nullptr && i < n; ++i) {
    if (pids[i] > 0) kill(pids[i], sig);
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

// While alive, SIGTERM and SIGHUP (unless ignored on entry) are passed on
// to the programs in `pids`; the slots are the caller's.
class PassedOnSignals {
 public:
  explicit PassedOnSignals(std::vector<pid_t>& pids) {
    gPassedOn = 0;
    gRunningCount.store(0);
    gRunning.store(pids.data());
    gRunningCount.store(pids.size());
    fatal_.emplace(passOn);
  }
  ~PassedOnSignals() {
    fatal_.reset();
    gRunningCount.store(0);
    gRunning.store(nullptr);
  }
  PassedOnSignals(const PassedOnSignals&) = delete;
  PassedOnSignals& operator=(const PassedOnSignals&) = delete;

  int PassedOn() const { return gPassedOn; }

 private:
  std::optional<base::FatalSignals> fatal_;
};

// SIGTERM and SIGHUP held back while alive, so that none arrives between a
// program's start and its slot being filled; a held one arrives at the end.
class HeldTermination {
 public:
  HeldTermination() {
    sigset_t held;
    sigemptyset(&held);
    sigaddset(&held, SIGTERM);
    sigaddset(&held, SIGHUP);
    pthread_sigmask(SIG_BLOCK, &held, &old_);
  }
  ~HeldTermination() { pthread_sigmask(SIG_SETMASK, &old_, nullptr); }
  HeldTermination(const HeldTermination&) = delete;
  HeldTermination& operator=(const HeldTermination&) = delete;

 private:
  sigset_t old_{};
};

Ending emptyCommand() { return Ending{base::Fail("empty command"), 0}; }

// Waits until the child has ended, clears its slot while it can still be
// signalled without harm (a zombie), then reaps it.
Ending ended(Child& child, pid_t& slot) {
  siginfo_t info{};
  while (waitid(P_PID, static_cast<id_t>(child.Pid()), &info, WEXITED | WNOWAIT) != 0 &&
         errno == EINTR) {
  }
  slot = 0;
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

Endings RunPipeline(const std::vector<std::vector<std::string>>& stages, const Stdio& stdio,
                    const std::function<void()>& started) {
  const std::size_t n = stages.size();
  std::vector<std::optional<Ending>> failed(n);
  std::vector<Child> children(n);
  std::vector<pid_t> pids(n, 0);

  RunSignals signals;
  PassedOnSignals passing(pids);
  {
    HeldTermination held;
    base::UniqueFd input;  // the read end of the previous connection
    for (std::size_t i = 0; i < n; ++i) {
      // Standard output: a connection to the next stage, or the caller's.
      base::UniqueFd nextInput;
      base::UniqueFd output;
      if (i + 1 < n) {
        auto pipe = MakePipe();
        if (!pipe) {
          failed[i] = Ending{base::Fail(pipe.error()), 0};
          input.reset();
          continue;
        }
        nextInput = std::move(pipe->read);
        output = std::move(pipe->write);
      }
      if (stages[i].empty()) {
        failed[i] = emptyCommand();
      } else {
        const Stdio own{i == 0 ? stdio.in : (input ? input.get() : -1),
                        output ? output.get() : stdio.out, stdio.err};
        auto child = start(stages[i], own, signals);
        if (child) {
          pids[i] = child->Pid();
          children[i] = std::move(*child);
        } else {
          failed[i] = Ending{base::Fail(child.error()), 0};
        }
      }
      // The parent's pipe ends go as soon as the stage using them has
      // started (or could not be): a reader sees the end of its input when
      // its writer ends, and a writer whose reader is gone is cut off.
      input = std::move(nextInput);
    }
  }
  // A termination signal meanwhile is passed on at once and waited out
  // below, as during the waits.
  if (started) started();

  Endings out;
  out.stages.reserve(n);
  for (std::size_t i = 0; i < n; ++i) {
    out.stages.push_back(failed[i] ? std::move(*failed[i]) : ended(children[i], pids[i]));
  }
  out.passedOn = passing.PassedOn();
  return out;
}

}  // namespace process
