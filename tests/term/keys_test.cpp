#include "term/keys.h"

#include <gtest/gtest.h>

#include <string>

#include "../support/key_names.h"

namespace term {
namespace {

struct Case {
  std::string bytes;
  bool quiet;
  bool complete;
  KeyKind kind;
  char32_t cp;
  std::size_t used;
};

// Checks each case against what `decode` makes of its bytes.
template <std::size_t N>
void expectDecoded(const Case (&cases)[N], Decoded (*decode)(std::string_view, bool)) {
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.bytes) + (c.quiet ? " quiet" : ""));
    const Decoded d = decode(c.bytes, c.quiet);
    EXPECT_EQ(d.complete, c.complete);
    if (!c.complete) continue;
    EXPECT_EQ(d.key.kind, c.kind);
    EXPECT_EQ(d.key.cp, c.cp);
    EXPECT_EQ(d.used, c.used);
  }
}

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
      {"\t", false, true, K::Control, CtrlKey('I').cp, 1},
      {"\n", false, true, K::Control, CtrlKey('J').cp, 1},
      {"\r", false, true, K::Control, CtrlKey('M').cp, 1},
      {"\x03", false, true, K::Control, CtrlKey('C').cp, 1},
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
      {"\x1b[<0;12;5mx", false, true, K::Ignored, 0, 10},  // its button release
      {"\x1b[<64;300;100M", false, true, K::Ignored, 0, 14},  // wheel, far out
      {"\x1b[32;10;5Mx", false, true, K::Ignored, 0, 10},  // urxvt's form
      {"\x1b[M !!x", false, true, K::Ignored, 0, 6},    // old mouse report
      {"\x1b[M\xFF\x1b\rx", false, true, K::Ignored, 0, 6},  // of any bytes
      {"\x1b[M#\x7F\x80\x1b[A", false, true, K::Ignored, 0, 6},
      // Bracketed paste markers.
      {"\x1b[200~hi", false, true, K::PasteStart, 0, 6},
      {"\x1b[201~", false, true, K::PasteEnd, 0, 6},
      {"\x1b[202~", false, true, K::Ignored, 0, 6},
      {"\x1b[20", false, false, K::Ignored, 0, 0},
      {"\x1b[200", false, false, K::Ignored, 0, 0},
      {"\x1b[200", true, true, K::Ignored, 0, 5},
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
      {"\x1b[M !", true, true, K::Ignored, 0, 5},
      {"\x1b[<0;12", false, false, K::Ignored, 0, 0},
      // A broken-off sequence is skipped up to the byte that breaks it.
      {"\x1b[1\r", false, true, K::Ignored, 0, 3},
      // A lone ESC waits for a moment, then is the Escape key.
      {"\x1b", false, false, K::Ignored, 0, 0},
      {"\x1b", true, true, K::Escape, 0, 1},
      // Escape right before Enter or another ESC is Escape alone.
      {"\x1b\r", false, true, K::Escape, 0, 1},
      {"\x1b\x1b[A", false, true, K::Escape, 0, 1},
  };
  expectDecoded(cases, DecodeKey);
}

TEST(DecodePasted, OnlyTheEndMarkerIsASequence) {
  using K = KeyKind;
  const Case cases[] = {
      {"a", false, true, K::Char, U'a', 1},
      {"\xC3\xA9", false, true, K::Char, U'\u00E9', 2},
      {"\r", false, true, K::Control, CtrlKey('M').cp, 1},
      {"\x03", false, true, K::Control, CtrlKey('C').cp, 1},
      {"\x1b[201~x", false, true, K::PasteEnd, 0, 6},
      // Any other ESC is dropped alone: what follows it is pasted text.
      {"\x1b[A", false, true, K::Ignored, 0, 1},
      {"\x1b[200~", false, true, K::Ignored, 0, 1},
      {"\x1b[M\x1b[201~", false, true, K::Ignored, 0, 1},
      {"\x1b]0;\x1b[201~", false, true, K::Ignored, 0, 1},
      {"\x1bx", false, true, K::Ignored, 0, 1},
      // The end marker's start waits for the rest.
      {"\x1b", false, false, K::Ignored, 0, 0},
      {"\x1b[201", false, false, K::Ignored, 0, 0},
      {"\x1b[201", true, true, K::Ignored, 0, 1},
      {"\x1b[202", false, true, K::Ignored, 0, 1},
  };
  expectDecoded(cases, DecodePasted);
}

