#include "base/signals.h"

#include <sys/signalfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace base {

namespace {
// The innermost live scope; read by Reraise inside handlers.
FatalSignals* volatile gInnermost = nullptr;
}  // namespace

FatalSignals::FatalSignals(Handler handler, bool restartCalls) : outer_(gInnermost) {
  struct sigaction act {};
  act.sa_handler = handler;
  sigemptyset(&act.sa_mask);
  // One handler at a time: a second signal waits until the first is dealt with.
  for (int sig : kTerminationSignals) sigaddset(&act.sa_mask, sig);
  act.sa_flags = restartCalls ? SA_RESTART : 0;
  for (std::size_t i = 0; i < std::size(kTerminationSignals); ++i) {
    sigaction(kTerminationSignals[i], nullptr, &saved_[i]);
  }
  // Published before any handler can run, so Reraise always finds the saved set.
  gInnermost = this;
  for (std::size_t i = 0; i < std::size(kTerminationSignals); ++i) {
    if (saved_[i].sa_handler == SIG_IGN) continue;
    sigaction(kTerminationSignals[i], &act, nullptr);
  }
}

FatalSignals::~FatalSignals() {
  for (std::size_t i = 0; i < std::size(kTerminationSignals); ++i) {
    sigaction(kTerminationSignals[i], &saved_[i], nullptr);
  }
  gInnermost = outer_;
}

void FatalSignals::Reraise(int sig) {
  const int savedErrno = errno;
  if (FatalSignals* scope = gInnermost) {
    for (std::size_t i = 0; i < std::size(kTerminationSignals); ++i) {
      if (kTerminationSignals[i] == sig) sigaction(sig, &scope->saved_[i], nullptr);
    }
    // The signal is on its way out: when an outer scope's handler takes it
    // next, its own Reraise must reach what was there before that scope.
    gInnermost = scope->outer_;
  } else {
    signal(sig, SIG_DFL);
  }
  raise(sig);
  errno = savedErrno;
}

void DieBy(int sig) {
  signal(sig, SIG_DFL);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, sig);
  sigprocmask(SIG_UNBLOCK, &set, nullptr);
  raise(sig);
  _exit(128 + sig);
}

SignalFd::SignalFd(int sig) : sig_(sig) {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, sig);
  pthread_sigmask(SIG_BLOCK, &set, &oldMask_);
  fd_.reset(signalfd(-1, &set, SFD_CLOEXEC | SFD_NONBLOCK));
  if (!fd_) errno_ = errno;
}

SignalFd::~SignalFd() {
  // A delivery still pending would be acted on as soon as the signal is
  // unblocked: take it first.
  (void)Drain();
  fd_.reset();
  if (!sigismember(&oldMask_, sig_)) {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, sig_);
    timespec none{};
    while (sigtimedwait(&set, nullptr, &none) == sig_) {
    }
  }
  pthread_sigmask(SIG_SETMASK, &oldMask_, nullptr);
}

bool SignalFd::Drain() {
  if (!fd_) return false;
  bool any = false;
  signalfd_siginfo info;
  while (read(fd_.get(), &info, sizeof info) == static_cast<ssize_t>(sizeof info)) any = true;
  return any;
}

IgnoredSignals::IgnoredSignals(std::initializer_list<int> sigs) {
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  for (int sig : sigs) {
    Saved s{sig, {}};
    if (sigaction(sig, &ignore, &s.old) == 0) saved_.push_back(s);
  }
}

IgnoredSignals::~IgnoredSignals() {
  for (auto s = saved_.rbegin(); s != saved_.rend(); ++s) sigaction(s->sig, &s->old, nullptr);
}

bool IgnoredSignals::WasIgnored(int sig) const {
  for (const Saved& s : saved_) {
    if (s.sig == sig) return !(s.old.sa_flags & SA_SIGINFO) && s.old.sa_handler == SIG_IGN;
  }
  return false;
}

}  // namespace base
