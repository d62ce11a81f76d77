/*
 * Hides signal interruptions from callers of poll: one loop restarts with the full timeout, the
 * other recomputes what is left before a deadline.
 */
#include "base/poll.h"

#include <algorithm>
#include <cerrno>
#include <climits>

namespace base {

int PollRetry(std::span<pollfd> fds, int timeoutMs) {
  for (;;) {
    const int r = poll(fds.data(), static_cast<nfds_t>(fds.size()), timeoutMs);
    if (r >= 0 || errno != EINTR) return r;
  }
}

int PollUntil(std::span<pollfd> fds, std::chrono::steady_clock::time_point deadline) {
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return 0;
    // Clamped because poll takes an int: a larger count could turn negative in the cast, and poll
    // would then wait without limit.
    const int timeoutMs = static_cast<int>(std::min<std::chrono::milliseconds::rep>(left.count(), INT_MAX));
    const int r = poll(fds.data(), static_cast<nfds_t>(fds.size()), timeoutMs);
    if (r >= 0 || errno != EINTR) return r;
  }
}

bool WaitReady(int fd, short events) {
  pollfd p{fd, events, 0};
  return PollRetry(std::span<pollfd>(&p, 1)) >= 0;
}

}  // namespace base
