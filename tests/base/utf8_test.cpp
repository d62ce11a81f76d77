#include "base/utf8.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

TEST(DecodeRune, ValidAndInvalidSequences) {
  struct Case {
    std::string in;
    char32_t cp;
    std::size_t len;
    bool valid;
  };
  // The last row is a real U+FFFD in the input: it has the same code point as a failure, so only
  // valid and the length of 3 tell them apart.
  const std::vector<Case> cases = {
      {"a", U'a', 1, true},
      {"\xc3\xa9", 0xe9, 2, true},
      {"\xe2\x82\xac", 0x20ac, 3, true},
      {"\xf0\x9f\x98\x80", 0x1f600, 4, true},
      {"\xff", 0xfffd, 1, false},
      {"\xc3", 0xfffd, 1, false},
      {"\xc3(", 0xfffd, 1, false},
      {"\xc0\x80", 0xfffd, 1, false},
      {"\xe0\x80\x80", 0xfffd, 1, false},
      {"\xed\xa0\x80", 0xfffd, 1, false},
      {"\xf4\x90\x80\x80", 0xfffd, 1, false},
      {"\xef\xbf\xbd", 0xfffd, 3, true},
  };
  for (const auto& c : cases) {
    const base::Rune r = base::DecodeRune(c.in);
    EXPECT_EQ(r.cp, c.cp) << c.in;
    EXPECT_EQ(r.len, c.len) << c.in;
    EXPECT_EQ(r.valid, c.valid) << c.in;
  }
  EXPECT_EQ(base::DecodeRune("", 0).len, 0u);
}

// A sequence waits only if more bytes could still complete it: e2 82 may become the euro sign with
// ac, but e2 followed by ( cannot become anything.
TEST(IsIncompleteRune, OnlyProperPrefixesWait) {
  EXPECT_TRUE(base::IsIncompleteRune("\xc3"));
  EXPECT_TRUE(base::IsIncompleteRune("\xe2\x82"));
  EXPECT_TRUE(base::IsIncompleteRune("\xf0\x9f\x98"));
  EXPECT_FALSE(base::IsIncompleteRune("\xff"));
  EXPECT_FALSE(base::IsIncompleteRune("a"));
  EXPECT_FALSE(base::IsIncompleteRune("\xc3\xa9"));
  EXPECT_FALSE(base::IsIncompleteRune("\xe0\x80"));  // can only be overlong
  EXPECT_FALSE(base::IsIncompleteRune("\xe2("));
}

TEST(AppendRune, EncodesAndReplacesNonScalars) {
  std::string out;
  // The last two values, a surrogate and one past U+10FFFF, each come out as ef bf bd.
  for (char32_t cp : {char32_t(U'a'), char32_t(0xe9), char32_t(0x20ac), char32_t(0x1f600),
                      char32_t(0xd800), char32_t(0x110000)}) {
    base::AppendRune(out, cp);
  }
  EXPECT_EQ(out, "a\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80\xef\xbf\xbd\xef\xbf\xbd");
  // The bad byte ff counts as one, next to a and é.
  EXPECT_EQ(base::RuneCount("a\xc3\xa9\xff"), 3u);
}

TEST(ToLower, LettersOfAnyScriptAndBadBytesKept) {
  const std::pair<std::string, std::string> cases[] = {
      {"Tar", "tar"},
      {"GIT-Commit_2", "git-commit_2"},
      {"\xc3\x84RGER", "\xc3\xa4rger"},          // Ä
      {"\xce\xa3\xce\x9f", "\xcf\x83\xce\xbf"},  // ΣΟ
      {"A\xff" "B\xc3", "a\xff" "b\xc3"},        // bad and cut-short bytes stay
      {"", ""},
  };
  for (const auto& [in, want] : cases) EXPECT_EQ(base::ToLower(in), want) << in;
}

}  // namespace

TEST(IsValidUtf8, WholeTextsChecked) {
  // Bad bytes placed before, inside and after the eight-byte ASCII runs.
  const struct {
    std::string text;
    bool valid;
  } cases[] = {
      {"", true},
      {"plain ascii text longer than eight", true},
      {"tar -xf caf\xc3\xa9.tar", true},
      {"\xe2\x9c\x93 twelve bytes", true},
      {"abcdefgh\xff", false},
      {"\xff" "abcdefghijkl", false},
      {"abcdefghijk\xc3", false},           // cut at the end
      {"abc\xed\xa0\x80" "defghij", false},  // a surrogate
      {"abcdefgh\xc0\xafijkl", false},       // overlong
  };
  for (const auto& c : cases) EXPECT_EQ(base::IsValidUtf8(c.text), c.valid) << c.text;
}
