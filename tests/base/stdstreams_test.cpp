#include "base/stdstreams.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

namespace {

bool isNullDevice(int fd) {
  struct stat st {}, null {};
  return fstat(fd, &st) == 0 && stat("/dev/null", &null) == 0 && S_ISCHR(st.st_mode) &&
         st.st_rdev == null.st_rdev;
}

// In a child: close the descriptors of `closed`, mend, and exit 0 when each
// of 0, 1 and 2 is open, the closed ones on the null device, and the next
// file opened gets a descriptor above 2.
[[noreturn]] void mendAndCheck(std::initializer_list<int> closed) {
  for (int fd : closed) close(fd);
  base::OpenStandardDescriptors();
  bool ok = true;
  for (int fd : closed) ok = ok && isNullDevice(fd);
  for (int fd = 0; fd <= 2; ++fd) ok = ok && fcntl(fd, F_GETFD) != -1;
  const int next = open("/dev/null", O_RDONLY);
  std::_Exit(ok && next > 2 ? 0 : 1);
}

TEST(OpenStandardDescriptors, NullDeviceOntoEachClosedOne) {
  EXPECT_EXIT(mendAndCheck({0}), ::testing::ExitedWithCode(0), "");
  EXPECT_EXIT(mendAndCheck({1}), ::testing::ExitedWithCode(0), "");
  EXPECT_EXIT(mendAndCheck({0, 1, 2}), ::testing::ExitedWithCode(0), "");
  // Open ones are left as they are.
  EXPECT_EXIT(mendAndCheck({}), ::testing::ExitedWithCode(0), "");
}

// Writes, optionally flushes by hand first (the failure's reason is then
// gone from stdio), and reports the result of FlushStandardOutput on
// standard error: its message and the system error it carries.
[[noreturn]] void writeAndReport(bool flushFirst) {
  std::fputs("tips\n", stdout);
  if (flushFirst) (void)std::fflush(stdout);
  const base::Status status = base::FlushStandardOutput();
  std::fprintf(stderr, "[%s|%d]", status ? "ok" : status.error().Message().c_str(),
               status ? 0 : status.error().Errno());
  std::_Exit(status ? 0 : 1);
}

// In a child with standard output on /dev/full.
[[noreturn]] void writeToFull(bool flushFirst) {
  const int full = open("/dev/full", O_WRONLY);
  dup2(full, STDOUT_FILENO);
  writeAndReport(flushFirst);
}

// The same with standard output a pipe whose reader has gone.
[[noreturn]] void writeToClosedPipe(bool flushFirst) {
  signal(SIGPIPE, SIG_IGN);
  int ends[2];
  if (pipe(ends) != 0) std::_Exit(2);
  close(ends[0]);
  dup2(ends[1], STDOUT_FILENO);
  writeAndReport(flushFirst);
}

TEST(FlushStandardOutput, ReportsAFailedWriteWithTheSystemsReason) {
  EXPECT_EXIT(writeToFull(false), ::testing::ExitedWithCode(1),
              "\\[could not write to standard output: no space left on device\\|28\\]");
  EXPECT_EXIT(writeToFull(true), ::testing::ExitedWithCode(1),
              "\\[could not write to standard output: no space left on device\\|28\\]");
  // An empty write to a pipe tells nothing of its reader.
  EXPECT_EXIT(writeToClosedPipe(false), ::testing::ExitedWithCode(1),
              "\\[could not write to standard output: broken pipe\\|32\\]");
  EXPECT_EXIT(writeToClosedPipe(true), ::testing::ExitedWithCode(1),
              "\\[could not write to standard output: broken pipe\\|32\\]");
}

TEST(FlushStandardOutput, SucceedsWhenAllArrived) {
  EXPECT_EXIT(
      {
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, STDOUT_FILENO);
        std::fputs("tips\n", stdout);
        std::_Exit(base::FlushStandardOutput() ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
