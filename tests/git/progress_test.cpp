/*
 * Checks the text that git progress reporting produces, byte for byte, along with its size
 * formatting and its filtering of server text. The fixture hands each Progress an in-memory stream
 * and a clock that moves only through advance, so rates and redraw limits come out exact. A test
 * calls make first, feeds in reports, then compares the whole output with text(). Plain mode gives
 * one line per finished phase, while terminal mode redraws a line in place and must close it
 * before other output.
 */
#include "git/progress.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <memory>

namespace {

using Clock = std::chrono::steady_clock;

// The unit changes exactly at 1024. 262144 bytes is a quarter of a MiB, hence 5.25.
TEST(FormatBytes, Units) {
  struct Case {
    std::uint64_t bytes;
    const char* text;
  } cases[] = {
      {0, "0 bytes"},          {1023, "1023 bytes"},         {1024, "1.00 KiB"},
      {1536, "1.50 KiB"},      {5 * 1024 * 1024 + 262144, "5.25 MiB"},
      {1ull << 30, "1.00 GiB"},
  };
  for (const Case& c : cases) EXPECT_EQ(git::FormatBytes(c.bytes), c.text) << c.bytes;
}

// Captures what a Progress writes, with a clock the test moves.
class ProgressTest : public ::testing::Test {
 protected:
  // Call once, before text(), which needs the open stream. The lambda reads now_ through this, so
  // a later advance is seen by the next report.
  std::unique_ptr<git::Progress> make(bool terminal) {
    stream_ = open_memstream(&buf_, &size_);
    return std::make_unique<git::Progress>(stream_, terminal ? "\x1b[K" : "", [this] { return now_; });
  }
  // buf_ and size_ are current only after a flush, and later writes may move the buffer, so a copy
  // is returned.
  std::string text() {
    std::fflush(stream_);
    return std::string(buf_, size_);
  }
  // Closing may still touch the buffer, so free comes after it. stream_ is null if a test never
  // called make.
  void TearDown() override {
    if (stream_) std::fclose(stream_);
    std::free(buf_);
  }
  void advance(int ms) { now_ += std::chrono::milliseconds(ms); }

  Clock::time_point now_{std::chrono::seconds(1000)};

