/*
 * Checks, byte for byte, what a frame writer sends to a terminal when it redraws a block of lines
 * in place. Written lines pile up with their escape sequences in the writer's buffer until a flush
 * or send passes them to a recording fake, or to a real pipe in the last test. A finished flush
 * leaves the cursor below the block and one cursor-up per row in the buffer, so state carries over
 * between frames, and the order of writes, flushes, resets and width changes matters.
 */
#include "term/framewriter.h"

#include <sys/time.h>

#include <csignal>
#include <thread>

#include <gtest/gtest.h>

#include "../support/term_fakes.h"
#include "base/safetext.h"
#include "color/color.h"

namespace {

using term::Cell;
using testing_term::RecordingWriter;

// Auto-wrap is off while a line is drawn, so a line wider than the terminal is clipped at the last
// column. If it spilled into another row, the count of rows to go up would be wrong.
const std::string kOff = "\x1b[?7l";
const std::string kOn = "\x1b[?7h";
const std::string kClear = "\x1b[2K\r";
const std::string kUp = "\x1b[1A";
// Steps over rows the block already has. A row new to the block ends in \n instead, since a
// newline scrolls at the bottom of the screen and cursor-down just stops there.
const std::string kDown = "\x1b[1B";

std::string repeat(const std::string& s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

// Colour groups are written only when colour text is enabled; the tests
// decide it themselves and put it back.
class ColourOn {
 public:
  // The old setting is read in the initializer list, before the body overwrites it.
  explicit ColourOn(bool on) : old_(color::Enabled()) { color::SetEnabledForTesting(on); }
  ~ColourOn() { color::SetEnabledForTesting(old_); }

 private:
  bool old_;
};

TEST(FrameWriter, WorkedExampleTwoFramesInPlace) {
  RecordingWriter out;
  term::FrameWriter w(out);
  ASSERT_TRUE(w.Write("one"));
  ASSERT_TRUE(w.Write("two"));
  ASSERT_TRUE(w.Flush());
  ASSERT_EQ(out.writes.size(), 2u);
  EXPECT_EQ(out.writes[0], kOff + kClear + "one\n" + kOn + kOff + kClear + "two\n" + kOn);
  EXPECT_EQ(out.writes[1], kClear);
  // These stay in the buffer after the flush and go out at the head of the next frame.
  EXPECT_EQ(w.Buffered(), kUp + kUp);

  out.writes.clear();
  ASSERT_TRUE(w.Write("uno"));
  ASSERT_TRUE(w.Flush());
  ASSERT_EQ(out.writes.size(), 2u);
  // One line over a block of two: up twice, "uno" over "one", then the old "two" is cleared and
  // stepped over. The cursor ends below the second row again, so going up by the height still
  // reaches the top.
  EXPECT_EQ(out.writes[0], kUp + kUp + kOff + kClear + "uno" + kDown + kOn + kClear + kDown);
  EXPECT_EQ(out.writes[1], kClear);
  EXPECT_EQ(w.Height(), 2);
  EXPECT_EQ(w.Cursor(), 0);
}

TEST(FrameWriter, RefusesLineBreaksWithTheQuotedLine) {
  RecordingWriter out;
  term::FrameWriter w(out);
  struct Case {
    std::string line;
    std::string message;
  };
  // One writer serves all the cases, so anything a refused line left behind would also show in the
  // next round.
  for (const Case& c : {Case{"a\rb", R"("a\rb" should not contain either \r or \n)"},
                        Case{"x\n", R"("x\n" should not contain either \r or \n)"},
                        Case{"\x1b[1m\"q\"\n", R"("\x1b[1m\"q\"\n" should not contain either \r or \n)"}}) {
    auto r = w.Write(c.line);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().Message(), c.message);
    EXPECT_EQ(w.Buffered(), "");
    EXPECT_EQ(w.Height(), 0);
  }
  // A cell holding a line break refuses the whole line.
  ColourOn colour(true);
  // The cell without attributes still gets a group of its own, "\x1b[m", and the message quotes
  // the line as rendered, groups included.
  auto r = w.WriteCells(std::vector<Cell>{{'a', {36}}, {'\n', {}}});
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().Message(),
            R"("\x1b[36ma\x1b[0m\x1b[m\n\x1b[0m" should not contain either \r or \n)");
  EXPECT_EQ(w.Buffered(), "");
}

TEST(FrameWriter, WriteCellsColourGroups) {
  struct Case {
    const char* name;
    bool colourText;
    bool disableSwitch;
    std::vector<Cell> cells;
    std::string line;
  };
  const std::vector<Cell> percentX = {{'%', {31}}, {'x', {}}};
  const std::vector<Case> cases = {
      {"empty line", true, false, {}, ""},
      {"one group per cell", true, false, percentX, "\x1b[31m%\x1b[0m\x1b[mx\x1b[0m"},
      {"neighbours not merged", true, false, {{'a', {36}}, {'b', {36}}},
       "\x1b[36ma\x1b[0m\x1b[36mb\x1b[0m"},
      {"several attributes", true, false, {{'b', {1, 4, 94}}}, "\x1b[1;4;94mb\x1b[0m"},
      {"multi-byte character", true, false, {{0xE9, {36}}}, "\x1b[36m\xc3\xa9\x1b[0m"},
      {"lists that change and come back", true, false,
       {{'a', {36}}, {'b', {}}, {'c', {36}}, {'d', {1, 2, 3, 4}}, {'e', {1, 2, 3, 5}}},
       "\x1b[36ma\x1b[0m\x1b[mb\x1b[0m\x1b[36mc\x1b[0m\x1b[1;2;3;4md\x1b[0m"
       "\x1b[1;2;3;5me\x1b[0m"},
      {"no colour text (TERM=dumb, a pipe)", false, false, percentX, "%x"},
      {"bad code points are U+FFFD", false, false, {{-1, {}}, {0xD800, {}}, {0x110000, {}}},
       "\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ColourOn colour(c.colourText);
    RecordingWriter out;
    term::FrameWriter w(out);
    ASSERT_TRUE(w.WriteCells(c.cells));
    EXPECT_EQ(w.Buffered(), kOff + kClear + c.line + "\n" + kOn);
  }
}

// The colour set on the writer holds whatever color::Enabled() says: a
// console whose cell colour is off draws characters alone.
TEST(FrameWriter, ColourOffWritesCharactersAlone) {
  ColourOn on(true);
  RecordingWriter out;
  term::FrameWriter w(out);
  // Colour text is enabled above, so it is this switch alone that drops the groups.
  w.SetColour(false);
  (void)w.WriteCells(std::vector<Cell>{{'%', {31}}, {'x', {}}});
  EXPECT_EQ(w.Buffered(), kOff + kClear + "%x\n" + kOn);
}

TEST(FrameWriter, FlushOnAFreshWriterSendsOnlyTheLineClear) {
  RecordingWriter out;
  term::FrameWriter w(out);
  ASSERT_TRUE(w.Flush());
  ASSERT_EQ(out.writes, std::vector<std::string>{kClear});
  EXPECT_EQ(w.Buffered(), "");
}

TEST(FrameWriter, AShorterFrameBlanksTheRestAndTheBlockKeepsItsHeight) {
  RecordingWriter out;
  term::FrameWriter w(out);
  for (const char* l : {"1", "2", "3", "4", "5"}) ASSERT_TRUE(w.Write(l));
  ASSERT_TRUE(w.Flush());
  out.writes.clear();
  for (const char* l : {"a", "b", "c"}) ASSERT_TRUE(w.Write(l));
  ASSERT_TRUE(w.Flush());
  // Three rows drawn and two blanked make five steps down, back to where the cursor started. Were
  // the height cut to 3, the next frame would start two rows too low.
  std::string expected = repeat(kUp, 5);
  for (const char* l : {"a", "b", "c"}) expected += kOff + kClear + l + kDown + kOn;
  expected += repeat(kClear + kDown, 2);
  ASSERT_EQ(out.writes.size(), 2u);
  EXPECT_EQ(out.writes[0], expected);
  EXPECT_EQ(w.Height(), 5);
  EXPECT_EQ(w.Buffered(), repeat(kUp, 5));
}

TEST(FrameWriter, ResetErasesTheOldBlockBeforeTheFirstLine) {
  RecordingWriter out;
  term::FrameWriter w(out);
  for (const char* l : {"1", "2", "3"}) ASSERT_TRUE(w.Write(l));
  ASSERT_TRUE(w.Flush());
  // Takes back the buffered cursor-ups, but the three old rows are still remembered: erasing them
  // is put off until the next line or ClearScreen.
  w.Reset();
  EXPECT_EQ(w.Buffered(), "");
  ASSERT_TRUE(w.Write("new"));
  // Each pair goes up one row and clears it, so after three the cursor stands on the old top row,
  // where the new line is drawn.
  EXPECT_EQ(w.Buffered(), kOff + repeat(kUp + kClear, 3) + kClear + "new\n" + kOn);
  EXPECT_EQ(w.Height(), 1);
  EXPECT_EQ(w.Cursor(), 1);
}

TEST(FrameWriter, ClearScreenAfterResetErasesTheBlock) {
  RecordingWriter out;
  term::FrameWriter w(out);
  for (const char* l : {"1", "2"}) ASSERT_TRUE(w.Write(l));
  ASSERT_TRUE(w.Flush());
  w.Reset();
  out.writes.clear();
  ASSERT_TRUE(w.ClearScreen());
  EXPECT_EQ(out.writes, std::vector<std::string>{repeat(kUp + kClear, 2)});
  EXPECT_EQ(w.Height(), 0);
  EXPECT_EQ(w.Buffered(), "");
}

// After a narrowing the block spans the rows the terminal rewrapped its
// lines into, as drawn at the width before (clipped to it, auto-wrap off).
TEST(FrameWriter, NarrowingCountsTheRowsTheTerminalRewrapped) {
  struct Case {
    const char* name;
    int drawn;
    std::vector<std::string> lines;
    int narrowed;
    std::int64_t rows;
  };
  // Each line is clipped to the drawn width, then split at the new one. Thirty letters at 10
  // columns count as 10: 2 rows of 5, not 6. Three wide characters take 6 columns, but a row of 3
  // holds only one: 3 rows, not 2. "a\tb" puts b in the ninth column: 2 rows of 5. After ten
  // letters at 12 columns, the tab moves to the last column and fills 11, which fits the new
  // width; the x then makes 12, which does not.
  const Case cases[] = {
      {"lines that fit stay one row each", 10, {"abc", "", "abcd"}, 4, 3},
      {"a line twice the new width takes two rows", 10, {"abcdefgh", "x"}, 4, 3},
      {"a line one column wider takes two rows", 10, {"abcde"}, 4, 2},
      {"a line wider than the terminal counts as clipped", 10, {std::string(30, 'a')}, 5, 2},
      {"escape sequences take no columns", 10, {"\x1b[36ma\x1b[0m\x1b[mb\x1b[0mcd"}, 2, 2},
      {"a wide character that does not fit starts the next row", 10, {"日日日"}, 3, 3},
      {"a character that did not fit left the row full", 5, {"abcd日"}, 4, 2},
      {"combining marks take no column", 10, {"e\xcc\x81" "e\xcc\x81" "e\xcc\x81"}, 3, 1},
      {"a tab reaches the next multiple of eight", 20, {"a\tb"}, 5, 2},
      // As a terminal's tab, which moves the cursor no further than the
      // last column: a tab at the end of a line fills no column past it.
      {"a tab stops at the last column", 12, {"abcdefghij\t"}, 11, 1},
      {"a character after a tab at the last column lands there", 12, {"abcdefghij\tx"}, 11, 2},
      {"widening changes nothing", 10, {"abcdefgh"}, 20, 1},
      {"a width not known changes nothing", 0, {"abcdefgh"}, 2, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RecordingWriter out;
    term::FrameWriter w(out);
    w.SetWidth(c.drawn);
    for (const std::string& l : c.lines) ASSERT_TRUE(w.Write(l));
    ASSERT_TRUE(w.Flush());
    // Takes effect without a write or flush: the buffered cursor-ups are replaced by the new count
    // at once.
    w.SetWidth(c.narrowed);
    EXPECT_EQ(w.Height(), c.rows);
    EXPECT_EQ(w.Buffered(), repeat(kUp, static_cast<int>(c.rows)));
    EXPECT_EQ(w.Cursor(), 0);
  }
}

TEST(FrameWriter, TheFrameAfterANarrowingStartsAtTheRewrappedTop) {
  RecordingWriter out;
  term::FrameWriter w(out);
  w.SetWidth(10);
  ASSERT_TRUE(w.Write("abcdefgh"));
  ASSERT_TRUE(w.Write("xy"));
  ASSERT_TRUE(w.Flush());
  // The lines took 8 and 2 columns, so at 4 they span 2 + 1 = 3 rows. Redrawn with auto-wrap off,
  // the long line takes one row, which leaves two to blank.
  w.SetWidth(4);
  out.writes.clear();
  // Back up three rows; the row the old first line spilled into is blanked
  // with the rest; the block keeps its three rows.
  ASSERT_TRUE(w.Write("abcdefgh"));
  ASSERT_TRUE(w.Flush());
  ASSERT_EQ(out.writes.size(), 2u);
  EXPECT_EQ(out.writes[0], repeat(kUp, 3) + kOff + kClear + "abcdefgh" + kDown + kOn +
                               repeat(kClear + kDown, 2));
  EXPECT_EQ(w.Buffered(), repeat(kUp, 3));
  // Drawn at 4 columns, the line took one row: a same-width resize keeps it.
  w.SetWidth(4);
  EXPECT_EQ(w.Height(), 3);
  // A second narrowing, with no frame in between, splits the rows again.
  w.SetWidth(2);
  // The last line was clipped to 4 columns, so at 2 it takes 2 rows. The 2 blanked rows stay one
  // each, which gives 4.
  EXPECT_EQ(w.Height(), 4);
  EXPECT_EQ(w.Buffered(), repeat(kUp, 4));
}

TEST(FrameWriter, NarrowingBetweenFramesOnly) {
  {
    SCOPED_TRACE("a reset block is erased by its rewrapped rows");
    RecordingWriter out;
    term::FrameWriter w(out);
    w.SetWidth(10);
    ASSERT_TRUE(w.Write("abcdefgh"));
    ASSERT_TRUE(w.Flush());
    w.Reset();
    // The erasing put off by Reset must now cover 2 rows, as 8 columns are split at 4.
    w.SetWidth(4);
    EXPECT_EQ(w.Buffered(), "");
    ASSERT_TRUE(w.Write("new"));
    EXPECT_EQ(w.Buffered(), kOff + repeat(kUp + kClear, 2) + kClear + "new\n" + kOn);
  }
  {
    SCOPED_TRACE("in the middle of a frame nothing is moved");
    RecordingWriter out;
    term::FrameWriter w(out);
    w.SetWidth(10);
    ASSERT_TRUE(w.Write("abcdefgh"));
    ASSERT_TRUE(w.Flush());
    ASSERT_TRUE(w.Write("abcdefgh"));
    // Holds the cursor-up and the first line of the second frame. The same narrowing between
    // frames would have raised the height to 2.
    const std::string before(w.Buffered());
    w.SetWidth(4);
    EXPECT_EQ(w.Buffered(), before);
    EXPECT_EQ(w.Height(), 1);
  }
  {
    SCOPED_TRACE("after ClearScreen there is no block to rewrap");
    RecordingWriter out;
    term::FrameWriter w(out);
    w.SetWidth(10);
    ASSERT_TRUE(w.Write("abcdefgh"));
    ASSERT_TRUE(w.Flush());
    w.Reset();
    ASSERT_TRUE(w.ClearScreen());
    w.SetWidth(4);
    EXPECT_EQ(w.Height(), 0);
    EXPECT_EQ(w.Buffered(), "");
  }
}

// Telling the width changes no byte of frames drawn at that width.
TEST(FrameWriter, AKnownWidthLeavesTheFramesAsTheyWere) {
  RecordingWriter plain, told;
  term::FrameWriter a(plain), b(told);
  // Two of the lines below are wider than this and still go out uncut, as from the writer never
  // told a width: clipping is left to the terminal.
  b.SetWidth(3);
  for (int frame = 0; frame < 3; ++frame) {
    for (const char* l : {"a long line past the width", "日本語", ""}) {
      ASSERT_TRUE(a.Write(l));
      ASSERT_TRUE(b.Write(l));
    }
    ASSERT_TRUE(a.Flush());
    // From the second round on this narrows from 5 to 3 with lines written but not flushed, which
    // must add no bytes either.
    b.SetWidth(3);
    ASSERT_TRUE(b.Flush());
    b.SetWidth(5);  // wider: nothing was split
  }
  EXPECT_EQ(told.writes, plain.writes);
  EXPECT_EQ(b.Buffered(), a.Buffered());
}

TEST(FrameWriter, AFailedFlushKeepsWhatTheOutputDidNotTake) {
  RecordingWriter out;
  out.failAfter = 5;
  term::FrameWriter w(out);
  ASSERT_TRUE(w.Write("one"));
  const std::string frame(w.Buffered());
  auto st = w.Flush();
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().Message(), "device full");
  // The 5 bytes taken are exactly the auto-wrap-off sequence, so the rest starts at the line
  // clear.
  EXPECT_EQ(w.Buffered(), frame.substr(5));
  EXPECT_EQ(w.Cursor(), 1);
}

TEST(FrameWriter, ALargeFrameGoesOutWholeThroughPartialWrites) {
  RecordingWriter out;
  out.maxChunk = 1000;
  term::FrameWriter w(out);
  for (int i = 0; i < 2000; ++i) ASSERT_TRUE(w.Write(std::string(70, static_cast<char>('a' + i % 26))));
  const std::string frame(w.Buffered());
  ASSERT_TRUE(w.Flush());
  // With 16 bytes of sequences and newline per line, the frame is 2000 * 86 = 172000 bytes, so it
  // needs many writes of at most 1000.
  EXPECT_EQ(out.all(), frame + kClear);
}

// Send in the middle of a frame: the same bytes as one Flush, and the next
// frame still starts at the block's top.
TEST(FrameWriter, AFrameSentInPartsGivesTheSameBytes) {
  RecordingWriter whole, parts;
  term::FrameWriter a(whole), b(parts);
  for (int frame = 0; frame < 2; ++frame) {
    for (int i = 0; i < 3 - frame; ++i) {
      const std::string line = "line " + std::to_string(i);
      ASSERT_TRUE(a.Write(line));
      ASSERT_TRUE(b.Write(line));
      // In the second frame the first Send also carries the cursor-ups left by the last Flush.
      ASSERT_TRUE(b.Send());
      EXPECT_EQ(b.Buffered(), "");
    }
    ASSERT_TRUE(a.Flush());
    ASSERT_TRUE(b.Flush());
    // Joined output is compared, as the two writers cut the same bytes into different writes.
    EXPECT_EQ(parts.all(), whole.all());
    EXPECT_EQ(b.Buffered(), a.Buffered());
    EXPECT_EQ(b.Height(), 3);
  }
}

TEST(FrameWriter, AFailedSendKeepsWhatTheOutputDidNotTake) {
  RecordingWriter out;
  out.failAfter = 4;
  term::FrameWriter w(out);
  ASSERT_TRUE(w.Write("one"));
  const std::string frame(w.Buffered());
  auto st = w.Send();
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().Message(), "device full");
  // The output stops inside the five-byte auto-wrap sequence; the bytes taken and kept still join
  // up to the frame, with none lost or doubled.
  EXPECT_EQ(out.all() + std::string(w.Buffered()), frame);
}

// A real descriptor whose writes are interrupted by a timer signal (no
// SA_RESTART) and cut short by a slow reader: the frame still arrives whole.
TEST(FrameWriter, FlushThroughAPipeSurvivesInterruptedWrites) {
  testing_term::Pipe p;
  struct sigaction act {}, old{};
  // An empty handler is needed because SIGALRM ends the process by default.
  act.sa_handler = [](int) {};
  sigemptyset(&act.sa_mask);
  sigaction(SIGALRM, &act, &old);
  itimerval tick{{0, 500}, {0, 500}}, off{};
  setitimer(ITIMER_REAL, &tick, nullptr);

  std::string received;
  std::thread reader([&] {
    char buf[512];
    for (;;) {
      const ssize_t n = read(p.r, buf, sizeof buf);
      if (n == 0) break;
      // The signal may land on this thread too: read then returns -1 and the loop goes round
      // again.
      if (n > 0) received.append(buf, static_cast<std::size_t>(n));
    }
  });
  term::FdWriter fd(p.w);
  term::FrameWriter w(fd);
  // At 76 bytes a line this is about 1.5 MB, far more than a pipe holds by default, so Flush has
  // to wait for the reader.
  for (int i = 0; i < 20000; ++i) ASSERT_TRUE(w.Write(std::string(60, static_cast<char>('a' + i % 26))));
  const std::string frame(w.Buffered());
  auto st = w.Flush();
  // The timer stops before the old handler returns, or a late tick could meet the default action.
  setitimer(ITIMER_REAL, &off, nullptr);
  sigaction(SIGALRM, &old, nullptr);
  // The reader stops only at the end of input, so the join would hang if the write end were still
  // open.
  p.closeWrite();
  reader.join();
  // Checked after the join: a failed ASSERT leaves the test, and destroying a thread not yet
  // joined ends the program.
  ASSERT_TRUE(st) << st.error().Message();
  EXPECT_EQ(received.size(), frame.size() + kClear.size());
  EXPECT_TRUE(received == frame + kClear);
}

}  // namespace
