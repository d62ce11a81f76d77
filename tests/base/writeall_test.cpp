/*
 * Checks that a write loop hands over the whole text when single calls take only part of it, and
 * that its count of bytes taken is right on success and on failure. One test uses a pipe with a
 * reader thread, one a descriptor that refuses writes, and one a callback that limits what each
 * call takes.
 */
#include "base/writeall.h"

#include <fcntl.h>
#include <unistd.h>

#include <string>
#include <thread>

#include <gtest/gtest.h>

namespace {

// More than a pipe holds, so that writes are partial and wait on the reader.
TEST(WriteAll, EverythingReachesAPipeReadInPieces) {
  int p[2];
  ASSERT_EQ(pipe(p), 0);
  std::string text(300000, '\0');
  for (std::size_t i = 0; i < text.size(); ++i) text[i] = static_cast<char>('a' + i % 26);
  std::string got;
  // The reader must be running before WriteAll starts, as a full pipe blocks the writer until
  // someone reads.
  std::jthread reader([&] {
    char chunk[1000];
    for (ssize_t n; (n = read(p[0], chunk, sizeof chunk)) > 0;) {
      got.append(chunk, static_cast<std::size_t>(n));
    }
  });
  std::size_t taken = 0;
  const auto st = base::WriteAll(p[1], text, &taken);
  // Closing gives the reader its end of input; joining first would wait forever.
  close(p[1]);
  reader.join();
  close(p[0]);
  ASSERT_TRUE(st) << st.error().Message();
  EXPECT_EQ(taken, text.size());
  EXPECT_EQ(got, text);
}

TEST(WriteAll, AFailedWriteIsTheSystemsError) {
  const int fd = open("/dev/null", O_RDONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  // Starts at a value other than 0, so that the check below shows it was set.
  std::size_t taken = 99;
  const auto st = base::WriteAll(fd, "text", &taken);
  close(fd);
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().Message(), base::SysMessage(EBADF));
  EXPECT_EQ(taken, 0u);
  EXPECT_TRUE(base::WriteAll(-1, ""));
}

TEST(WriteAllWith, PartialCallsAddUpAndOneTakingNothingIsAShortWrite) {
  struct Case {
    const char* name;
    std::size_t perCall;  // bytes each call takes
    std::size_t stopAfter;  // calls before one takes nothing
    bool wantOk;
    std::size_t wantTaken;
  };
  for (const Case& c : {Case{"one byte a call", 1, 100, true, 10},
                        Case{"three bytes a call", 3, 100, true, 10},
                        Case{"stops after two calls", 3, 2, false, 6}}) {
    SCOPED_TRACE(c.name);
    std::string out;
    std::size_t calls = 0;
    std::size_t taken = 0;
    const auto st = base::WriteAllWith(
        "0123456789",
        [&](std::string_view rest) -> base::Result<std::size_t> {
          // With stopAfter 2 the first two calls take 3 bytes each and the third takes none, which
          // leaves taken at 6.
          if (calls++ == c.stopAfter) return std::size_t{0};
          const std::size_t n = std::min(c.perCall, rest.size());
          out.append(rest.substr(0, n));
          return n;
        },
        &taken);
    EXPECT_EQ(static_cast<bool>(st), c.wantOk);
    if (!st) {
      EXPECT_EQ(st.error().Message(), "short write");
    }
    EXPECT_EQ(taken, c.wantTaken);
    EXPECT_EQ(out, std::string("0123456789").substr(0, c.wantTaken));
  }
}

}  // namespace
