#include "lineedit/keys.h"

#include <gtest/gtest.h>

#include <string>

namespace lineedit {
namespace {

struct Case {
  std::string bytes;
  bool quiet;
  bool complete;
  KeyKind kind;
  char32_t cp;
  std::size_t used;
};

TEST(DecodeKey, ByteTable) {
  using K = KeyKind;
  const Case cases[] = {
      // Printable characters, one code point at a time.
      {"a", false, true, K::Char, U'a', 1},
      {"ab", false, true, K::Char, U'a', 1},
      {"\xC3\xA9", false, true, K::Char, U'\u00E9', 2},
      {"\xE4\xB8\x96x", false, true, K::Char, U'\u4E16', 3},
      {"\xF0\x9F\x98\x80", false, true, K::Char, U'\U0001F600', 4},
      // An unfinished UTF-8 sequence waits; once quiet it is one ignored byte.
      {"\xE4\xB8", false, false, K::Ignored, 0, 0},
      {"\xE4\xB8", true, true, K::Ignored, 0, 1},
      // Bytes that are not UTF-8, and C1 controls, are ignored.
      {"\xFF", false, true, K::Ignored, 0, 1},
      {"\xC2\x9B", false, true, K::Ignored, 0, 2},
      // Control bytes and DEL.
      {"\t", false, true, K::Control, 9, 1},
      {"\n", false, true, K::Control, 10, 1},
      {"\r", false, true, K::Control, 13, 1},
      {"\x03", false, true, K::Control, 3, 1},
      {"\x7F", false, true, K::Backspace, 0, 1},
      // Arrows in both forms, Home/End in their usual forms, Delete, Shift-Tab.
      {"\x1b[A", false, true, K::Up, 0, 3},
      {"\x1b[B", false, true, K::Down, 0, 3},
      {"\x1b[C", false, true, K::Right, 0, 3},
      {"\x1b[D", false, true, K::Left, 0, 3},
      {"\x1bOA", false, true, K::Up, 0, 3},
      {"\x1bOD", false, true, K::Left, 0, 3},
      {"\x1b[H", false, true, K::Home, 0, 3},
      {"\x1bOH", false, true, K::Home, 0, 3},
      {"\x1b[1~", false, true, K::Home, 0, 4},
      {"\x1b[7~", false, true, K::Home, 0, 4},
      {"\x1b[F", false, true, K::End, 0, 3},
      {"\x1bOF", false, true, K::End, 0, 3},
      {"\x1b[4~", false, true, K::End, 0, 4},
      {"\x1b[8~", false, true, K::End, 0, 4},
      {"\x1b[3~", false, true, K::Delete, 0, 4},
      {"\x1b[Z", false, true, K::ShiftTab, 0, 3},
      {"\x1b[Ax", false, true, K::Up, 0, 3},
      // Other complete sequences are skipped whole.
      {"\x1b[15~x", false, true, K::Ignored, 0, 5},     // F5
      {"\x1b[1;5C", false, true, K::Ignored, 0, 6},     // Ctrl-Right
      {"\x1bOP", false, true, K::Ignored, 0, 3},        // F1
      {"\x1b[<0;12;5M", false, true, K::Ignored, 0, 10},  // mouse report
      {"\x1b[M !!x", false, true, K::Ignored, 0, 6},    // old mouse report
      {"\x1b]0;title\a", false, true, K::Ignored, 0, 10},
      {"\x1b]0;t\x1b\\x", false, true, K::Ignored, 0, 7},
      {"\x1bx", false, true, K::Ignored, 0, 2},         // Alt-x
      {"\x1b\x7F", false, true, K::Ignored, 0, 2},      // Alt-Backspace
      // Unfinished sequences wait, and are skipped whole once quiet.
      {"\x1b[", false, false, K::Ignored, 0, 0},
      {"\x1b[1;5", false, false, K::Ignored, 0, 0},
      {"\x1b[1;5", true, true, K::Ignored, 0, 5},
      {"\x1bO", false, false, K::Ignored, 0, 0},
      {"\x1b]0;ti", false, false, K::Ignored, 0, 0},
      {"\x1b[M !", false, false, K::Ignored, 0, 0},
      // A broken-off sequence is skipped up to the byte that breaks it.
      {"\x1b[1\r", false, true, K::Ignored, 0, 3},
      // A lone ESC waits for a moment, then is the Escape key.
      {"\x1b", false, false, K::Ignored, 0, 0},
      {"\x1b", true, true, K::Escape, 0, 1},
      // Escape right before Enter or another ESC is Escape alone.
      {"\x1b\r", false, true, K::Escape, 0, 1},
      {"\x1b\x1b[A", false, true, K::Escape, 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.bytes) + (c.quiet ? " quiet" : ""));
    const Decoded d = DecodeKey(c.bytes, c.quiet);
    EXPECT_EQ(d.complete, c.complete);
    if (!c.complete) continue;
    EXPECT_EQ(d.key.kind, c.kind);
    EXPECT_EQ(d.key.cp, c.cp);
    EXPECT_EQ(d.used, c.used);
  }
}

TEST(DecodeKey, EndlessSequenceIsSkippedAtTheLimit) {
  const std::string osc = "\x1b]" + std::string(kMaxSequence, 'x');
  const Decoded d = DecodeKey(osc, false);
  ASSERT_TRUE(d.complete);
  EXPECT_EQ(d.key.kind, KeyKind::Ignored);
  EXPECT_EQ(d.used, osc.size());
}

}  // namespace
}  // namespace lineedit
