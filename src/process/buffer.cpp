/*
 * Collects bytes in a list of heap blocks where only the last one is filled, and writes them out
 * in order. Append and ReadFrom both get their room from tail and keep size_ equal to the sum of
 * the blocks' used counts. When the list grows, the block records move but their bytes stay put.
 * WriteTo and ToString change nothing, so the contents can be written or copied again.
 */
#include "process/buffer.h"

#include <poll.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>

namespace process {

namespace {

constexpr std::size_t kBlockSize = 1024 * 1024;
// What a pipe holds. A read at least this large takes all a pipe has, so a
// write the kernel keeps whole (up to PIPE_BUF) is never cut in two by it.
constexpr std::size_t kReadSize = 64 * 1024;

bool waitWritable(int fd) {
  pollfd p{fd, POLLOUT, 0};
  // Also ends when poll reports an error or hang-up on fd; the next writev then returns the actual
  // failure.
  while (poll(&p, 1, -1) < 0) {
    if (errno != EINTR) return false;
  }
  return true;
}

}  // namespace

Buffer::Block& Buffer::tail(std::size_t wanted) {
  // A new block comes only when the last is full, so the block returned has at least one free byte
  // and Append's loop advances. Its memory is not zeroed: bytes past used have no meaning.
  if (blocks_.empty() || blocks_.back().used == blocks_.back().capacity) {
    const std::size_t capacity = std::max(kBlockSize, wanted);
    blocks_.push_back(Block{std::make_unique_for_overwrite<char[]>(capacity), 0, capacity});
  }
  return blocks_.back();
}

void Buffer::Append(std::string_view bytes) {
  while (!bytes.empty()) {
    Block& b = tail(0);
    // With 10 bytes free and 25 to add, 10 go here and the next turn puts 15 in a new block.
    const std::size_t n = std::min(bytes.size(), b.capacity - b.used);
    std::memcpy(b.data.get() + b.used, bytes.data(), n);
    b.used += n;
    size_ += n;
    bytes.remove_prefix(n);
  }
}

base::Result<std::size_t> Buffer::ReadFrom(int fd) {
  Block& b = tail(0);
  if (b.capacity - b.used >= kReadSize) {
    const ssize_t n = ::read(fd, b.data.get() + b.used, b.capacity - b.used);
    // used and size_ are still untouched, so the caller can simply read again.
    if (n < 0) return base::Fail(base::SysError(errno));
    b.used += static_cast<std::size_t>(n);
    size_ += static_cast<std::size_t>(n);
    return static_cast<std::size_t>(n);
  }
  // Near the end of a block: one full-sized read, appended across blocks.
  char scratch[kReadSize];
  const ssize_t n = ::read(fd, scratch, sizeof scratch);
  if (n < 0) return base::Fail(base::SysError(errno));
  Append(std::string_view(scratch, static_cast<std::size_t>(n)));
  return static_cast<std::size_t>(n);
}

base::Status Buffer::WriteTo(int fd) const {
  std::size_t block = 0;
  std::size_t offset = 0;
  while (block < blocks_.size()) {
    // Steps over a block with nothing to send, such as a fresh one left empty by a failed read or
    // end of input.
    if (offset == blocks_[block].used) {
      ++block;
      offset = 0;
      continue;
    }
    iovec iov[IOV_MAX < 64 ? IOV_MAX : 64];
    int count = 0;
    for (std::size_t i = block; i < blocks_.size() && count < static_cast<int>(std::size(iov)); ++i) {
      // Only the first block can be partly written; the later ones go from their start.
      const std::size_t start = i == block ? offset : 0;
      if (blocks_[i].used == start) continue;
      iov[count++] = iovec{blocks_[i].data.get() + start, blocks_[i].used - start};
    }
    if (count == 0) break;
    ssize_t n = ::writev(fd, iov, count);
    if (n < 0) {
      if (errno == EINTR) continue;
      // block and offset have not moved, so the retry resumes at the same byte.
      if (errno == EAGAIN && waitWritable(fd)) continue;
      return base::Fail(base::SysError(errno));
    }
    // Step over what went.
    auto left = static_cast<std::size_t>(n);
    // A short write may end inside a later block: with 100 and 50 bytes held and 120 written, the
    // next call starts at offset 20 of the second.
    while (left > 0 && block < blocks_.size()) {
      const std::size_t here = std::min(left, blocks_[block].used - offset);
      offset += here;
      left -= here;
      if (offset == blocks_[block].used) {
        ++block;
        offset = 0;
      }
    }
  }
  return {};
}

std::string Buffer::ToString() const {
  std::string out;
  out.reserve(size_);
  for (const Block& b : blocks_) out.append(b.data.get(), b.used);
  return out;
}

}  // namespace process
