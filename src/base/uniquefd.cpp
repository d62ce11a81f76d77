#include "base/uniquefd.h"

#include <unistd.h>

namespace base {

void UniqueFd::reset(int fd) {
  // close() is not retried on EINTR: on Linux the descriptor is gone either way.
  if (fd_ >= 0 && fd_ != fd) ::close(fd_);
  fd_ = fd;
}

void DirStream::reset() {
  if (d_ != nullptr) ::closedir(d_);
  d_ = nullptr;
}

}  // namespace base
