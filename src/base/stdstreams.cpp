#include "base/stdstreams.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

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
  std::string message = "could not write to " + std::string(what);
  if (err != 0) message += ": " + SysMessage(err);
  return Fail(std::move(message));
}

}  // namespace base
