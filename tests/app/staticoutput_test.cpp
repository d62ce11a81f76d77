#include "app/staticoutput.h"

#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "../support/term_fakes.h"
#include "app/tiplines.h"
#include "base/utf8.h"
#include "color/color.h"
#include "term/framewriter.h"

namespace {

const std::string kFFFD = "\xef\xbf\xbd";

pages::Tip tip(std::string desc, std::string command) {
  return pages::Tip{std::move(desc), pages::Command{std::move(command)}};
}

// A pseudo-terminal for output, its output processing off, so that the
// master reads exactly the bytes written.
struct ScreenOut {
  testing_term::Pty pty;
  ScreenOut() {
    termios t = pty.settings();
    t.c_oflag &= ~static_cast<tcflag_t>(OPOST);
    tcsetattr(pty.slave, TCSANOW, &t);
  }
  std::string drain() const { return pty.drain(); }
};

// PrintStatic at a console of in whose screen is the output itself.
base::Status printStaticAt(const std::vector<pages::TipRef>& tips, term::Reader& in,
                           term::Writer& out) {
  term::Console console(in, out);
  return app::PrintStatic(tips, console, out);
}

// PrintStatic with a pseudo-terminal as input: the whole order of bytes on
// a terminal and into a pipe, and the terminal given back.
TEST(PrintStatic, WritesOneFrameBetweenTheCursorSequencesOnATerminal) {
  color::SetEnabledForTesting(false);
  testing_term::Pty pty;
  ASSERT_GE(pty.slave, 0);
  ScreenOut screen;
  ASSERT_GE(screen.pty.slave, 0);
  const termios before = pty.settings();
  term::FdReader in(pty.slave);
  term::FdWriter w(screen.pty.slave);

  const std::vector<pages::TipRef> tips = {
      std::make_shared<pages::Tip>(tip("Extract", "tar -xf {{archive}}")),
  };
  ASSERT_TRUE(printStaticAt(tips, in, w));
  EXPECT_EQ(screen.drain(),
            "\x1b[?25l"
            "\x1b[?7l\x1b[2K\r  Extract\n\x1b[?7h"
            "\x1b[?7l\x1b[2K\r  tar -xf archive\n\x1b[?7h"
            "\x1b[2K\r"
            "\x1b[?25h");
  EXPECT_TRUE(testing_term::SameSettings(pty.settings(), before));

  ASSERT_TRUE(printStaticAt({}, in, w));
  EXPECT_EQ(screen.drain(), "\x1b[?25l\x1b[2K\r\x1b[?25h");
}

TEST(PrintStatic, WritesPlainLinesWhenTheOutputIsNoTerminal) {
  testing_term::Pty pty;
  ASSERT_GE(pty.slave, 0);
  const termios before = pty.settings();
  term::FdReader in(pty.slave);
  const std::vector<pages::TipRef> tips = {
      std::make_shared<pages::Tip>(tip("Extract", "tar -xf {{archive}}")),
      std::make_shared<pages::Tip>(tip("Evil \x1b[2J\r", "rm\n{{x}}")),
  };
  const std::string text =
      "  Extract\n  tar -xf archive\n  Evil " + kFFFD + "[2J" + kFFFD + "\n  rm" + kFFFD + "x\n";
  // A pipe, and a writer with no descriptor.
  testing_term::Pipe out;
  term::FdWriter w(out.w);
  ASSERT_TRUE(printStaticAt(tips, in, w));
  EXPECT_EQ(out.drain(), text);
  testing_term::RecordingWriter rec;
  ASSERT_TRUE(printStaticAt(tips, in, rec));
  EXPECT_EQ(rec.all(), text);
  EXPECT_TRUE(testing_term::SameSettings(pty.settings(), before));

  ASSERT_TRUE(printStaticAt({}, in, w));
  EXPECT_EQ(out.drain(), "");
  EXPECT_FALSE(term::Switched());
}

// Many tips: the frame goes out in parts and is the same as one frame
// written whole; the plain text is each line and its line feed.
TEST(PrintStatic, ManyTipsGiveTheSameBytesAsOneWholeFrame) {
  color::SetEnabledForTesting(true);
  std::vector<pages::TipRef> tips;
  for (int i = 0; i < 3000; ++i) {
    tips.push_back(std::make_shared<pages::Tip>(
        tip("Tip " + std::to_string(i), "cmd {{a" + std::to_string(i) + "}} x")));
  }
  testing_term::RecordingWriter whole;
  term::FrameWriter frame(whole);
  std::string text;
  for (const pages::TipRef& t : tips) {
    for (const term::Line& line : app::RenderItem(*t, {}, false)) {
      ASSERT_TRUE(frame.WriteCells(line));
      for (const term::Cell& c : line) base::AppendRune(text, static_cast<char32_t>(c.ch));
      text += '\n';
    }
  }
  ASSERT_TRUE(frame.Flush());

  testing_term::Pty pty;
  term::FdReader in(pty.slave);
  // Drained by a thread: the frame is larger than the terminal's buffer.
  ScreenOut screen;
  const std::string expected = "\x1b[?25l" + whole.all() + "\x1b[?25h";
  std::string got;
  std::thread reader([&] {
    char buf[65536];
    pollfd p{screen.pty.master, POLLIN, 0};
    while (got.size() < expected.size() && poll(&p, 1, 10000) > 0) {
      const ssize_t n = read(screen.pty.master, buf, sizeof buf);
      if (n <= 0) break;
      got.append(buf, static_cast<std::size_t>(n));
    }
  });
  term::FdWriter w(screen.pty.slave);
  ASSERT_TRUE(printStaticAt(tips, in, w));
  reader.join();
  EXPECT_EQ(got, expected);
  EXPECT_GT(got.size(), 400000u);

  color::SetEnabledForTesting(false);
  testing_term::RecordingWriter rec;
  ASSERT_TRUE(printStaticAt(tips, in, rec));
  EXPECT_EQ(rec.all(), text);
  EXPECT_GT(rec.writes.size(), 1u);
}

// Into a pipe there is no screen, and the input terminal is left alone: the
// program at the pipe's other end (a pager) may switch it meanwhile, and
// must find and keep its own settings.
TEST(PrintStatic, IntoAPipeTheInputTerminalIsNeitherSwitchedNorRestored) {
  color::SetEnabledForTesting(false);
  std::vector<pages::TipRef> tips;
  for (int i = 0; i < 3000; ++i) {
    tips.push_back(std::make_shared<pages::Tip>(
        tip("Tip " + std::to_string(i) + " with a description long enough to fill the pipe", "cmd x")));
  }
  testing_term::Pty pty;
  term::FdReader in(pty.slave);
  const termios before = pty.settings();
  termios pager = before;
  pager.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
  testing_term::Pipe out;
  term::FdWriter w(out.w);
  termios whileWriting{};
  std::thread reader([&] {
    // The text is larger than the pipe: PrintStatic is still writing when
    // the first bytes arrive.
    // It reads on to the end of the text, however long the writes take: a
    // reader that gave up would leave PrintStatic blocked on a full pipe.
    char buf[65536];
    pollfd p{out.r, POLLIN, 0};
    while (poll(&p, 1, -1) < 0 && errno == EINTR) {
    }
    whileWriting = pty.settings();
    tcsetattr(pty.slave, TCSANOW, &pager);
    while (read(out.r, buf, sizeof buf) > 0) {
    }
  });
  const base::Status st = printStaticAt(tips, in, w);
  out.closeWrite();
  reader.join();
  ASSERT_TRUE(st);
  EXPECT_TRUE(testing_term::SameSettings(whileWriting, before));
  EXPECT_TRUE(testing_term::SameSettings(pty.settings(), pager));
  EXPECT_FALSE(term::Switched());
}

// No terminal on the input (cron, ssh without one, setsid): the lines are
// written as into a file, onto a pipe and onto a terminal alike, and a
// reader that closed the pipe is a normal end.
TEST(PrintStatic, WithoutAnInputTerminalThePlainLinesAreWritten) {
  color::SetEnabledForTesting(false);
  testing_term::Pipe notTerminal;
  term::FdReader in(notTerminal.r);
  const std::vector<pages::TipRef> tips = {std::make_shared<pages::Tip>(tip("d", "c {{x}}"))};
  testing_term::Pipe out;
  term::FdWriter pipe(out.w);
  ASSERT_TRUE(printStaticAt(tips, in, pipe));
  EXPECT_EQ(out.drain(), "  d\n  c x\n");
  ScreenOut screen;
  term::FdWriter terminal(screen.pty.slave);
  ASSERT_TRUE(printStaticAt(tips, in, terminal));
  EXPECT_EQ(screen.drain(), "  d\n  c x\n");
  EXPECT_FALSE(term::Switched());
}

TEST(PrintStatic, AReaderThatClosedThePipeIsANormalEnd) {
  testing_term::Pty pty;
  term::FdReader in(pty.slave);
  std::vector<pages::TipRef> tips;
  for (int i = 0; i < 3000; ++i) tips.push_back(std::make_shared<pages::Tip>(tip("Tip", "cmd x")));
  testing_term::Pipe out;
  out.closeRead();
  term::FdWriter w(out.w);
  EXPECT_TRUE(printStaticAt(tips, in, w));
  // Any other failed write is still reported.
  testing_term::RecordingWriter full;
  full.failAfter = 3;
  const auto st = printStaticAt(tips, in, full);
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().Message(), "device full");
}

TEST(PrintStatic, AFailedFlushIsReturnedAfterTheTerminalIsRestored) {
  testing_term::Pty pty;
  const termios before = pty.settings();
  term::FdReader in(pty.slave);
  testing_term::RecordingWriter w;
  w.failAfter = 3;  // part of the first line, then nothing
  const std::vector<pages::TipRef> tips = {std::make_shared<pages::Tip>(tip("d", "c"))};
  auto st = printStaticAt(tips, in, w);
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().Message(), "device full");
  EXPECT_EQ(w.all(), "  d");
  EXPECT_TRUE(testing_term::SameSettings(pty.settings(), before));
  EXPECT_FALSE(term::Switched());
}

}  // namespace
