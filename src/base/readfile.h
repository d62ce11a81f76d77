// Reading a descriptor, to its end with a bound on the bytes or into a span
// at an offset, reads a signal interrupts tried again: the one place that
// does so.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "base/error.h"

namespace base {

// What ReadBounded read: buf's first `size` bytes; `over` when the input
// held more than the limit (size is then past it, and the bytes are not all).
struct BoundedRead {
  std::size_t size = 0;
  bool over = false;
};

// Reads fd into buf from its start until the end of input or until more
// than `limit` bytes came. buf keeps its size as the first read's room (4096
// bytes, at most limit + 1, when empty) and doubles, up to limit + 1, when
// full. With shortReadEnds, a read that gives less than was asked is taken
// as the end (true of regular files), saving the read that would return 0.
// A failed read gives SysError(errno).
Result<BoundedRead> ReadBounded(int fd, std::string& buf, std::size_t limit,
                                bool shortReadEnds = false);

// Reads fd from offset on (pread(2), the file offset untouched) into bytes
// until they are full or the input ends: the bytes read, fewer than asked
// only at the end of input. A failed read gives SysError(errno).
Result<std::size_t> ReadAt(int fd, std::span<char> bytes, std::uint64_t offset);

}  // namespace base
