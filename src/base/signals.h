// Signal dispositions, in one place: scoped handling shared by everything
// that must tidy up before a termination signal ends the process (the
// switched terminal, a clone in progress), signals ignored for a while, and
// signal delivery through a descriptor.
#pragma once

#include <csignal>
#include <cstddef>
#include <initializer_list>
#include <iterator>
#include <vector>

#include "base/uniquefd.h"

namespace base {

// The signals that end a program run at a terminal: SIGTERM, SIGHUP,
// SIGINT and SIGQUIT.
inline constexpr int kTerminationSignals[] = {SIGTERM, SIGHUP, SIGINT, SIGQUIT};

// While alive, `handler` catches each termination signal that was not
// ignored when the scope began: a signal the process was told to ignore
// (nohup, a background job) stays ignored. The earlier dispositions come
// back on destruction. Scopes nest; destroy them in reverse order.
//
// With restartCalls, interrupted system calls restart (SA_RESTART); without,
// a blocking call returns EINTR, so that a network read gives up at once.
// The handler must be async-signal-safe.
class FatalSignals {
 public:
  using Handler = void (*)(int);
  explicit FatalSignals(Handler handler, bool restartCalls = true);
  ~FatalSignals();
  FatalSignals(const FatalSignals&) = delete;
  FatalSignals& operator=(const FatalSignals&) = delete;

  // From a handler: puts back, for sig, the disposition from before the
  // innermost live scope and raises sig again; the signal takes effect as
  // the handler returns. The process is taken to be on its way out: the
  // next Reraise reaches one scope further out. Async-signal-safe.
  static void Reraise(int sig);

 private:
  struct sigaction saved_[std::size(kTerminationSignals)] {};
  FatalSignals* outer_ = nullptr;
};

// Ends the process by sig with its default action, as if it had never been
// caught: default disposition, unblocked, raised. Async-signal-safe.
[[noreturn]] void DieBy(int sig);

// While alive, the given signals are ignored, as a shell ignores the
// signals meant for the command it waits for, or as a writer ignores
// SIGPIPE so that a closed pipe is a write error and not its death;
// destruction puts back the dispositions they had. Main thread only; guards
// nest in order.
class IgnoredSignals {
 public:
  explicit IgnoredSignals(std::initializer_list<int> sigs);
  ~IgnoredSignals();
  IgnoredSignals(const IgnoredSignals&) = delete;
  IgnoredSignals& operator=(const IgnoredSignals&) = delete;

  // Whether sig, one of those given, was ignored already before.
  bool WasIgnored(int sig) const;

 private:
  struct Saved {
    int sig;
    struct sigaction old;
  };
  std::vector<Saved> saved_;
};

// Delivers sig through a descriptor (signalfd) while alive. The signal is
// blocked in the calling thread, and threads started afterwards inherit
// the block: make it before starting any thread that must not take sig.
// Destruction closes the descriptor, drops a pending sig and puts the
// thread's old mask back, so a later sig reaches nothing of it.
class SignalFd {
 public:
  explicit SignalFd(int sig);
  ~SignalFd();
  SignalFd(const SignalFd&) = delete;
  SignalFd& operator=(const SignalFd&) = delete;

  // -1 when no descriptor could be made (then the signal never arrives).
  int Fd() const { return fd_.get(); }
  // Why no descriptor could be made (EMFILE: too many open files); 0 when
  // there is one.
  int Errno() const { return errno_; }
  // Takes every pending delivery; true when there was at least one.
  bool Drain();

 private:
  int sig_;
  sigset_t oldMask_{};
  UniqueFd fd_;
  int errno_ = 0;
};

}  // namespace base
