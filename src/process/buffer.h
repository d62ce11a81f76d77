// A memory buffer for what a process writes: bytes kept exactly as they
// came, NUL bytes included, in blocks, so growing never copies what is
// already held (collecting 100 MB costs 100 MB and one block).
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"

namespace process {

class Buffer {
 public:
  Buffer() = default;
  Buffer(Buffer&&) = default;
  Buffer& operator=(Buffer&&) = default;

  // Appends bytes whole.
  void Append(std::string_view bytes);

  // One read(2) of fd into the buffer, large enough to take all a pipe
  // holds, so chunks from several pipes read in turn never split a write
  // the kernel kept whole. Returns the count read: 0 at end of input. EINTR and EAGAIN come back as failures of kind System for the
  // caller to retry.
  base::Result<std::size_t> ReadFrom(int fd);

  // Writes everything held to fd, retrying short writes and EINTR and
  // waiting while fd says EAGAIN. The failure is the system's.
  base::Status WriteTo(int fd) const;

  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  // A copy of everything held.
  std::string ToString() const;

 private:
  struct Block {
    std::unique_ptr<char[]> data;
    std::size_t used = 0;
    std::size_t capacity = 0;
  };
  Block& tail(std::size_t wanted);

  std::vector<Block> blocks_;
  std::size_t size_ = 0;
};

}  // namespace process