// The text a stream of bytes inserts, keys decoded and taken as the line
// editor does: characters as themselves, every other key that is not
// Ignored by its name in angle brackets.
std::string taken(std::string_view bytes) {
  PasteTracker paste;
  std::string out;
  while (!bytes.empty()) {
    const Decoded d = paste.Decode(bytes, true);
    bytes.remove_prefix(d.used);
    const Key k = paste.Take(d.key);
    if (k.kind == KeyKind::Char) {
      out += static_cast<char>(k.cp);
    } else if (k.kind != KeyKind::Ignored) {
      out += "<" + testing_keys::KeyName(k) + ">";
    }
  }
  return out;
}

TEST(PasteTracker, PastedKeysAreText) {
  const std::string up = "<Up>";
  const struct {
    std::string bytes;
    std::string text;
  } cases[] = {
      // Typed keys keep their meaning.
      {"ab\r", "ab<Enter>"},
      {"\x1b[A", up},
      // Pasted line ends and tabs are one blank each, CR LF as one.
      {"\x1b[200~hello\r\r\x1b[201~", "hello  "},
      {"\x1b[200~a\nb\r\nc\tdd\x1b[201~\r", "a b c dd<Enter>"},
      {"\x1b[200~a\r\x1b[201~\nb", "a <C-j>b"},
      // Other pasted controls and sequences insert nothing; an ESC inside
      // goes alone, and the bytes behind it are text.
      {"\x1b[200~a\x03\x04\x7F\x1b[Ab\x1b[201~", "a[Ab"},
      {"\x1b[200~\x1b[M\x1b[201~x\r", "[Mx<Enter>"},
      // After the paste, keys are typed ones again.
      {"\x1b[200~x\x1b[201~\x1b[A\r", "x" + up + "<Enter>"},
      // A stray end marker and an unclosed paste.
      {"\x1b[201~a\r", "a<Enter>"},
      {"\x1b[200~a\rb", "a b"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.bytes));
    EXPECT_EQ(taken(c.bytes), c.text);
  }
}

TEST(WithoutPastes, DropsEveryPastedByte) {
  const struct {
    std::string bytes;
    bool inPaste;
    std::string kept;
  } cases[] = {
      {"y\r", false, "y\r"},
      {"\x1b[A\x1b[200~", false, "\x1b[A"},
      {"\x1b[200~y\r\x1b[201~n\r", false, "n\r"},
      {"a\x1b[200~y\r", false, "a"},
      {"y\r\x1b[201~n", true, "n"},
      {"\x1b[201~y", false, "y"},
      {"\x1b[200~\x1b[M\x1b[201~\r", false, "\r"},
      // An unfinished key at the end stays for the next reader.
      {"y\x1b[1;5", false, "y\x1b[1;5"},
      {"\x1b[200~y\x1b[20", false, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.bytes));
    EXPECT_EQ(WithoutPastes(c.bytes, c.inPaste), c.kept);
  }
}

TEST(WithoutPastes, DropsTheKeysAskedFor) {
  // Typed Ctrl-C and Ctrl-D go, pasted ones with their paste; a key begun
  // at the end stays as it is.
  const Key drop[] = {CtrlKey('C'), CtrlKey('D')};
  EXPECT_EQ(WithoutPastes("a\x03" "b\x04\x1b[200~\x03\x1b[201~c\x1b[1", false, drop), "abc\x1b[1");
  EXPECT_EQ(WithoutPastes("\x03", false), "\x03");
}

TEST(DecodeKey, EndlessSequenceIsSkippedAtTheLimit) {
  const std::string osc = "\x1b]" + std::string(kMaxSequence, 'x');
  const Decoded d = DecodeKey(osc, false);
  ASSERT_TRUE(d.complete);
  EXPECT_EQ(d.key.kind, KeyKind::Ignored);
  EXPECT_EQ(d.used, osc.size());
}

}  // namespace
}  // namespace term
