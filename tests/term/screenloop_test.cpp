// The console's screen loop: keys decoded from the one input buffer as they
// arrive, batches ended by Idle, the other events a screen waits for, and
// what a screen leaves to the next.
#include <signal.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "../support/key_names.h"
#include "../support/term_fakes.h"
#include "base/signals.h"
#include "term/console.h"

namespace {

using namespace std::chrono_literals;
using term::Event;
using testing_term::Pipe;

// A console reading from a pipe (polled as a terminal is).
struct PipeConsole {
  Pipe pipe;
  term::FdReader in{pipe.r};
  testing_term::RecordingWriter out;
  term::Console console{in, out};
};

// The keys Next gives until Idle, or until `deadline` from now has passed
// with nothing more; pasted keys as "p:" and the name. `ended` says how the
// batch ended.
std::vector<std::string> batch(term::Console& console, std::chrono::milliseconds deadline,
                               Event::Kind* ended = nullptr) {
  term::Waits waits;
  waits.deadline = std::chrono::steady_clock::now() + deadline;
  std::vector<std::string> keys;
  for (;;) {
    const Event e = console.Next(waits);
    if (e.kind != Event::Kind::Key) {
      if (ended != nullptr) *ended = e.kind;
      return keys;
    }
    keys.push_back((e.pasted ? "p:" : "") + testing_keys::KeyName(e.key));
  }
}

TEST(ScreenLoop, BytesToKeys) {
  struct Case {
    const char* name;
    std::string bytes;
    bool quiet;  // the input stays quiet long enough for a key begun to be decided
    std::vector<std::string> keys;
    std::string left = "";  // what stays buffered
  };
  const std::vector<Case> cases = {
      {"text", "abc", false, {"a", "b", "c"}},
      {"utf-8", "\xC3\xA9", false, {"é"}},
      {"controls", "\x03\x04\r\n\x15\x7f\x08", false, {"C-c", "C-d", "Enter", "C-j", "C-u", "BSpace", "C-h"}},
      {"csi arrows", "\x1b[A\x1b[B\x1b[C\x1b[D\x1b[H\x1b[F", false, {"Up", "Down", "Right", "Left", "Home", "End"}},
      {"ss3 arrows are the same keys", "\x1bOA\x1bOB\x1bOC\x1bOD\x1bOH\x1bOF", false,
       {"Up", "Down", "Right", "Left", "Home", "End"}},
      {"home and end in their other forms", "\x1b[1~\x1b[7~\x1b[4~\x1b[8~", false, {"Home", "Home", "End", "End"}},
      {"delete", "\x1b[3~x", false, {"DC", "x"}},
      {"page keys and function keys give nothing", "\x1b[5~\x1b[6~\x1b[2~\x1b[15~\x1bOPz", false, {"z"}},
      {"modified arrows give nothing", "\x1b[1;5A\x1b[1;3Bq", false, {"q"}},
      {"alt combinations are ignored", "\x1bj\x1b" "f\x1b?k", false, {"k"}},
      {"old mouse report skipped whole", "\x1b[M !!j", false, {"j"}},
      {"sgr mouse reports skipped whole", "\x1b[<0;10;5M\x1b[<0;10;5mj", false, {"j"}},
      {"a control string is skipped", "\x1b]11;rgb:0/0/0\x07j", false, {"j"}},
      {"shift-tab", "\x1b[Zj", false, {"BTab", "j"}},
      {"paste markers dropped, text kept and marked", "a\x1b[200~b\rc\x1b[201~d", false,
       {"a", "p:b", "p: ", "p:c", "d"}},
      {"a paste is text only", "\x1b[200~\x03/\x1bOBx\r\ny\t\x1b[201~\x03", false,
       {"p:/", "p:O", "p:B", "p:x", "p: ", "p:y", "p: ", "C-c"}},
      {"an unfinished sequence waits", "j\x1b[1;", false, {"j"}, "\x1b[1;"},
      {"an unfinished sequence is skipped once quiet", "j\x1b[1;", true, {"j"}},
      {"a lone escape waits", "\x1b", false, {}, "\x1b"},
      {"a lone escape once quiet", "\x1b", true, {"Escape"}},
      {"an unfinished character waits", "a\xC3", false, {"a"}, "\xC3"},
      {"invalid bytes give nothing", "\xff\xfe" "a", false, {"a"}},
      {"c1 controls give nothing", "\xC2\x9B" "a", false, {"a"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PipeConsole p;
    p.pipe.put(c.bytes);
    // Shorter than the wait for the rest of a key, or well past it.
    std::vector<std::string> keys = batch(p.console, c.quiet ? 500ms : 20ms);
    if (c.quiet) {
      for (const std::string& k : batch(p.console, 200ms)) keys.push_back(k);
    }
    EXPECT_EQ(keys, c.keys);
    EXPECT_EQ(p.console.Buffered(), c.left);
  }
}

TEST(ScreenLoop, TheRestOfAKeyThatComesInTimeCompletesIt) {
  PipeConsole p;
  p.pipe.put("a\x1b");
  std::jthread later([&] {
    std::this_thread::sleep_for(10ms);
    p.pipe.put("[Db");
  });
  std::vector<std::string> keys;
  for (int i = 0; i < 3 && keys.size() < 3; ++i) {
    for (const std::string& k : batch(p.console, 2000ms)) keys.push_back(k);
  }
  EXPECT_EQ(keys, (std::vector<std::string>{"a", "Left", "b"}));
}

TEST(ScreenLoop, APasteStaysOpenAcrossReads) {
  PipeConsole p;
  p.pipe.put("\x1b[200~ab");
  EXPECT_EQ(batch(p.console, 20ms), (std::vector<std::string>{"p:a", "p:b"}));
  p.pipe.put("c\x1b[201");
  EXPECT_EQ(batch(p.console, 20ms), (std::vector<std::string>{"p:c"}));
  EXPECT_EQ(p.console.Buffered(), "\x1b[201");
  p.pipe.put("~d");
  EXPECT_EQ(batch(p.console, 20ms), (std::vector<std::string>{"d"}));
}

TEST(ScreenLoop, KeysThatArriveTogetherAreOneBatch) {
  // A paste of 10,000 bytes and Ctrl-C behind it, all written before the
  // first wait: one batch, or a few of at most kMaxRead bytes.
  PipeConsole p;
  p.pipe.put(std::string(10000, 'x') + "\x03" + "after");
  std::size_t keys = 0;
  int batches = 0;
  term::Waits waits;
  for (bool quit = false; !quit;) {
    const Event e = p.console.Next(waits);
    if (e.kind == Event::Kind::Idle) ++batches;
    if (e.kind != Event::Kind::Key) continue;
    ++keys;
    quit = e.key == term::CtrlKey('C');
  }
  EXPECT_EQ(keys, 10001u);
  EXPECT_LE(batches, 2);
  p.console.EndKeys();
  EXPECT_EQ(p.console.TakeUnread(), "after");
}

TEST(ScreenLoop, WhatAScreenLeavesToTheNext) {
  // One key taken (Enter), then the screen ends: the next reader gets what
  // was typed around a paste only, and none of the keys the screen drops.
  const term::Key quitKeys[] = {term::CtrlKey('C'), term::CtrlKey('D')};
  struct Case {
    std::string typed;
    bool dropQuitKeys;
    std::string left;
  };
  const std::vector<Case> cases = {
      {"\rab\x1b[200~rm -rf\r\x1b[201~cd", false, "abcd"},
      {"\rab\x1b[200~rm -rf\r", false, "ab"},
      {"\rab", false, "ab"},
      {"\rab\x03", false, "ab\x03"},
      {"\rab\x03" "c\x04", true, "abc"},
      {"\r\x1b[200~\x03\x1b[201~\x03x", true, "x"},
      {"\rx\x1b[1;", true, "x\x1b[1;"},  // a key begun stays as it is
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.typed));
    PipeConsole p;
    p.pipe.put(c.typed);
    term::Waits waits;
    const Event first = p.console.Next(waits);
    ASSERT_EQ(first.kind, Event::Kind::Key);
    EXPECT_EQ(first.key, term::CtrlKey('M'));
    p.console.EndKeys(c.dropQuitKeys ? std::span<const term::Key>(quitKeys) : std::span<const term::Key>());
    EXPECT_EQ(p.console.TakeUnread(), c.left);
  }
}

TEST(ScreenLoop, TheEventsAScreenWaitsFor) {
  // A descriptor of the screen's own, a window-size signal, a deadline, and
  // the end of input after the keys before it.
  PipeConsole p;
  base::UniqueFd wake(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
  const int fds[] = {-1, wake.get()};
  base::SignalFd winch(SIGWINCH);
  term::Waits waits;
  waits.ready = fds;
  waits.resize = &winch;

  const std::uint64_t one = 1;
  ASSERT_EQ(write(wake.get(), &one, sizeof one), static_cast<ssize_t>(sizeof one));
  Event e = p.console.Next(waits);
  EXPECT_EQ(e.kind, Event::Kind::Ready);
  EXPECT_EQ(e.ready, 1u);
  std::uint64_t count = 0;
  ASSERT_EQ(read(wake.get(), &count, sizeof count), static_cast<ssize_t>(sizeof count));

  ASSERT_EQ(raise(SIGWINCH), 0);
  EXPECT_EQ(p.console.Next(waits).kind, Event::Kind::Resize);

  waits.deadline = std::chrono::steady_clock::now() + 10ms;
  EXPECT_EQ(p.console.Next(waits).kind, Event::Kind::Deadline);
  waits.deadline.reset();

  // Not taking keys: the input is not read.
  p.pipe.put("j");
  waits.keys = false;
  waits.deadline = std::chrono::steady_clock::now() + 10ms;
  EXPECT_EQ(p.console.Next(waits).kind, Event::Kind::Deadline);
  EXPECT_EQ(p.console.Buffered(), "");
  waits.keys = true;
  waits.deadline.reset();

  p.pipe.put("k\x1b[1");
  p.pipe.closeWrite();
  Event::Kind ended;
  EXPECT_EQ(batch(p.console, 2000ms, &ended), (std::vector<std::string>{"j", "k"}));
  EXPECT_EQ(ended, Event::Kind::Idle);
  // The key begun is decided alone once the input has ended, then the end
  // is told, once.
  e = p.console.Next(waits);
  EXPECT_EQ(e.kind, Event::Kind::End);
  EXPECT_EQ(p.console.Buffered(), "");
}

TEST(ScreenLoop, FillReadsBytesIntoTheBuffer) {
  PipeConsole p;
  p.console.Unread("ahead");
  p.pipe.put("\x1b[12;3R");
  term::Waits waits;
  waits.continued = false;
  EXPECT_EQ(p.console.Fill(waits).kind, Event::Kind::Input);
  EXPECT_EQ(p.console.Buffered(), "ahead\x1b[12;3R");
  p.console.Consume(5, 100);
  EXPECT_EQ(p.console.Buffered(), "ahead");
  p.console.Consume(1, 2);
  EXPECT_EQ(p.console.Buffered(), "aad");
  waits.maxRead = 2;
  p.pipe.put("xyz");
  EXPECT_EQ(p.console.Fill(waits).kind, Event::Kind::Input);
  EXPECT_EQ(p.console.Buffered(), "aadxy");
}

// The keys of a raw terminal: Ctrl-C arrives as a key, not as a signal.
TEST(ScreenLoop, KeysOfARawTerminal) {
  testing_term::Pty pty;
  ASSERT_GE(pty.slave, 0);
  Pipe out;
  term::FdReader in(pty.slave);
  term::FdWriter w(out.w);
  term::Console console(in, w);
  term::RawMode raw(console);
  ASSERT_TRUE(raw.ok());
  ASSERT_TRUE(pty.Type("\x03\x1b[B"));
  std::vector<std::string> keys;
  while (keys.size() < 2) {
    for (const std::string& k : batch(console, 2000ms)) keys.push_back(k);
  }
  EXPECT_EQ(keys, (std::vector<std::string>{"C-c", "Down"}));
}

}  // namespace
