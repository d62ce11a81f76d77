#include "term/io.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <thread>

#include <gtest/gtest.h>

#include "../support/term_fakes.h"
#include "../support/wait.h"

namespace {

using testing_term::Pipe;

TEST(WriteAll, LoopsOverPartialWritesAndReportsWhatWasTaken) {
  testing_term::RecordingWriter w;
  w.maxChunk = 3;
  ASSERT_TRUE(term::WriteAll(w, "0123456789"));
  EXPECT_EQ(w.all(), "0123456789");
  EXPECT_EQ(w.writes.size(), 4u);

  testing_term::RecordingWriter failing;
  failing.maxChunk = 4;
  failing.failAfter = 6;
  std::size_t taken = 0;
  auto st = term::WriteAll(failing, "0123456789", &taken);
  ASSERT_FALSE(st);
  EXPECT_EQ(taken, 6u);
}

// A terminal that another program left non-blocking (the flag belongs to
// the open file, shared with the shell): a full output waits instead of
// cutting the frame short, and an empty input waits for the key.
TEST(FdWriter, WaitsOnANonBlockingDescriptorUntilEverythingIsTaken) {
  Pipe p;
  fcntl(p.w, F_SETFL, fcntl(p.w, F_GETFL) | O_NONBLOCK);
  const int capacity = fcntl(p.w, F_GETPIPE_SZ);
  std::atomic<bool> writerDone = false;
  std::string received;
  std::thread reader([&] {
    // Read nothing until the pipe is full, so the writer meets EAGAIN.
    for (int avail = 0; !writerDone && avail < capacity;) ioctl(p.r, FIONREAD, &avail);
    char buf[4096];
    for (ssize_t n; (n = read(p.r, buf, sizeof buf)) > 0;) received.append(buf, static_cast<std::size_t>(n));
  });
  const std::string frame(4 * static_cast<std::size_t>(capacity), 'f');
  term::FdWriter w(p.w);
  auto st = term::WriteAll(w, frame);
  writerDone = true;
  p.closeWrite();
  reader.join();
  ASSERT_TRUE(st) << st.error().Message();
  EXPECT_EQ(received.size(), frame.size());
}

using testing_support::ThreadState;

// A signal (its handler installed without SA_RESTART) that arrives while
// a write waits on a full pipe, before any byte went: write fails with
// EINTR and the write is simply tried again.
TEST(FdWriter, RetriesAWriteInterruptedBeforeAnyByteWent) {
  Pipe p;
  fcntl(p.w, F_SETFL, fcntl(p.w, F_GETFL) | O_NONBLOCK);
  std::size_t filled = 0;
  for (char chunk[4096] = {}; ;) {
    const ssize_t n = write(p.w, chunk, sizeof chunk);
    if (n <= 0) break;
    filled += static_cast<std::size_t>(n);
  }
  fcntl(p.w, F_SETFL, fcntl(p.w, F_GETFL) & ~O_NONBLOCK);

  // The handler runs on the writer's thread and this one waits for it: a
  // lock-free atomic is both safe in a handler and shared between threads.
  static std::atomic<bool> handled = false;
  static_assert(std::atomic<bool>::is_always_lock_free);
  handled = false;
  struct sigaction act {}, old{};
  act.sa_handler = [](int) { handled = true; };
  sigemptyset(&act.sa_mask);
  sigaction(SIGUSR1, &act, &old);
  std::atomic<pid_t> tid = 0;
  std::atomic<bool> done = false;
  base::Status st;
  std::thread writer([&] {
    tid = gettid();
    term::FdWriter w(p.w);
    st = term::WriteAll(w, "payload");
    done = true;
  });
  while (tid == 0) {
  }
  while (!done && ThreadState(tid) != 'S') {
  }
  pthread_kill(writer.native_handle(), SIGUSR1);
  // Only once the handler has run (and the write has returned) is the pipe
  // read, so that the write cannot go on instead.
  while (!handled) {
  }
  std::string received;
  char buf[4096];
  while (received.size() < filled) {
    const ssize_t n = read(p.r, buf, sizeof buf);
    if (n > 0) received.append(buf, static_cast<std::size_t>(n));
  }
  writer.join();
  received += p.drain();
  sigaction(SIGUSR1, &old, nullptr);
  ASSERT_TRUE(st) << st.error().Message();
  EXPECT_EQ(received.substr(filled), "payload");
}

TEST(FdReader, WaitsOnANonBlockingDescriptorForInput) {
  Pipe p;
  fcntl(p.r, F_SETFL, fcntl(p.r, F_GETFL) | O_NONBLOCK);
  std::atomic<pid_t> tid = 0;
  std::atomic<bool> done = false;
  std::string got;
  std::thread keyTask([&] {
    tid = gettid();
    term::FdReader in(p.r);
    char buf[8];
    auto n = in.Read(buf);
    got = n ? std::string(buf, *n) : "error " + n.error().Message();
    done = true;
  });
  while (tid == 0) {
  }
  // Until the reader sleeps waiting (or has given up).
  while (!done && ThreadState(tid) != 'S') {
  }
  p.put("k");
  keyTask.join();
  EXPECT_EQ(got, "k");
}

}  // namespace
