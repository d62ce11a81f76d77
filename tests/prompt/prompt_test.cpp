#include "prompt/prompt.h"

#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "../support/items.h"
#include "../support/term_fakes.h"

namespace prompt {

namespace {

using testing_items::Numbered;
using testing_items::Text;

struct PtyRun {
  explicit PtyRun(std::vector<Item> items) : list(*NewList(std::move(items), opts.lineSize)),
                                              in(pty.slave), out(pty.slave) {
    prompt = Prompt::Create(
        "", opts, list,
        {WithConsole(console),
         WithInformation([](const Item&) { return std::vector<term::Line>{term::Cprint("INFO")}; }),
         WithSelectionHandler([this](const Item& it) {
           picked.emplace_back(it.String());
           prompt->SetExitMsg({term::Cprint("PICKED")});
           prompt->Stop();
           return base::Status{};
         })});
  }
  // The prompt runs on the slave side; the test types on the master side
  // and watches what is drawn.
  testing_term::Pty pty;
  testing_term::ScreenRecorder screen{pty.master};
  Options opts;
  List list;
  term::FdReader in;
  term::FdWriter out;
  term::Console console{in, out};
  std::unique_ptr<Prompt> prompt;
  std::vector<std::string> picked;
};

TEST(PromptRunTest, KeysTypedWithThePickAreHandedOver) {
  // Enter and what follows it in one write: only Enter is the list's, but
  // a Ctrl-C or Ctrl-D that came with it is a second quit, the list's too.
  struct Case {
    std::string typed;
    std::string handedOver;
  };
  for (const Case& c : std::vector<Case>{{"\rnext\x03", "next"},
                                         {"\r\x03", ""},
                                         {"\r\x04" "ab\x03" "c", "abc"},
                                         // the terminal (ICRNL) makes the carriage return a line feed
                                         {"\ry\r", "y\n"}}) {
    SCOPED_TRACE(::testing::PrintToString(c.typed));
    PtyRun r(Numbered(12));
    std::thread typist([&] {
      ASSERT_TRUE(r.screen.WaitFor("INFO"));
      ASSERT_TRUE(r.pty.Type("j"));
      ASSERT_TRUE(r.screen.WaitFor("> item 1"));
      ASSERT_TRUE(r.pty.Type(c.typed));
    });
    ASSERT_TRUE(r.prompt->Run());
    typist.join();
    EXPECT_EQ(r.picked, std::vector<std::string>{"item 1"});
    EXPECT_EQ(r.console.TakeUnread(), c.handedOver);
    EXPECT_TRUE(r.screen.WaitFor("PICKED"));
    termios t{};
    ASSERT_EQ(tcgetattr(r.pty.slave, &t), 0);
    EXPECT_NE(t.c_lflag & ICANON, 0u);
  }
}

TEST(PromptRunTest, HandedOverBytesAreReadFirst) {
  PtyRun r(Numbered(12));
  r.console.Unread("jj\r");
  ASSERT_TRUE(r.prompt->Run());
  EXPECT_EQ(r.picked, std::vector<std::string>{"item 2"});
  EXPECT_EQ(r.console.TakeUnread(), "");
}

// Waits until a sentinel written to the terminal after the prompt ended has
// arrived: everything the prompt drew is in Seen() then.
std::string SeenAfterTheEnd(PtyRun& r) {
  const std::string sentinel = "--the prompt has ended--";
  EXPECT_EQ(write(r.pty.slave, sentinel.data(), sentinel.size()),
            static_cast<ssize_t>(sentinel.size()));
  EXPECT_TRUE(r.screen.WaitFor(sentinel));
  return r.screen.Seen();
}

TEST(PromptRunTest, StraySequencesDoNotEndTheSession) {
  PtyRun r(Numbered(12));
  r.prompt->SetExitMsg({term::Cprint("BYE")});
  std::thread typist([&] {
    ASSERT_TRUE(r.screen.WaitFor("INFO"));
    // Alt-f, an arrow in application-cursor form (down), a mouse click
    // and its release, F5, then Enter.
    ASSERT_TRUE(r.pty.Type("\x1b" "f" "\x1bOB" "\x1b[<0;3;4M\x1b[<0;3;4m" "\x1b[15~"));
    ASSERT_TRUE(r.screen.WaitFor("> item 1"));
    ASSERT_TRUE(r.pty.Type("\r"));
  });
  ASSERT_TRUE(r.prompt->Run());
  typist.join();
  EXPECT_EQ(r.picked, std::vector<std::string>{"item 1"});
  EXPECT_EQ(r.console.TakeUnread(), "");
}

TEST(PromptRunTest, FailingHandlerEndsWithoutExitMessage) {
  PtyRun r(Numbered(3));
  r.prompt->SetExitMsg({term::Cprint("BYE")});
  ASSERT_TRUE(r.prompt->AddKeyBinding({term::CharKey('x'), "x", [](const Item&) -> base::Status {
                                         return base::Fail("no such thing");
                                       }, "fails"}));
  std::thread typist([&] {
    ASSERT_TRUE(r.screen.WaitFor("INFO"));
    ASSERT_TRUE(r.pty.Type("x"));
  });
  auto st = r.prompt->Run();
  typist.join();
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().Message(), "no such thing");
  EXPECT_EQ(SeenAfterTheEnd(r).find("BYE"), std::string::npos);
}

TEST(PromptRunTest, CancelledContextStopsReadingButNotTheLoop) {
  PtyRun r(Numbered(3));
  std::stop_source stop;
  std::thread typist([&] {
    ASSERT_TRUE(r.screen.WaitFor("INFO"));
    // The key task sees the request at its next wait, before any byte
    // typed after it.
    stop.request_stop();
    ASSERT_TRUE(r.pty.Type("\r"));
    r.prompt->Stop();  // from another thread, only to end the test
  });
  ASSERT_TRUE(r.prompt->Run(stop.get_token()));
  typist.join();
  EXPECT_TRUE(r.picked.empty());
  // Nothing read it: the key is still the terminal's, for the next reader.
  EXPECT_EQ(r.console.TakeUnread(), "");
  pollfd p{r.pty.slave, POLLIN, 0};
  EXPECT_EQ(poll(&p, 1, 1000), 1);
}

TEST(PromptRunTest, StopKeyOffDoesNothing) {
  // The console's stop key off (print mode): Ctrl-Z neither stops nor is
  // typed, in search mode or out of it.
  PtyRun r(Numbered(12));
  r.console.SetStopKey(false);
  std::thread typist([&] {
    ASSERT_TRUE(r.screen.WaitFor("INFO"));
    ASSERT_TRUE(r.pty.Type("\x1aj\x1a"));
    ASSERT_TRUE(r.screen.WaitFor("> item 1"));
    ASSERT_TRUE(r.pty.Type("/\x1a" "1\x1a"));
    ASSERT_TRUE(r.screen.WaitFor("Search  1\u2588"));
    ASSERT_TRUE(r.pty.Type("\r"));
  });
  ASSERT_TRUE(r.prompt->Run());
  typist.join();
  ASSERT_EQ(r.picked.size(), 1u);
  EXPECT_EQ(r.picked[0].rfind("item 1", 0), 0u);
}

TEST(PromptRunTest, StopFromAnotherThreadEndsEveryWait) {
  // Nothing typed; the start of a sequence whose rest never comes; keys
  // typed and handled. Stop returns and Run ends from each.
  for (const std::string typed : {"", "\x1b[1;", "jj"}) {
    SCOPED_TRACE(::testing::PrintToString(typed));
    PtyRun r(Numbered(12));
    std::thread other([&] {
      ASSERT_TRUE(r.screen.WaitFor("INFO"));
      ASSERT_TRUE(r.pty.Type(typed));
      if (typed == "jj") {
        ASSERT_TRUE(r.screen.WaitFor("> item 2"));
      }
      r.prompt->Stop();
    });
    ASSERT_TRUE(r.prompt->Run());
    other.join();
    EXPECT_TRUE(r.picked.empty());
  }
}

}  // namespace
}  // namespace prompt
