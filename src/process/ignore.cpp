/*
 * Switches signals to ignored and keeps each disposition it replaced, for restoring and for
 * WasIgnored.
 */
#include "process/ignore.h"

#include <ranges>

namespace process {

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
  // Reverse order lets a signal given twice end at its original disposition.
  for (const Saved& s : std::views::reverse(saved_)) sigaction(s.sig, &s.old, nullptr);
}

bool IgnoredSignals::WasIgnored(int sig) const {
  for (const Saved& s : saved_) {
    // With SA_SIGINFO set, sa_handler is not the member in use.
    if (s.sig == sig) return !(s.old.sa_flags & SA_SIGINFO) && s.old.sa_handler == SIG_IGN;
  }
  return false;
}

}  // namespace process
