/*
 * Checks how terminal input bytes become single key codes, with special keys turned into control
 * codes and bad UTF-8 into U+FFFD. Bytes pass from a fake that delivers fixed chunks, or from a
 * pipe, through a buffered reader into an input buffer, from which each call decodes one result.
 * Bytes left by one call feed the next, so the calls are checked in sequence, and the number of
 * reads shows when the decoder waited for input.
 */
#include "term/runereader.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "../support/term_fakes.h"
#include "term/bufferedreader.h"
#include "term/console.h"

namespace {

using testing_term::ChunkReader;
using testing_term::Pipe;

// One expected result of ReadRune: a code and size, or an error text.
struct Out {
  std::int32_t code;
  int size;
  std::string error = "";
};

std::string describe(const base::Result<term::RuneSize>& r) {
  if (!r) return "error " + r.error().Message();
  return "code " + std::to_string(r->Code) + " size " + std::to_string(r->Size);
}

std::string describe(const Out& o) {
  // An expected error is compared by its text alone; the code and size beside it do not enter the
  // comparison.
  if (!o.error.empty()) return "error " + o.error;
  return "code " + std::to_string(o.code) + " size " + std::to_string(o.size);
}

// Each case: the chunks the terminal delivers (one per read), the results
// of successive ReadRune calls, and how many reads they took. After the
// chunks the fake fails with "would wait": a case that expects it shows
// that the reader waited for more input.
struct Case {
  const char* name;
  std::vector<std::string> chunks;
  std::vector<Out> outs;
  // Failed reads count too: the case with no chunks at all expects 1.
  int reads;
};

// After ESC [ and a digit, one more byte is dropped, whatever it is. "\x1b[3~" loses its "~" and
// leaves nothing, while "\x1b[1;5A" loses only the ";", so "5" and "A" come back as typed
// characters. A byte that cannot be part of a character gives U+FFFD of size 1 without another
// read, but "\xe2\x82" could still be completed, so it takes the second read, bringing "z", to
// show that it was cut.
const std::vector<Case> kCases = {
    {"paste arrives in one read", {"abc"}, {{97, 1}, {98, 1}, {99, 1}}, 1},
    {"up", {"\x1b[A"}, {{16, 1}}, 1},
    {"down", {"\x1b[B"}, {{14, 1}}, 1},
    {"right", {"\x1b[C"}, {{6, 1}}, 1},
    {"left", {"\x1b[D"}, {{2, 1}}, 1},
    {"home", {"\x1b[H"}, {{1, 1}}, 1},
    {"end", {"\x1b[F"}, {{17, 1}}, 1},
    {"delete leaves nothing behind", {"\x1b[3~"}, {{18, 1}, {0, 0, "would wait"}}, 2},
    {"page up leaves nothing behind", {"\x1b[5~"}, {{0, 1}, {0, 0, "would wait"}}, 2},
    {"ctrl-up drops one byte only", {"\x1b[1;5A"}, {{0, 1}, {'5', 1}, {'A', 1}}, 1},
    {"f5 drops one byte only", {"\x1b[15~"}, {{0, 1}, {'~', 1}}, 1},
    {"lone escape does not wait", {"\x1b"}, {{27, 1}}, 1},
    {"escape then a key later", {"\x1b", "x"}, {{27, 1}, {'x', 1}}, 2},
    {"an unknown sequence waits for the byte it drops", {"\x1b[E", "xy"}, {{0, 1}, {'y', 1}}, 2},
    {"application cursor keys", {"\x1bOA"},
     {{79, 1, "Unexpected Escape Sequence: ['\\x1b' 'O']"}, {65, 1}}, 1},
    {"escape then a control character", {"\x1b\x01"},
     {{1, 1, "Unexpected Escape Sequence: ['\\x1b' '\\x01']"}}, 1},
    {"escape then DEL", {"\x1b\x7f"},
     {{127, 1, "Unexpected Escape Sequence: ['\\x1b' '\\u007f']"}}, 1},
    {"escape then a quote", {"\x1b'"},
     {{'\'', 1, "Unexpected Escape Sequence: ['\\x1b' '\\'']"}}, 1},
    {"escape then escape", {"\x1b\x1b"},
     {{27, 1, "Unexpected Escape Sequence: ['\\x1b' '\\x1b']"}}, 1},
    {"two-byte character", {"\xc3\xa9"}, {{233, 2}}, 1},
    {"four-byte character", {"\xf0\x9f\x99\x82"}, {{0x1F642, 4}}, 1},
    {"character split across reads", {"\xc3", "\xa9"}, {{233, 2}}, 2},
    {"lone 0xff is U+FFFD at once", {"\xff"}, {{0xFFFD, 1}}, 1},
    {"a prefix that cannot continue is U+FFFD at once", {"\xe0\x80"},
     {{0xFFFD, 1}, {0xFFFD, 1}}, 1},
    {"a cut sequence before a plain byte", {"\xe2\x82", "z"},
     {{0xFFFD, 1}, {0xFFFD, 1}, {'z', 1}}, 2},
    {"control characters pass through", {"\x03\x04\x7f\r\n"},
     {{3, 1}, {4, 1}, {127, 1}, {13, 1}, {10, 1}}, 1},
    {"read error with nothing buffered", {}, {{0, 0, "would wait"}}, 1},
    {"error after escape bracket", {"\x1b["}, {{0, 0, "would wait"}}, 2},
};

TEST(ReadRune, KeyTable) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    ChunkReader in(c.chunks);
    term::BufferedReader br(in);
    term::InputBuffer buf(br);
    for (std::size_t i = 0; i < c.outs.size(); ++i) {
      // Both sides are turned into text of the same form, so one comparison covers values and
      // errors.
      EXPECT_EQ(describe(term::RuneReader::ReadRuneFrom(buf)), describe(c.outs[i])) << "call " << i;
    }
    EXPECT_EQ(in.reads, c.reads);
  }
}

