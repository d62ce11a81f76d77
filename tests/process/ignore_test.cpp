/*
 * Checks that a scoped guard ignores a signal while it lives, tells whether it was ignored before,
 * and restores the earlier disposition.
 */
#include "process/ignore.h"

#include <signal.h>

#include <gtest/gtest.h>

namespace {

TEST(IgnoredSignals, IgnoresWhileAliveAndPutsTheOldDispositionBack) {
  struct sigaction before {};
  sigaction(SIGUSR1, nullptr, &before);
  {
    process::IgnoredSignals ignored({SIGUSR1});
    EXPECT_FALSE(ignored.WasIgnored(SIGUSR1));
    struct sigaction now {};
    sigaction(SIGUSR1, nullptr, &now);
    EXPECT_EQ(now.sa_handler, SIG_IGN);
    {
      // The inner guard finds SIG_IGN already set, so its end must leave the signal ignored.
      process::IgnoredSignals inner({SIGUSR1});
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
