/*
 * Writes bytes to a descriptor through write(2). WriteSome retries until one call is accepted or
 * fails for good; WriteAllWith repeats such a function on the remaining bytes, and WriteAll joins
 * the two. WriteOnce stands apart and neither retries nor reports.
 */
#include "base/writeall.h"

#include <unistd.h>

#include <cerrno>

#include "base/poll.h"

namespace base {

Result<std::size_t> WriteSome(int fd, std::string_view bytes) {
  if (bytes.empty()) return std::size_t{0};
  for (;;) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n >= 0) return static_cast<std::size_t>(n);
    if (errno == EAGAIN || errno == EWOULDBLOCK) {
      // A descriptor left non-blocking (by another program sharing it) must
      // not cut a write short.
      (void)WaitReady(fd, POLLOUT);
    } else if (errno != EINTR) {
      return Fail(SysError(errno));
    }
  }
}

Status WriteAllWith(std::string_view bytes,
                    const std::function<Result<std::size_t>(std::string_view)>& writeSome,
                    std::size_t* taken) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    auto n = writeSome(bytes.substr(done));
    // Zero progress must end the loop, which would otherwise spin forever; n then holds a value
    // and no error, hence the choice below.
    if (!n || *n == 0) {
      if (taken) *taken = done;
      return Fail(n ? Error("short write") : n.error());
    }
    done += *n;
  }
  if (taken) *taken = done;
  return {};
}

Status WriteAll(int fd, std::string_view bytes, std::size_t* taken) {
  return WriteAllWith(bytes, [fd](std::string_view rest) { return WriteSome(fd, rest); }, taken);
}

void WriteOnce(int fd, std::string_view bytes) {
  const ssize_t ignored = ::write(fd, bytes.data(), bytes.size());
  (void)ignored;
}

}  // namespace base
