// Waiting on descriptors: poll(2) with the waits a signal interrupts tried
// again, the one place that does so.
#pragma once

#include <poll.h>

#include <chrono>
#include <span>

namespace base {

// poll(2) on fds, tried again (with the same timeout) while a signal
// interrupts it. The number of ready descriptors, 0 when the timeout
// (milliseconds; -1 for none) passed first, or -1 with errno set.
int PollRetry(std::span<pollfd> fds, int timeoutMs = -1);

// poll(2) on fds until `deadline`, tried again with the time left while a
// signal interrupts it. The number of ready descriptors, 0 when the
// deadline passed first (without a poll when less than a millisecond is
// left), or -1 with errno set.
int PollUntil(std::span<pollfd> fds, std::chrono::steady_clock::time_point deadline);

// Waits until fd is ready for `events` (or has an error or hang-up); false,
// with errno set, when poll fails.
bool WaitReady(int fd, short events);

}  // namespace base
