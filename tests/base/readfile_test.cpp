#include "base/readfile.h"

#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "../support/child.h"

namespace {

// A pipe whose writer sends `text` in pieces of `piece` bytes and then
// closes, so that the reader sees short reads before the end.
struct PiecewisePipe {
  int readEnd = -1;
  std::jthread writer;

  PiecewisePipe(std::string text, std::size_t piece) {
    int p[2];
    EXPECT_EQ(pipe(p), 0);
    readEnd = p[0];
    writer = std::jthread([text = std::move(text), piece, w = p[1]] {
      for (std::size_t at = 0; at < text.size(); at += piece) {
        const std::size_t n = std::min(piece, text.size() - at);
        if (write(w, text.data() + at, n) != static_cast<ssize_t>(n)) break;
      }
      close(w);
    });
  }
  ~PiecewisePipe() {
    writer.join();
    close(readEnd);
  }
};

TEST(ReadBounded, ReadsToTheEndOrTellsTheLimitPassed) {
  struct Case {
    const char* name;
    std::string text;
    std::size_t piece;  // bytes per write
    std::size_t limit;
    std::size_t room;  // buf's size before the read
    std::size_t wantSize;
    bool wantOver;
  };
  const std::string big(10000, 'b');
  for (const Case& c : {
           Case{"an empty input ends at once", "", 1, 10, 0, 0, false},
           Case{"short writes are all gathered", "abcdefghij", 3, 100, 0, 10, false},
           Case{"exactly the limit is not over it", "abcdefghij", 4, 10, 0, 10, false},
           Case{"one byte over the limit", "abcdefghijk", 4, 10, 0, 11, true},
           Case{"a small buffer grows", big, 1000, 20000, 1, 10000, false},
           Case{"a large input stops past the limit", big, 512, 4000, 0, 4001, true},
       }) {
    SCOPED_TRACE(c.name);
    PiecewisePipe pipe(c.text, c.piece);
    std::string buf(c.room, '\0');
    const auto got = base::ReadBounded(pipe.readEnd, buf, c.limit);
    ASSERT_TRUE(got) << got.error().Message();
    EXPECT_EQ(got->over, c.wantOver);
    if (c.wantOver) {
      EXPECT_GT(got->size, c.limit);
      // Drains the rest, so that the writer can finish.
      char sink[4096];
      while (read(pipe.readEnd, sink, sizeof sink) > 0) {
      }
    } else {
      EXPECT_EQ(got->size, c.wantSize);
      EXPECT_EQ(buf.substr(0, got->size), c.text);
    }
  }
}

// With shortReadEnds, the first short read is the end: no read waits for a
// writer that is still there.
TEST(ReadBounded, AShortReadEndsWhenAsked) {
  int p[2];
  ASSERT_EQ(pipe(p), 0);
  ASSERT_EQ(write(p[1], "abc", 3), 3);
  std::string buf;
  const auto got = base::ReadBounded(p[0], buf, 100, true);
  close(p[0]);
  close(p[1]);
  ASSERT_TRUE(got);
  EXPECT_EQ(got->size, 3u);
  EXPECT_FALSE(got->over);
  EXPECT_EQ(buf.substr(0, 3), "abc");
}

TEST(ReadBounded, AFailedReadIsAnError) {
  std::string buf;
  const auto got = base::ReadBounded(-1, buf, 100);
  ASSERT_FALSE(got);
  EXPECT_EQ(got.error().Message(), base::SysMessage(EBADF));
}

int gWriteEnd = -1;

// A signal whose handler does not restart calls arrives while the read
// waits; the handler writes the input, which the read tried again finds.
TEST(ReadBounded, AnInterruptedReadIsTriedAgain) {
  const int status = testing_support::inChild([] {
    int p[2];
    if (pipe(p) != 0) _exit(10);
    gWriteEnd = p[1];
    struct sigaction act {};
    act.sa_handler = [](int) {
      (void)!write(gWriteEnd, "xyz", 3);
      close(gWriteEnd);
    };
    sigemptyset(&act.sa_mask);
    sigaction(SIGALRM, &act, nullptr);
    ualarm(20000, 0);
    std::string buf;
    const auto got = base::ReadBounded(p[0], buf, 100);
    if (!got) _exit(11);
    _exit(got->size == 3 && buf.substr(0, 3) == "xyz" ? 0 : 12);
  });
  ASSERT_TRUE(WIFEXITED(status)) << status;
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
