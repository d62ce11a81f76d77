#include "term/io.h"

#include <unistd.h>

#include <cerrno>

#include "base/poll.h"


namespace term {

base::Status WriteAll(Writer& w, std::string_view bytes, std::size_t* taken) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    auto n = w.WriteSome(bytes.substr(done));
    if (!n || *n == 0) {
      if (taken) *taken = done;
      return base::Fail(n ? base::Error("short write") : n.error());
    }
    done += *n;
  }
  if (taken) *taken = done;
  return {};
}

base::Result<std::size_t> FdReader::Read(std::span<char> into) {
  if (into.empty()) return std::size_t{0};
  for (;;) {
    const ssize_t n = read(fd_, into.data(), into.size());
    if (n > 0) return static_cast<std::size_t>(n);
    if (n == 0) return base::Fail(base::EndOfInput());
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
  if (bytes.empty()) return std::size_t{0};
  for (;;) {
    const ssize_t n = write(fd_, bytes.data(), bytes.size());
    if (n >= 0) return static_cast<std::size_t>(n);
    if (errno == EAGAIN || errno == EWOULDBLOCK) {
      // Nor a frame.
      (void)base::WaitReady(fd_, POLLOUT);
    } else if (errno != EINTR) {
      return base::Fail(base::SysError(errno));
    }
  }
}

Writer& Stdout() {
  static FdWriter out(STDOUT_FILENO);
  return out;
}

}  // namespace term
