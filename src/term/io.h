// Terminal input and output: a `Reader` and a `Writer` over a descriptor,
// and the logical write of all of a text (base/writeall.h's loop).
#pragma once

#include <cstddef>
#include <span>
#include <string_view>

#include "base/error.h"

namespace term {

// Terminal input: a descriptor and a read of whatever is available.
class Reader {
 public:
  virtual ~Reader() = default;
  virtual int Fd() const = 0;
  // Reads at least one byte into `into` (waiting for it), or fails; the end
  // of input is base::EndOfInput(). An empty area gives 0.
  virtual base::Result<std::size_t> Read(std::span<char> into) = 0;
};

// Terminal output: a descriptor and one write system call.
class Writer {
 public:
  virtual ~Writer() = default;
  virtual int Fd() const = 0;
  // Writes some of `bytes` (at least one unless empty) or fails.
  virtual base::Result<std::size_t> WriteSome(std::string_view bytes) = 0;
};

// One logical write: all of bytes, looping over partial writes. On failure
// `taken` (when given) holds how many bytes went out before it.
base::Status WriteAll(Writer& w, std::string_view bytes, std::size_t* taken = nullptr);

// A Reader over a descriptor (read(2), EINTR retried; a non-blocking
// descriptor is waited on with poll). Does not own it.
class FdReader : public Reader {
 public:
  explicit FdReader(int fd) : fd_(fd) {}
  int Fd() const override { return fd_; }
  base::Result<std::size_t> Read(std::span<char> into) override;

 private:
  int fd_;
};

// A Writer over a descriptor (write(2), EINTR retried; a non-blocking
// descriptor is waited on with poll). Does not own it.
class FdWriter : public Writer {
 public:
  explicit FdWriter(int fd) : fd_(fd) {}
  int Fd() const override { return fd_; }
  base::Result<std::size_t> WriteSome(std::string_view bytes) override;

 private:
  int fd_;
};

// The process's standard output.
Writer& Stdout();

}  // namespace term
