// Writing all of a text to a descriptor: write(2) with the writes a signal
// interrupts tried again, a descriptor left non-blocking waited on, and the
// one loop over partial writes.
#pragma once

#include <cstddef>
#include <functional>
#include <string_view>

#include "base/error.h"

namespace base {

// One write(2) of bytes to fd, tried again while a signal interrupts it
// and, on a non-blocking descriptor, after waiting until it takes more. The
// bytes written (0 only when bytes is empty), or SysError(errno).
Result<std::size_t> WriteSome(int fd, std::string_view bytes);

// All of bytes, through writeSome called on what is left until it is all
// taken; a call that takes nothing is the error "short write". On failure
// `taken` (when given) holds how many bytes went out before it.
Status WriteAllWith(std::string_view bytes,
                    const std::function<Result<std::size_t>(std::string_view)>& writeSome,
                    std::size_t* taken = nullptr);

// All of bytes to fd, as WriteAllWith through WriteSome(fd, ...).
Status WriteAll(int fd, std::string_view bytes, std::size_t* taken = nullptr);

// One write(2) of bytes to fd, whatever comes of it: the last words of a
// signal handler, or a wake-up. Async-signal-safe.
void WriteOnce(int fd, std::string_view bytes);

}  // namespace base
