/*
 * Turns single read and write calls on descriptors into the Reader and Writer operations, leaving
 * the loop over partial writes to base.
 */
#include "term/io.h"

#include <unistd.h>

#include <cerrno>

#include "base/poll.h"
#include "base/writeall.h"

namespace term {

base::Status WriteAll(Writer& w, std::string_view bytes, std::size_t* taken) {
  return base::WriteAllWith(bytes, [&w](std::string_view rest) { return w.WriteSome(rest); },
                            taken);
}

base::Result<std::size_t> FdReader::Read(std::span<char> into) {
  // Without this, read would return 0 for a zero-length area and be taken for the end of input.
  if (into.empty()) return std::size_t{0};
  for (;;) {
    const ssize_t n = read(fd_, into.data(), into.size());
    if (n > 0) return static_cast<std::size_t>(n);
    if (n == 0) return base::Fail(base::EndOfInput());
    // Waiting here avoids spinning; the result is dropped because the next read reports an error
    // itself.
    if (errno == EAGAIN || errno == EWOULDBLOCK) {
      // A descriptor left non-blocking (by another program sharing the
      // terminal) must not cut a read short.
      (void)base::WaitReady(fd_, POLLIN);
    } else if (errno != EINTR) {
      return base::Fail(base::SysError(errno));
    }
  }
}

base::Result<std::size_t> FdWriter::WriteSome(std::string_view bytes) {
  return base::WriteSome(fd_, bytes);
}

Writer& Stdout() {
  static FdWriter out(STDOUT_FILENO);
  return out;
}

}  // namespace term
