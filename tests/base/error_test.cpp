#include "base/error.h"

#include <cerrno>

#include <gtest/gtest.h>

namespace {

TEST(SysMessage, CLocaleTextWithLowerCaseStart) {
  EXPECT_EQ(base::SysMessage(ENOTTY), "inappropriate ioctl for device");
  EXPECT_EQ(base::SysMessage(ENOENT), "no such file or directory");
  EXPECT_EQ(base::SysMessage(EACCES), "permission denied");
}

TEST(Error, WrapPrefixesTheMessage) {
  const base::Error inner("list size 0 must be greater than 0");
  EXPECT_EQ(inner.Wrap("could not create list: ").Message(),
            "could not create list: list size 0 must be greater than 0");
  base::Result<int> r = base::Fail("boom");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().Message(), "boom");
}

}  // namespace
