// Owners of a file descriptor and of a directory stream: each closes what it
// holds when it goes, so no path through the code can leak or double-close.
#pragma once

#include <dirent.h>

#include <utility>

namespace base {

// A move-only owner of one file descriptor (-1: none).
class UniqueFd {
 public:
  UniqueFd() = default;
  explicit UniqueFd(int fd) : fd_(fd) {}
  ~UniqueFd() { reset(); }
  UniqueFd(UniqueFd&& o) noexcept : fd_(o.release()) {}
  UniqueFd& operator=(UniqueFd&& o) noexcept {
    if (this != &o) reset(o.release());
    return *this;
  }
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;

  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }
  explicit operator bool() const { return valid(); }

  // Gives up ownership without closing.
  int release() { return std::exchange(fd_, -1); }
  // Closes the descriptor held (if any) and holds fd instead.
  void reset(int fd = -1);

 private:
  int fd_ = -1;
};

// A move-only owner of a DIR* (null: none).
class DirStream {
 public:
  DirStream() = default;
  explicit DirStream(DIR* d) : d_(d) {}
  ~DirStream() { reset(); }
  DirStream(DirStream&& o) noexcept : d_(std::exchange(o.d_, nullptr)) {}
  DirStream& operator=(DirStream&& o) noexcept {
    if (this != &o) {
      reset();
      d_ = std::exchange(o.d_, nullptr);
    }
    return *this;
  }
  DirStream(const DirStream&) = delete;
  DirStream& operator=(const DirStream&) = delete;

  DIR* get() const { return d_; }
  explicit operator bool() const { return d_ != nullptr; }
  void reset();

 private:
  DIR* d_ = nullptr;
};

}  // namespace base
