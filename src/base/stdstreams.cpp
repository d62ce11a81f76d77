#include "base/stdstreams.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "base/poll.h"

namespace base {

void OpenStandardDescriptors() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    // The lowest free descriptor is fd itself: those below it are open.
    const int null = ::open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
    if (null >= 0 && null != fd) {
      ::dup2(null, fd);
      ::close(null);
    }
  }
}

base::Status FlushStandardOutput() { return Flush(stdout, "standard output"); }

base::Status Flush(std::FILE* stream, std::string_view what) {
  errno = 0;
  const bool flushed = std::fflush(stream) == 0;
  int err = flushed ? 0 : errno;
  if (flushed && !std::ferror(stream)) return {};
  // stdio drops the bytes of a failed write and keeps only the error flag:
  // an empty write tells the reason of a lasting failure (a full device, a
  // closed descriptor).
  if (err == 0 && ::write(::fileno(stream), "", 0) < 0) err = errno;
  // An empty write to a pipe tells nothing; poll tells a closed reading end.
  struct stat st {};
  pollfd p{::fileno(stream), 0, 0};
  if (err == 0 && ::fstat(p.fd, &st) == 0 && S_ISFIFO(st.st_mode) && PollRetry({&p, 1}, 0) == 1 &&
      (p.revents & POLLERR) != 0) {
    err = EPIPE;
  }
  std::string message = "could not write to " + std::string(what);
  if (err == 0) return Fail(std::move(message));
  return Fail(Error(message + ": " + SysMessage(err), ErrorKind::System, err));
}

}  // namespace base
