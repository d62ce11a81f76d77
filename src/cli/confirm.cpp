#include "cli/confirm.h"

#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "base/safetext.h"
#include "color/color.h"
#include "process/ignore.h"
#include "term/handover.h"

namespace cli {

namespace {

base::Status writeAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      if (errno == EAGAIN) {
        pollfd p{fd, POLLOUT, 0};
        if (poll(&p, 1, -1) >= 0 || errno == EINTR) continue;
      }
      return base::Fail(base::SysError(errno));
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return {};
}

bool waitReadable(int fd) {
  pollfd p{fd, POLLIN, 0};
  while (poll(&p, 1, -1) < 0) {
    if (errno != EINTR) return false;
  }
  return true;
}

}  // namespace

std::string confirmQuestion(std::string_view command) {
  std::string q = color::Enabled() ? "\x1b[32;1m? \x1b[0m" : "? ";
  q += base::SafeText(command);
  q += " [Y/n] ";
  return q;
}

std::optional<std::string> readAnswer(int in, int echo) {
  std::string got = term::TakeHandedOver();
  // Bytes typed ahead were read while the terminal was raw: their Enter may
  // be a carriage return, as may that of bytes typed before the terminal
  // went back to line mode and read from it now.
  if (echo >= 0 && !got.empty()) {
    const std::size_t end = got.find_first_of("\r\n");
    std::string echoed = base::SafeText(got.substr(0, end));
    if (end != std::string::npos) echoed += '\n';
    (void)writeAll(echo, echoed);
  }
  char buf[4096];
  while (true) {
    const std::size_t end = got.find_first_of("\r\n");
    if (end != std::string::npos) {
      // The line end counts; a carriage return with room for the line feed
      // that may follow it.
      if (end + (got[end] == '\r' ? 2 : 1) > kMaxAnswer) return std::nullopt;
      std::size_t next = end + 1;
      if (got[end] == '\r' && next < got.size() && got[next] == '\n') ++next;
      term::HandOver(std::string_view(got).substr(next));
      got.resize(end);
      return got;
    }
    if (got.size() >= kMaxAnswer) return std::nullopt;
    const ssize_t n = ::read(in, buf, sizeof buf);
    if (n > 0) {
      got.append(buf, static_cast<std::size_t>(n));
      continue;
    }
    if (n == 0) return got;
    if (errno == EINTR) continue;
    if (errno == EAGAIN && waitReadable(in)) continue;
    return std::nullopt;
  }
}

base::Status ConfirmCommand(std::string_view command, const Streams& streams) {
  process::IgnoredSignals noPipe({SIGPIPE});
  if (streams.out == STDOUT_FILENO) std::fflush(stdout);
  if (auto asked = writeAll(streams.out, confirmQuestion(command)); !asked) {
    return base::Fail(asked.error().Wrap("could not ask for confirmation: "));
  }
  const std::optional<std::string> answer = readAnswer(streams.in, streams.out);
  if (!answer) return {};
  const bool sudo = !answer->empty() && answer->back() == '!';
  const bool yes = answer->empty() || answer->front() == 'Y' || answer->front() == 'y';
  if (!yes) return {};

  return runCommand(command, sudo, streams);
}

}  // namespace cli
