/*
 * Checks the replacement of control characters by U+FFFD in text, and the predicates that tell
 * which code points are such controls. Two tables run text through SafeText with line breaks kept
 * or not, and a sweep over U+2000 to U+20FF compares the predicates with the ranges written out in
 * the test.
 */
#include "base/safetext.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

// One mark stands for one character, not one byte: c2 9b, two bytes, becomes a single U+FFFD.
// Without keepLineBreaks a carriage return and line feed become two marks; with it the pair stays
// and only the lone carriage return is replaced.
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
      // Bidirectional embeddings, overrides and isolates, at both ends of
      // each range; the marks and joiners beside them are not controls.
      {"a\u202Ab\u202Ec", false, "a\uFFFDb\uFFFDc"},
      {"rm \u2066x\u2069", false, "rm \uFFFDx\uFFFD"},
      {"evil\u202Etxt.exe", true, "evil\uFFFDtxt.exe"},
      {"\u2029\u202F\u2065\u206A\u200E\u200D", false, "\u2029\u202F\u2065\u206A\u200E\u200D"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(base::SafeText(c.in, c.keepLineBreaks), c.want) << c.in;
  }
}

// In this block the bidirectional controls are the only unsafe ones, so both predicates must
// agree; the escape character at the end shows where they part.
TEST(IsUnsafeControl, TakesEveryBidiControl) {
  for (char32_t cp = 0x2000; cp < 0x2100; ++cp) {
    const bool bidi = (cp >= 0x202A && cp <= 0x202E) || (cp >= 0x2066 && cp <= 0x2069);
    EXPECT_EQ(base::IsBidiControl(cp), bidi) << std::hex << static_cast<unsigned>(cp);
    EXPECT_EQ(base::IsUnsafeControl(cp), bidi) << std::hex << static_cast<unsigned>(cp);
  }
  EXPECT_FALSE(base::IsBidiControl(U'\x1b'));
  EXPECT_TRUE(base::IsUnsafeControl(U'\x1b'));
}

const std::string kFFFD = "\xef\xbf\xbd";

// A page's description as it is written to the terminal.
TEST(SafeText, KeepingLineBreaksKeepsTabsAndReplacesOtherControls) {
  struct Case {
    std::string in, out;
  };
  // One literal is split after \x9b because a hex escape takes every hex digit that follows, here
  // the 31 of 31m.
  for (const Case& c : std::vector<Case>{
           {"Archiving utility.\n", "Archiving utility.\n"},
           {"dos line\r\nnext\n", "dos line\r\nnext\n"},
           {"a\rb\n", "a" + kFFFD + "b\n"},
           {"tab\tkept\n", "tab\tkept\n"},
           {"\x1b[2J\x1b]0;pwned\x07\n", kFFFD + "[2J" + kFFFD + "]0;pwned" + kFFFD + "\n"},
           {"c1 \xc2\x9b" "31m del \x7f nul " + std::string(1, '\0') + "\n",
            "c1 " + kFFFD + "31m del " + kFFFD + " nul " + kFFFD + "\n"},
           {"bad \xff\xc3 bytes\n", "bad " + kFFFD + kFFFD + " bytes\n"},
           {"é ok \xe2\x9c\x93\n", "é ok \xe2\x9c\x93\n"},
           {"trailing \r", "trailing " + kFFFD},
           // The edges of the replaced ranges: U+001F, U+0080 and U+009F
           // go; blank, "~", U+00A0 stay.
           {"\x1f \xc2\x80\xc2\x9f~\xc2\xa0\n", kFFFD + " " + kFFFD + kFFFD + "~\xc2\xa0\n"},
       }) {
    EXPECT_EQ(base::SafeText(c.in, true), c.out) << c.in;
  }
}

}  // namespace
