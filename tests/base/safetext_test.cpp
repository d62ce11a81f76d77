#include "base/safetext.h"

#include <gtest/gtest.h>

namespace {

TEST(SafeText, ReplacesControlsOneForOne) {
  struct Case {
    std::string in;
    bool keepLineBreaks;
    std::string want;
  } cases[] = {
      {"plain\ttab", false, "plain\ttab"},
      {"\x1b]0;title\x07", false, "\uFFFD]0;title\uFFFD"},
      {"a\nb\r\nc\rd", false, "a\uFFFDb\uFFFD\uFFFDc\uFFFDd"},
      {"a\nb\r\nc\rd", true, "a\nb\r\nc\uFFFDd"},
      {"del\x7f c1\xc2\x9b nbsp\xc2\xa0", false, "del\uFFFD c1\uFFFD nbsp\u00a0"},
      {"bad\xff", false, "bad\uFFFD"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(base::SafeText(c.in, c.keepLineBreaks), c.want) << c.in;
  }
}

}  // namespace
