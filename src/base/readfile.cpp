/*
 * Gathers partial reads in loops that restart after EINTR. ReadBounded grows the caller's string
 * and never trims it, so only the first size bytes count. ReadAt fills a fixed span.
 */
#include "base/readfile.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace base {

Result<BoundedRead> ReadBounded(int fd, std::string& buf, std::size_t limit, bool shortReadEnds) {
  // The extra byte tells an input of exactly limit bytes from a longer one.
  const std::size_t room = limit + 1;
  if (buf.empty()) buf.resize(std::min<std::size_t>(4096, room));
  BoundedRead got;
  for (;;) {
    const std::size_t asked = buf.size() - got.size;
    const ssize_t n = ::read(fd, buf.data() + got.size, asked);
    if (n < 0) {
      if (errno == EINTR) continue;
      return Fail(SysError(errno));
    }
    if (n == 0) break;
    got.size += static_cast<std::size_t>(n);
    if (got.size > limit) {
      got.over = true;
      break;
    }
    if (shortReadEnds && static_cast<std::size_t>(n) < asked) break;
    // With limit 10000, an empty buf grows 4096, 8192, 10001.
    if (got.size == buf.size()) buf.resize(std::min(buf.size() * 2, room));
  }
  return got;
}

Result<std::size_t> ReadAt(int fd, std::span<char> bytes, std::uint64_t offset) {
  std::size_t got = 0;
  while (got < bytes.size()) {
    const ssize_t n = ::pread(fd, bytes.data() + got, bytes.size() - got, static_cast<off_t>(offset + got));
    if (n < 0) {
      if (errno == EINTR) continue;
      return Fail(SysError(errno));
    }
    // Input ending early is success with a short count.
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  return got;
}

}  // namespace base
