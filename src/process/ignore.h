// Ignoring signals for a while, as a shell does for the signals meant for
// the command it waits for.
#pragma once

#include <signal.h>

#include <initializer_list>
#include <vector>

namespace process {

// While alive, the given signals are ignored; destruction puts back the
// dispositions they had. Main thread only; guards nest in order.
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

}  // namespace process
