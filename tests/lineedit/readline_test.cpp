#include "lineedit/readline.h"

#include <fcntl.h>
#include <poll.h>
#include <termios.h>

#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "../support/term_fakes.h"
#include "../support/wait.h"

namespace lineedit {
namespace {

using testing_term::Pty;

// Types s once the line's mode is on: typed before, the terminal's own
// line discipline would take Ctrl-C and Ctrl-D.
std::jthread typeWhenSwitched(const Pty& pty, std::string s) {
  return std::jthread([&pty, s] {
    (void)testing_support::WaitFor([&pty] { return (pty.settings().c_lflag & ICANON) == 0; });
    (void)!write(pty.master, s.data(), s.size());
  });
}

class ReadLineTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_GE(pty_.slave, 0);
    before_ = pty_.settings();
    flags_ = fcntl(pty_.slave, F_GETFL);
  }
  void TearDown() override {
    EXPECT_TRUE(testing_term::SameSettings(pty_.settings(), before_));
    EXPECT_EQ(fcntl(pty_.slave, F_GETFL), flags_);
  }
  base::Result<std::string> read(Settings s) { return ReadLine(s, console_); }

  // Everything written to the terminal so far.
  std::string shown() {
    std::string out;
    char buf[4096];
    for (pollfd p{pty_.master, POLLIN, 0}; poll(&p, 1, 0) > 0;) {
      const ssize_t n = ::read(pty_.master, buf, sizeof buf);
      if (n <= 0) break;
      out.append(buf, static_cast<std::size_t>(n));
    }
    return out;
  }

  Pty pty_;
  term::FdReader in_{pty_.slave};
  term::FdWriter out_{pty_.slave};
  term::Console console_{in_, out_};
  termios before_{};
  int flags_ = 0;
};

TEST_F(ReadLineTest, OwnModeWhileTheLineIsOpen) {
  termios during{};
  Settings s;
  s.completer = [&](std::string_view, std::size_t) {
    // Asked while the line is open: the mode is the line's; then Enter.
    during = pty_.settings();
    (void)!write(pty_.master, "\r", 1);
    return std::vector<Suggestion>{};
  };
  auto typist = typeWhenSwitched(pty_, "ab");
  auto line = read(s);
  ASSERT_TRUE(line);
  EXPECT_EQ(*line, "ab");
  EXPECT_EQ(during.c_lflag, before_.c_lflag & ~static_cast<tcflag_t>(ECHO | ICANON | ISIG | IEXTEN));
  EXPECT_EQ(during.c_iflag, before_.c_iflag);
  EXPECT_EQ(during.c_oflag, before_.c_oflag);
  EXPECT_EQ(during.c_cc[VMIN], 1);
  EXPECT_EQ(during.c_cc[VTIME], 0);
}

TEST_F(ReadLineTest, BytesPastTheLineAreHandedOver) {
  auto typist = typeWhenSwitched(pty_, "one\rtwo\x1b");
  auto line = read(Settings{});
  ASSERT_TRUE(line);
  EXPECT_EQ(*line, "one");
  EXPECT_EQ(console_.TakeUnread(), "two\x1b");
}

TEST_F(ReadLineTest, HandedOverBytesComeFirstAndTheTerminalCompletesThem) {
  console_.Unread("ab\x1b");
  auto typist = typeWhenSwitched(pty_, "[Dc\n");
  auto line = read(Settings{});
  ASSERT_TRUE(line);
  EXPECT_EQ(*line, "acb");
  EXPECT_EQ(console_.TakeUnread(), "");
}

TEST_F(ReadLineTest, CtrlCEndsTheLineThenRunsTheBinding) {
  bool called = false;
  Settings s;
  s.prompt = "$ x -> ";
  s.onInterrupt = [&] {
    called = true;
    EXPECT_TRUE(testing_term::SameSettings(pty_.settings(), before_));
  };
  auto typist = typeWhenSwitched(pty_, "typed\x03");
  auto line = read(s);
  ASSERT_FALSE(line);
  EXPECT_TRUE(base::IsCancelled(line.error()));
  EXPECT_TRUE(called);
  // The line stays on screen and the cursor goes below it.
  typist.join();
  const std::string shown = this->shown();
  EXPECT_NE(shown.find("typed"), std::string::npos);
  EXPECT_TRUE(shown.ends_with("\r\n\x1b[?2004l")) << testing::PrintToString(shown);
}

TEST_F(ReadLineTest, BracketedPasteIsOnWhileTheLineIsRead) {
  auto typist = typeWhenSwitched(pty_, "x\r");
  ASSERT_TRUE(read(Settings{}));
  typist.join();
  const std::string shown = this->shown();
  EXPECT_TRUE(shown.starts_with("\x1b[?7h\x1b[?2004h")) << testing::PrintToString(shown);
  EXPECT_TRUE(shown.ends_with("\x1b[?2004l")) << testing::PrintToString(shown);
  EXPECT_EQ(shown.find("\x1b[?2004l"), shown.size() - 8);
}

TEST_F(ReadLineTest, APasteIsTextAndNothingOfItIsHandedOver) {
  const struct {
    std::string typed;
    std::string line;
    std::string handedOver;
  } cases[] = {
      // (The terminal's ICRNL makes every CR a line feed.) Pasted line ends
      // are blanks; the typed Enter ends the line.
      {"\x1b[200~hello\r\r\x1b[201~\r", "hello  ", ""},
      {"\x1b[200~a\nb\r\n\x1b[201~c\ry\r", "a b  c", "y\n"},
      // A paste typed ahead of the next reader is dropped, typed keys stay.
      {"one\r\x1b[200~y\r\x1b[201~n\r", "one", "n\n"},
      {"one\r\x1b[200~y\ry\r", "one", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.typed));
    auto typist = typeWhenSwitched(pty_, c.typed);
    auto line = read(Settings{});
    ASSERT_TRUE(line);
    EXPECT_EQ(*line, c.line);
    EXPECT_EQ(console_.TakeUnread(), c.handedOver);
    typist.join();
    (void)shown();
  }
}

// Ctrl-Z is the console's stop key; off (print mode), it is dropped.
TEST_F(ReadLineTest, StopKeyOffIsDropped) {
  console_.SetStopKey(false);
  auto typist = typeWhenSwitched(pty_, "ab\x1a" "c\r");
  auto line = read(Settings{});
  ASSERT_TRUE(line);
  EXPECT_EQ(*line, "abc");
}

TEST_F(ReadLineTest, CtrlDOnAnEmptyLine) {
  auto typist = typeWhenSwitched(pty_, "\x04rest");
  auto line = read(Settings{});
  ASSERT_TRUE(line);
  EXPECT_EQ(*line, "");
  EXPECT_EQ(console_.TakeUnread(), "rest");
}

}  // namespace
}  // namespace lineedit
