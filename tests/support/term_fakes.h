// Test doubles for the terminal layer: scripted readers and writers, pipes
// and pseudo-terminals.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <deque>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "base/uniquefd.h"
#include "term/io.h"
#include "wait.h"

namespace testing_term {

// Serves one chunk per Read; when the chunks run out, fails with
// "would wait" (a test that sees it knows the reader waited for input).
class ChunkReader : public term::Reader {
 public:
  explicit ChunkReader(std::vector<std::string> chunks) : chunks_(chunks.begin(), chunks.end()) {}
  int Fd() const override { return -1; }
  base::Result<std::size_t> Read(std::span<char> into) override {
    ++reads;
    if (chunks_.empty()) return base::Fail("would wait");
    std::string& c = chunks_.front();
    const std::size_t n = std::min(into.size(), c.size());
    std::memcpy(into.data(), c.data(), n);
    c.erase(0, n);
    if (c.empty()) chunks_.pop_front();
    return n;
  }
  int reads = 0;

 private:
  std::deque<std::string> chunks_;
};

// Input at its end: every Read fails with the end of input.
class NoInput : public term::Reader {
 public:
  int Fd() const override { return -1; }
  base::Result<std::size_t> Read(std::span<char>) override {
    return base::Fail(base::EndOfInput());
  }
};

// Records every WriteSome call; takes at most `maxChunk` bytes per call and
// fails after `failAfter` bytes in total when set.
class RecordingWriter : public term::Writer {
 public:
  int Fd() const override { return -1; }
  base::Result<std::size_t> WriteSome(std::string_view bytes) override {
    if (failAfter >= 0 && total() >= static_cast<std::size_t>(failAfter)) {
      return base::Fail("device full");
    }
    std::size_t n = std::min(bytes.size(), maxChunk);
    if (failAfter >= 0) n = std::min(n, static_cast<std::size_t>(failAfter) - total());
    writes.emplace_back(bytes.substr(0, n));
    return n;
  }
  std::size_t total() const {
    std::size_t t = 0;
    for (const auto& w : writes) t += w.size();
    return t;
  }
  std::string all() const {
    std::string s;
    for (const auto& w : writes) s += w;
    return s;
  }
  std::vector<std::string> writes;
  std::size_t maxChunk = static_cast<std::size_t>(-1);
  long failAfter = -1;
};

// A descriptor a fake owns, passed to the system calls as its number.
struct OwnedFd : base::UniqueFd {
  operator int() const { return get(); }  // NOLINT(google-explicit-constructor)
};

// A pipe; both ends closed on destruction.
struct Pipe {
  OwnedFd r, w;
  Pipe() {
    int fds[2];
    if (pipe(fds) == 0) {
      r.reset(fds[0]);
      w.reset(fds[1]);
    }
  }
  void closeRead() { r.reset(); }
  void closeWrite() { w.reset(); }
  void put(std::string_view s) const {
    for (std::size_t done = 0; done < s.size();) {
      const ssize_t n = write(w, s.data() + done, s.size() - done);
      if (n <= 0) return;
      done += static_cast<std::size_t>(n);
    }
  }
  // Everything currently buffered in the pipe, without waiting.
  std::string drain() const {
    const int flags = fcntl(r, F_GETFL);
    fcntl(r, F_SETFL, flags | O_NONBLOCK);
    std::string out;
    char buf[4096];
    for (;;) {
      const ssize_t n = read(r, buf, sizeof buf);
      if (n <= 0) break;
      out.append(buf, static_cast<std::size_t>(n));
    }
    fcntl(r, F_SETFL, flags);
    return out;
  }
};

// A pseudo-terminal pair; both ends closed on destruction.
struct Pty {
  OwnedFd master, slave;
  Pty() {
    master.reset(posix_openpt(O_RDWR | O_NOCTTY));
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) return;
    slave.reset(open(ptsname(master), O_RDWR | O_NOCTTY));
  }
  termios settings() const {
    termios t{};
    tcgetattr(slave, &t);
    return t;
  }
  // Types bytes on the master side, as a person at the terminal would.
  bool Type(std::string_view bytes) const {
    return write(master, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
  }
  // What was written to the slave side so far: the test writes a marker
  // after it and reads up to the marker, so that nothing is waited for by
  // time (the writes drained must have returned, and be small enough for
  // the terminal's buffer). Empty if the marker does not come back within
  // the (scaled) timeout.
  std::string drain() const {
    static constexpr std::string_view kMarker = "<drained>";
    if (write(slave, kMarker.data(), kMarker.size()) != static_cast<ssize_t>(kMarker.size())) {
      return {};
    }
    const int timeoutMs = static_cast<int>(10000 * testing_support::TimeoutScale());
    std::string got;
    char buf[4096];
    std::size_t at;
    while ((at = got.find(kMarker)) == std::string::npos) {
      pollfd p{master, POLLIN, 0};
      if (poll(&p, 1, timeoutMs) != 1) return {};
      const ssize_t n = read(master, buf, sizeof buf);
      if (n <= 0) return {};
      got.append(buf, static_cast<std::size_t>(n));
    }
    got.resize(at);
    return got;
  }
};

// Reads what a pseudo-terminal's slave side shows, on a thread of its own,
// from construction to destruction, so that a program drawing on it never
// waits for the test; WaitFor polls what was seen.
class ScreenRecorder {
 public:
  explicit ScreenRecorder(int master) : master_(master), reader_([this] { record(); }) {}
  ~ScreenRecorder() {
    done_ = true;
    reader_.join();
  }
  ScreenRecorder(const ScreenRecorder&) = delete;
  ScreenRecorder& operator=(const ScreenRecorder&) = delete;

  // Everything seen so far.
  std::string Seen() const {
    std::lock_guard lock(mu_);
    return seen_;
  }
  // Whether text shows within the (scaled) timeout.
  bool WaitFor(std::string_view text) const {
    return testing_support::WaitFor([&] { return Seen().find(text) != std::string::npos; });
  }

 private:
  void record() {
    char buf[4096];
    while (!done_) {
      pollfd p{master_, POLLIN, 0};
      if (poll(&p, 1, 20) <= 0) continue;  // the timeout only lets done_ be seen
      const ssize_t n = read(master_, buf, sizeof buf);
      if (n <= 0) return;
      std::lock_guard lock(mu_);
      seen_.append(buf, static_cast<std::size_t>(n));
    }
  }

  int master_;
  std::atomic<bool> done_ = false;
  mutable std::mutex mu_;
  std::string seen_;
  std::thread reader_;
};

inline bool SameSettings(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
         a.c_lflag == b.c_lflag && a.c_line == b.c_line &&
         std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0 &&
         cfgetispeed(&a) == cfgetispeed(&b) && cfgetospeed(&a) == cfgetospeed(&b);
}

}  // namespace testing_term
