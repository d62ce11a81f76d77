/*
 * Counts the bytes read apart from the buffer's size, so whatever lies past got.size in buf is
 * spare room and not input.
 */
#include "base/readfile.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace base {

Result<BoundedRead> ReadBounded(int fd, std::string& buf, std::size_t limit, bool shortReadEnds) {
  // The extra byte tells an input of exactly limit bytes from a longer one: with limit 10, an
  // eleventh byte sets over.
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
    if (got.size == buf.size()) buf.resize(std::min(buf.size() * 2, room));
  }
  return got;
}

}  // namespace base