 private:
  std::FILE* stream_ = nullptr;
  char* buf_ = nullptr;
  std::size_t size_ = 0;
};

// 2048 bytes in 500 ms gives 4.00 KiB/s. The partial reports, 1/4 and 1/2, print nothing.
TEST_F(ProgressTest, PlainOutputHasOneLinePerCompletedPhase) {
  auto p = make(false);
  p->Transfer(1, 4, 100, 0, 0);
  advance(500);
  p->Transfer(4, 4, 2048, 0, 2);
  p->Transfer(4, 4, 2048, 1, 2);
  p->Transfer(4, 4, 2048, 2, 2);
  p->Transfer(4, 4, 2048, 2, 2);  // repeated reports add nothing
  p->Checkout(3, 3);
  p->End();
  EXPECT_EQ(text(),
            "Receiving objects: 100% (4/4), 2.00 KiB | 4.00 KiB/s, done.\n"
            "Resolving deltas: 100% (2/2), done.\n"
            "Checking out files: 100% (3/3), done.\n");
}

// The report at 50 ms is dropped; the one at 110 ms is drawn. Completion follows only 10 ms later
// and still appears, with the line break.
TEST_F(ProgressTest, TerminalRedrawsOneLineAtMostTenTimesASecond) {
  auto p = make(true);
  p->Checkout(1, 10);
  advance(50);
  p->Checkout(2, 10);  // too soon: not drawn
  advance(60);
  p->Checkout(3, 10);
  advance(10);
  p->Checkout(10, 10);  // completion is always drawn
  EXPECT_EQ(text(),
            "\rChecking out files:  10% (1/10)\x1b[K"
            "\rChecking out files:  30% (3/10)\x1b[K"
            "\rChecking out files: 100% (10/10), done.\x1b[K\n");
}

TEST_F(ProgressTest, OpenLineEndsBeforeServerMessagesAndOwnLines) {
  auto p = make(true);
  p->Transfer(1, 4, 10, 0, 0);
  p->Message("Total 4 (delta 0)\r");
  p->Message("\n");
  // The clock has not moved since the first draw, so this is not drawn and Line finds no open line
  // to end.
  p->Transfer(2, 4, 20, 0, 0);
  p->Line("Cloning submodule 'x'");
  p->End();
  p->End();  // nothing open: no extra line break
  EXPECT_EQ(text(),
            "\rReceiving objects:  25% (1/4), 10 bytes\x1b[K\n"
            "Total 4 (delta 0)\r\n"
            "Cloning submodule 'x'\n");
}

// A valid but forbidden character becomes one "?" however many bytes it has, whereas malformed
// input gives one per byte. Literals are split after \x9b because the hex escape would swallow the
// digits that follow.
TEST(ServerText, KeepsLineControlsAndMasksTheRest) {
  const std::pair<std::string, std::string> cases[] = {
      {"Counting objects: 50%\r", "Counting objects: 50%\r"},
      {"a\tb\n", "a\tb\n"},
      {"\x1b]0;owned\x07title", "?]0;owned?title"},
      {"\x1b[2J\x1b[H", "?[2J?[H"},
      {"del\x7f nul", "del? nul"},
      {"csi \xc2\x9b" "31m", "csi ?31m"},
      {"caf\xc3\xa9 \xc2\xa0", "caf\xc3\xa9 \xc2\xa0"},
      // A raw 8-bit CSI, and a lead byte with nothing after it: the next
      // message could begin with the byte that makes it U+009B.
      {"csi \x9b" "31m", "csi ?31m"},
      {"\xc2", "?"},
      {"bad \xff\xe2\x82 end", "bad ??? end"},
      {"ok \u202Etxt\u2066 \u2069\u202A", "ok ?txt? ??"},
  };
  for (const auto& [in, want] : cases) EXPECT_EQ(git::ServerText(in), want) << in;
}

TEST_F(ProgressTest, ServerMessagesReachTheTerminalWithoutControls) {
  auto p = make(true);
  p->Message("remote: \x1b[31mred\x1b[0m\n");
  EXPECT_EQ(text(), "remote: ?[31mred?[0m\n");
}

// Each half is masked within its own message, giving two "?", so the bytes never meet in the
// output.
TEST_F(ProgressTest, AControlSplitAcrossTwoServerMessagesDoesNotReachTheTerminal) {
  auto p = make(true);
  p->Message("remote: \xc2");
  p->Message("\x9b" "2Jcleared\n");
  EXPECT_EQ(text().find("\xc2\x9b"), std::string::npos) << text();
  EXPECT_EQ(text(), "remote: ??2Jcleared\n");
}

// The second 2/2 is a repeat and stays silent; after Reset, a finished checkout prints again.
TEST_F(ProgressTest, ResetStartsANewOperation) {
  auto p = make(false);
  p->Checkout(2, 2);
  p->Checkout(2, 2);
  p->Reset();
  p->Checkout(1, 1);
  EXPECT_EQ(text(),
            "Checking out files: 100% (2/2), done.\n"
            "Checking out files: 100% (1/1), done.\n");
}

}  // namespace

namespace {

// The zero-byte report starts the timing: 4096 bytes over two 500 ms steps is 4.00 KiB/s. An
// escape in the name turns into U+FFFD here, not "?".
TEST_F(ProgressTest, DownloadsShowBytesTotalAndRateOneLineEach) {
  auto p = make(false);
  p->Download("pages.zip", 0, 0);
  advance(500);
  p->Download("pages.zip", 1024, 4096);
  advance(500);
  p->Download("pages.zip", 4096, 4096);
  p->Download("pages.zip", 4096, 4096);  // repeated reports add nothing
  p->Reset();
  p->Download("pages.\x1b[2Jde.zip", 0, 0);
  advance(1000);
  p->Download("pages.\x1b[2Jde.zip", 2048, 2048);
  EXPECT_EQ(text(),
            "Downloading pages.zip: 100% (4.00 KiB of 4.00 KiB) | 4.00 KiB/s, done.\n"
            "Downloading pages.\xef\xbf\xbd[2Jde.zip: 100% (2.00 KiB of 2.00 KiB) | 2.00 KiB/s, done.\n");
}

// A total of 0 means unknown, so no percentage is shown, and End closes the line without "done."
TEST_F(ProgressTest, ADownloadOfUnknownSizeShowsItsBytes) {
  auto p = make(true);
  p->Download("pages.zip", 0, 0);
  advance(1000);
  p->Download("pages.zip", 3072, 0);
  p->End();
  EXPECT_EQ(text(),
            "\rDownloading pages.zip: 0 bytes\x1b[K"
            "\rDownloading pages.zip: 3.00 KiB | 3.00 KiB/s\x1b[K\n");
}

}  // namespace
