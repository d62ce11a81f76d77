/*
 * Checks a byte buffer that is filled by appends or from a descriptor and written out to another.
 * The large transfer runs a thread at the far end of each pipe, since 3 MiB does not fit in a
 * pipe's default capacity and a single thread would block.
 */
#include "process/buffer.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "base/signals.h"
#include "process/child.h"

namespace {

std::string pattern(std::size_t n) {
  std::string s(n, '\0');
  // The bytes repeat only every 251 places, so data shifted by a power-of-two distance would not
  // match.
  for (std::size_t i = 0; i < n; ++i) s[i] = static_cast<char>(i * 7 % 251);
  return s;
}

std::string readAll(int fd) {
  std::string got;
  char buf[65536];
  ssize_t n;
  while ((n = read(fd, buf, sizeof buf)) > 0) got.append(buf, static_cast<std::size_t>(n));
  return got;
}

TEST(Buffer, KeepsBytesAcrossBlocksNulIncluded) {
  process::Buffer b;
  const std::string big = pattern(600 * 1024);  // more than two blocks
  b.Append(std::string_view("a\0b", 3));
  b.Append(big);
  b.Append("");
  EXPECT_EQ(b.size(), big.size() + 3);
  EXPECT_EQ(b.ToString(), std::string("a\0b", 3) + big);
}

TEST(Buffer, ReadsFromAPipeAndWritesEverythingToOne) {
  auto in = process::MakePipe();
  auto out = process::MakePipe();
  ASSERT_TRUE(in && out);
  const std::string data = pattern(3 * 1024 * 1024);
  std::thread writer([&] {
    // Owning the write end here closes it when the thread ends, which gives the reading loop its
    // end of file, a count of 0.
    base::UniqueFd w = std::move(in->write);
    std::string_view rest = data;
    while (!rest.empty()) {
      const ssize_t n = write(w.get(), rest.data(), std::min<std::size_t>(rest.size(), 10000));
      ASSERT_GT(n, 0);
      rest.remove_prefix(static_cast<std::size_t>(n));
    }
  });
  process::Buffer b;
  while (true) {
    auto n = b.ReadFrom(in->read.get());
    ASSERT_TRUE(n);
    if (*n == 0) break;
  }
  writer.join();
  ASSERT_EQ(b.size(), data.size());

  // A non-blocking descriptor says EAGAIN while the pipe is full: the write
  // waits instead of failing.
  fcntl(out->write.get(), F_SETFL, O_NONBLOCK);
  std::string copied;
  std::thread reader([&] {
    base::UniqueFd r = std::move(out->read);
    copied = readAll(r.get());
  });
  EXPECT_TRUE(b.WriteTo(out->write.get()));
  // Must come before the join: readAll waits for end of file, which needs the write end closed.
  out->write.reset();
  reader.join();
  EXPECT_EQ(copied, data);
}

TEST(Buffer, WriteToAClosedPipeIsTheFailure) {
  // With its default action SIGPIPE would kill the test process before the write could report an
  // error.
  base::IgnoredSignals noPipe({SIGPIPE});
  auto p = process::MakePipe();
  ASSERT_TRUE(p);
  p->read.reset();
  process::Buffer b;
  b.Append("lost");
  auto status = b.WriteTo(p->write.get());
  ASSERT_FALSE(status);
  EXPECT_EQ(status.error().Message(), "broken pipe");
}

}  // namespace
