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

TEST(ErrorKind, KindsSurviveWrappingAndMessagesStay) {
  const base::Error sys = base::SysError(ENOENT);
  EXPECT_EQ(sys.Kind(), base::ErrorKind::System);
  EXPECT_EQ(sys.Errno(), ENOENT);
  EXPECT_EQ(sys.Message(), "no such file or directory");
  const base::Error eof = base::EndOfInput().Wrap("reading: ");
  EXPECT_TRUE(base::IsEndOfInput(eof));
  EXPECT_EQ(eof.Message(), "reading: EOF");
  EXPECT_TRUE(base::IsCancelled(base::Cancelled()));
  // A text that reads like the end of input is not the end of input.
  EXPECT_FALSE(base::IsEndOfInput(base::Error("EOF")));
}
