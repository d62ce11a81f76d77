#include "base/poll.h"

#include <cerrno>

namespace base {

int PollRetry(std::span<pollfd> fds, int timeoutMs) {
  for (;;) {
    const int r = poll(fds.data(), static_cast<nfds_t>(fds.size()), timeoutMs);
    if (r >= 0 || errno != EINTR) return r;
  }
}

bool WaitReady(int fd, short events) {
  pollfd p{fd, events, 0};
  return PollRetry(std::span<pollfd>(&p, 1)) >= 0;
}

}  // namespace base