TEST(ReadRune, ASequenceSplitAtTheBufferEndStillDecodes) {
  // The first byte of the two-byte character lands in the last place of a full buffer, so the
  // decoder must keep it while it fetches the second.
  std::string first(term::InputBuffer::kSize - 1, 'a');
  first += "\xc3";
  ChunkReader in({first, "\xa9!"});
  term::BufferedReader br(in);
  term::InputBuffer buf(br);
  for (std::size_t i = 0; i + 1 < term::InputBuffer::kSize; ++i) {
    ASSERT_EQ(describe(term::RuneReader::ReadRuneFrom(buf)), "code 97 size 1");
  }
  EXPECT_EQ(describe(term::RuneReader::ReadRuneFrom(buf)), "code 233 size 2");
  // The byte after the split character shows that the refill lost nothing.
  EXPECT_EQ(describe(term::RuneReader::ReadRuneFrom(buf)), "code 33 size 1");
}

// Through a real descriptor: the end of input is the EOF error.
TEST(ReadRune, FromAPipeUntilTheEndOfInput) {
  Pipe p;
  p.put("k\x1b[Aé");
  // With the write end closed, the read after the last character reports the end of input;
  // otherwise it would block.
  p.closeWrite();
  term::FdReader fd(p.r);
  term::BufferedReader br(fd);
  term::InputBuffer buf(br);
  EXPECT_EQ(describe(term::RuneReader::ReadRuneFrom(buf)), "code 107 size 1");
  EXPECT_EQ(describe(term::RuneReader::ReadRuneFrom(buf)), "code 16 size 1");
  EXPECT_EQ(describe(term::RuneReader::ReadRuneFrom(buf)), "code 233 size 2");
  auto end = term::RuneReader::ReadRuneFrom(buf);
  ASSERT_FALSE(end);
  EXPECT_TRUE(base::IsEndOfInput(end.error()));
}

TEST(BufferedReader, ServesPendingBytesFirstAndNeverReadsForAnEmptyArea) {
  ChunkReader in({"terminal"});
  term::BufferedReader br(in);
  char buf[4];
  // The zero here means that no room was given, not that the input has ended.
  auto n = br.Read(std::span<char>(buf, 0));
  ASSERT_TRUE(n);
  EXPECT_EQ(*n, 0u);
  EXPECT_EQ(in.reads, 0);

  br.Pend("pending");
  n = br.Read(buf);
  ASSERT_TRUE(n);
  EXPECT_EQ(std::string(buf, *n), "pend");
  // Only 3 bytes come back although 4 fit: pending bytes are not topped up from the terminal,
  // which is first read once they are used up.
  n = br.Read(buf);
  EXPECT_EQ(std::string(buf, *n), "ing");
  EXPECT_EQ(in.reads, 0);
  n = br.Read(buf);
  EXPECT_EQ(std::string(buf, *n), "term");
  EXPECT_EQ(in.reads, 1);
}

}  // namespace
