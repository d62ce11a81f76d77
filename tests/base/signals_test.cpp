#include "base/signals.h"

#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

#include <gtest/gtest.h>

#include "../support/child.h"

namespace {

using testing_support::inChild;

volatile sig_atomic_t gCaught = 0;
void countAndReraise(int sig) {
  gCaught = gCaught + 1;
  base::FatalSignals::Reraise(sig);
}
void justCount(int) { gCaught = gCaught + 1; }

// Nested scopes: the inner handler's Reraise hands the signal to the outer
// handler, whose Reraise hands it to the default action.
TEST(FatalSignals, ReraiseWalksOutwardToTheDefault) {
  const int status = inChild([] {
    base::FatalSignals outer(countAndReraise);
    base::FatalSignals inner(countAndReraise);
    kill(getpid(), SIGTERM);
    _exit(20 + gCaught);
  });
  ASSERT_TRUE(WIFSIGNALED(status)) << status;
  EXPECT_EQ(WTERMSIG(status), SIGTERM);
}

TEST(FatalSignals, IgnoredSignalsStayIgnoredAndDispositionsComeBack) {
  const int status = inChild([] {
    signal(SIGHUP, SIG_IGN);
    {
      base::FatalSignals scope(justCount);
      kill(getpid(), SIGHUP);   // ignored: not counted
      kill(getpid(), SIGQUIT);  // caught
      if (gCaught != 1) _exit(10);
    }
    struct sigaction now {};
    sigaction(SIGQUIT, nullptr, &now);
    if (now.sa_handler != SIG_DFL) _exit(11);
    sigaction(SIGHUP, nullptr, &now);
    if (now.sa_handler != SIG_IGN) _exit(12);
    _exit(0);
  });
  ASSERT_TRUE(WIFEXITED(status)) << status;
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

// While the descriptor lives the signal arrives on it; afterwards a new
// one reaches nothing (the default for SIGWINCH is to ignore it), and the
// mask is what it was.
TEST(SignalFd, DeliversWhileAliveAndNothingAfter) {
  const int status = inChild([] {
    sigset_t before;
    pthread_sigmask(SIG_SETMASK, nullptr, &before);
    {
      base::SignalFd winch(SIGWINCH);
      if (winch.Fd() < 0) _exit(10);
      if (winch.Drain()) _exit(11);
      kill(getpid(), SIGWINCH);
      pollfd p{winch.Fd(), POLLIN, 0};
      if (poll(&p, 1, 1000) != 1) _exit(12);
      if (!winch.Drain()) _exit(13);
      kill(getpid(), SIGWINCH);  // pending when the scope ends: dropped
    }
    sigset_t after;
    pthread_sigmask(SIG_SETMASK, nullptr, &after);
    if (sigismember(&after, SIGWINCH) != sigismember(&before, SIGWINCH)) _exit(14);
    sigset_t pending;
    sigpending(&pending);
    if (sigismember(&pending, SIGWINCH)) _exit(15);
    _exit(0);
  });
  ASSERT_TRUE(WIFEXITED(status)) << status;
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST(IgnoredSignals, IgnoresWhileAliveAndPutsTheOldDispositionBack) {
  struct sigaction before {};
  sigaction(SIGUSR1, nullptr, &before);
  {
    base::IgnoredSignals ignored({SIGUSR1});
    EXPECT_FALSE(ignored.WasIgnored(SIGUSR1));
    struct sigaction now {};
    sigaction(SIGUSR1, nullptr, &now);
    EXPECT_EQ(now.sa_handler, SIG_IGN);
    {
      base::IgnoredSignals inner({SIGUSR1});
      EXPECT_TRUE(inner.WasIgnored(SIGUSR1));
    }
    sigaction(SIGUSR1, nullptr, &now);
    EXPECT_EQ(now.sa_handler, SIG_IGN);
  }
  struct sigaction after {};
  sigaction(SIGUSR1, nullptr, &after);
  EXPECT_EQ(after.sa_handler, before.sa_handler);
}

}  // namespace
