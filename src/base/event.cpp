/*
 * Counts wake-ups in an eventfd: a raise adds one, and one take clears them all.
 */
#include "base/event.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <cstdint>
#include <string_view>

#include "base/writeall.h"

namespace base {

UniqueFd NewEvent() { return UniqueFd(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)); }

void RaiseEvent(int fd) {
  const std::uint64_t one = 1;
  WriteOnce(fd, std::string_view(reinterpret_cast<const char*>(&one), sizeof one));
}

bool TakeEvent(int fd) {
  std::uint64_t count = 0;
  // After three raises this reads 3; with none since, the read fails.
  return ::read(fd, &count, sizeof count) == static_cast<ssize_t>(sizeof count) && count > 0;
}

}  // namespace base
