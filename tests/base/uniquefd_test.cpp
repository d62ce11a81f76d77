/*
 * Checks that the owners of a file descriptor and of a directory stream close what they hold when
 * ownership ends and not before. The tests keep the raw descriptor number and ask the kernel
 * whether it is still open after a scope, reset, move or release.
 */
#include "base/uniquefd.h"

#include <fcntl.h>
#include <unistd.h>

#include <utility>

#include <gtest/gtest.h>

namespace {

// F_GETFD fails on a number that names no open descriptor.
bool isOpen(int fd) { return fcntl(fd, F_GETFD) != -1; }

TEST(UniqueFd, ClosesOnDestructionAndOnReset) {
  int raw = -1;
  {
    base::UniqueFd fd(open("/dev/null", O_RDONLY | O_CLOEXEC));
    raw = fd.get();
    ASSERT_TRUE(fd);
    EXPECT_TRUE(isOpen(raw));
  }
  EXPECT_FALSE(isOpen(raw));

  base::UniqueFd fd(open("/dev/null", O_RDONLY | O_CLOEXEC));
  raw = fd.get();
  fd.reset();
  EXPECT_FALSE(fd);
  EXPECT_FALSE(isOpen(raw));
}

TEST(UniqueFd, MoveTransfersOwnershipOnce) {
  base::UniqueFd a(open("/dev/null", O_RDONLY | O_CLOEXEC));
  const int raw = a.get();
  base::UniqueFd b(std::move(a));
  EXPECT_FALSE(a);  // NOLINT: a moved-from owner holds nothing
  EXPECT_EQ(b.get(), raw);
  base::UniqueFd c;
  c = std::move(b);
  EXPECT_EQ(c.get(), raw);
  EXPECT_TRUE(isOpen(raw));
  // After release the owner no longer closes the descriptor, so the test must.
  const int released = c.release();
  EXPECT_FALSE(c);
  EXPECT_TRUE(isOpen(released));
  close(released);
}

TEST(DirStream, ClosesOnDestruction) {
  int raw = -1;
  {
    base::DirStream d(opendir("/"));
    ASSERT_TRUE(d);
    raw = dirfd(d.get());
    EXPECT_TRUE(isOpen(raw));
  }
  EXPECT_FALSE(isOpen(raw));
}

}  // namespace
