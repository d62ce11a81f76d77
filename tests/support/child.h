// Running a piece of a test in a child process.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

namespace testing_support {

// Runs body in a child process and returns its wait status, so that
// process-wide state (the colour switch, signal dispositions) and deaths
// stay out of the test binary. The child exits 0 when body returns.
template <class F>
int inChild(F body) {
  const pid_t pid = fork();
  if (pid == 0) {
    body();
    _exit(0);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return status;
}

}  // namespace testing_support
