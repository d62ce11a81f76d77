/*
 * Checks the texts that describe how a program ended, first for bare signal numbers and then for
 * whole wait statuses. The statuses are put together by exited() and signalled(), so no process
 * has to be started or killed. Signals without a name are expected to show their number.
 */
#include "process/status.h"

#include <signal.h>
#include <sys/wait.h>

#include <gtest/gtest.h>

namespace {

TEST(SignalName, FixedLowerCaseDescriptions) {
  const struct {
    int sig;
    const char* name;
  } cases[] = {
      {SIGHUP, "hangup"},
      {SIGINT, "interrupt"},
      {SIGQUIT, "quit"},
      {SIGILL, "illegal instruction"},
      {SIGABRT, "aborted"},
      {SIGBUS, "bus error"},
      {SIGFPE, "floating point exception"},
      {SIGKILL, "killed"},
      {SIGUSR1, "user defined signal 1"},
      {SIGSEGV, "segmentation fault"},
      {SIGPIPE, "broken pipe"},
      {SIGTERM, "terminated"},
      {SIGXCPU, "CPU time limit exceeded"},
      {SIGIO, "I/O possible"},
      {SIGSYS, "bad system call"},
      {0, "signal 0"},
      {40, "signal 40"},
  };
  for (const auto& c : cases) EXPECT_EQ(process::SignalName(c.sig), c.name) << c.sig;
}

// Wait statuses built the way the kernel reports them.
int exited(int code) { return code << 8; }
// The signal sits in the low seven bits and 0x80 marks a core dump: SIGSEGV (11) with a core is
// 0x8b.
int signalled(int sig, bool core) { return sig | (core ? 0x80 : 0); }

TEST(StatusFailure, Texts) {
  EXPECT_TRUE(process::StatusFailure(exited(0)));
  const struct {
    int status;
    const char* text;
  } cases[] = {
      {exited(1), "exit status 1"},
      {exited(2), "exit status 2"},
      {exited(255), "exit status 255"},
      {signalled(SIGINT, false), "signal: interrupt"},
      {signalled(SIGKILL, false), "signal: killed"},
      {signalled(SIGSEGV, true), "signal: segmentation fault (core dumped)"},
      {signalled(SIGQUIT, true), "signal: quit (core dumped)"},
  };
  for (const auto& c : cases) {
    auto failure = process::StatusFailure(c.status);
    // Fatal, because the next line reads the error, which a success does not have.
    ASSERT_FALSE(failure) << c.text;
    EXPECT_EQ(failure.error().Message(), c.text);
  }
}

}  // namespace
