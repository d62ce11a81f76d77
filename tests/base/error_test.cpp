#include "base/error.h"

#include <cerrno>
#include <string>
#include <utility>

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

namespace {

// A value with neither a default constructor nor a copy.
struct Token {
  explicit Token(int v) : value(v) {}
  Token(Token&&) = default;
  Token& operator=(Token&&) = default;
  int value;
};

// The stand-in for std::expected that the fuzz builds use: the same subset,
// for values that cannot be default-constructed or copied, and for copies.
TEST(FallbackResult, HoldsValuesWithoutDefaultConstructorOrCopy) {
  base::fallback::Result<Token> ok = Token(7);
  ASSERT_TRUE(ok);
  EXPECT_TRUE(ok.has_value());
  EXPECT_EQ(ok->value, 7);
  EXPECT_EQ((*ok).value, 7);
  const Token moved = std::move(ok).value();
  EXPECT_EQ(moved.value, 7);

  base::fallback::Result<Token> bad = base::fallback::Unexpected(base::Error("no token"));
  EXPECT_FALSE(bad);
  EXPECT_FALSE(bad.has_value());
  EXPECT_EQ(bad.error().Message(), "no token");

  // A copy of a result is a copy, from a const one or not.
  base::fallback::Result<std::string> text = std::string("abc");
  base::fallback::Result<std::string> copy = text;
  const base::fallback::Result<std::string>& constText = text;
  base::fallback::Result<std::string> constCopy = constText;
  EXPECT_EQ(*copy, "abc");
  EXPECT_EQ(*constCopy, "abc");
  EXPECT_EQ(*text, "abc");
  // A value convertible to T builds one; a default result holds T().
  base::fallback::Result<std::string> fromChars = "xyz";
  EXPECT_EQ(*fromChars, "xyz");
  EXPECT_EQ(*base::fallback::Result<int>(), 0);

  base::fallback::Result<void> done;
  EXPECT_TRUE(done);
  base::fallback::Result<void> failed = base::fallback::Unexpected(base::Error("failed"));
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().Message(), "failed");

  // The build's own Result takes such values too.
  base::Result<Token> real = Token(3);
  ASSERT_TRUE(real);
  EXPECT_EQ(real->value, 3);
}

}  // namespace
