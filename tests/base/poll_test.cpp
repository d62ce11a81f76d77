#include "base/poll.h"

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>

#include <gtest/gtest.h>

#include "../support/child.h"

namespace {

volatile sig_atomic_t gAlarmed = 0;

// A signal whose handler does not restart calls, arriving while the wait
// goes on: the wait is tried again and ends as it would have without it.
TEST(PollRetry, AnInterruptedWaitIsTriedAgain) {
  struct Case {
    const char* name;
    bool ready;   // the descriptor has input
    int timeout;  // milliseconds
    int want;
  };
  for (const Case& c : {Case{"times out", false, 300, 0}, Case{"ready", true, -1, 1}}) {
    SCOPED_TRACE(c.name);
    const int status = testing_support::inChild([&] {
      int p[2];
      if (pipe(p) != 0) _exit(10);
      struct sigaction act {};
      act.sa_handler = [](int) { gAlarmed = 1; };
      sigemptyset(&act.sa_mask);
      sigaction(SIGALRM, &act, nullptr);
      if (c.ready) {
        // Written by the handler itself, so that the signal comes first.
        static int writeEnd = -1;
        writeEnd = p[1];
        act.sa_handler = [](int) {
          gAlarmed = 1;
          (void)!write(writeEnd, "x", 1);
        };
        sigaction(SIGALRM, &act, nullptr);
      }
      ualarm(20000, 0);
      pollfd fds[] = {{p[0], POLLIN, 0}};
      const int r = base::PollRetry(fds, c.timeout);
      if (!gAlarmed) _exit(11);
      _exit(r == c.want ? 0 : 12);
    });
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 0);
  }
}

// The wait ends at the deadline, a signal in between or not; a deadline
// already gone polls nothing, even on a ready descriptor.
TEST(PollUntil, WaitsToTheDeadlineThroughSignals) {
  using std::chrono::milliseconds;
  using std::chrono::steady_clock;
  struct Case {
    const char* name;
    bool ready;       // the descriptor has input
    int deadlineMs;   // from the start; negative is already gone
    bool signalled;   // an interrupting signal comes before the deadline
    int want;
  };
  for (const Case& c : {Case{"ready", true, 5000, false, 1},
                        Case{"times out", false, 100, false, 0},
                        Case{"interrupted, then times out", false, 300, true, 0},
                        Case{"deadline gone", true, -10, false, 0}}) {
    SCOPED_TRACE(c.name);
    const int status = testing_support::inChild([&] {
      int p[2];
      if (pipe(p) != 0) _exit(10);
      if (c.ready && write(p[1], "x", 1) != 1) _exit(10);
      gAlarmed = 0;
      struct sigaction act {};
      act.sa_handler = [](int) { gAlarmed = 1; };
      sigemptyset(&act.sa_mask);
      sigaction(SIGALRM, &act, nullptr);
      if (c.signalled) ualarm(20000, 0);
      const auto start = steady_clock::now();
      const auto deadline = start + milliseconds(c.deadlineMs);
      pollfd fds[] = {{p[0], POLLIN, 0}};
      const int r = base::PollUntil(fds, deadline);
      const auto end = steady_clock::now();
      if (c.signalled && !gAlarmed) _exit(11);
      if (r != c.want) _exit(12);
      // A timed-out wait lasted to the deadline (to the millisecond poll
      // counts in), however often it began again.
      if (r == 0 && c.deadlineMs > 0 && end < deadline - milliseconds(1)) _exit(13);
      _exit(0);
    });
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 0);
  }
}

TEST(WaitReady, ReturnsOnceTheDescriptorIsReady) {
  int p[2];
  ASSERT_EQ(pipe(p), 0);
  ASSERT_EQ(write(p[1], "x", 1), 1);
  EXPECT_TRUE(base::WaitReady(p[0], POLLIN));
  close(p[0]);
  close(p[1]);
}

}  // namespace
