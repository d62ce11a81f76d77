#include "prompt/prompt.h"

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "base/uniquefd.h"

namespace prompt {

// Reaches the prompt's key handling without a terminal.
class PromptTestAccess {
 public:
  static base::Status onKey(Prompt& p, std::int32_t key) { return p.onKey(key); }
  static base::Status event(Prompt& p, std::int32_t key) {
    return p.handleEvent(Prompt::KeyEvent{key, std::nullopt});
  }
  static bool post(Prompt& p, std::int32_t key) {
    return p.postEvent(Prompt::KeyEvent{key, std::nullopt}, std::stop_token{});
  }
  static base::Status loop(Prompt& p) {
    return p.mainloop(-1, [] { return false; });
  }
  static bool quitPending(Prompt& p) { return p.takeQuit(); }
  static bool help(const Prompt& p) { return p.helpMode_; }
  static std::map<std::string, std::string> controls(const Prompt& p) { return p.allControls(); }
  static void render(Prompt& p) { p.render(); }
};

namespace {

using A = PromptTestAccess;

class StringWriter : public term::Writer {
 public:
  int Fd() const override { return -1; }
  base::Result<std::size_t> WriteSome(std::string_view bytes) override {
    out.append(bytes);
    return bytes.size();
  }
  std::string out;
};

class NoInput : public term::Reader {
 public:
  int Fd() const override { return -1; }
  base::Result<std::size_t> Read(std::span<char>) override { return base::Fail(base::EndOfInput()); }
};

Item text(std::string s) { return Item::Of(std::make_shared<const std::string>(std::move(s))); }

std::vector<Item> numbered(int n) {
  std::vector<Item> out;
  for (int i = 0; i < n; ++i) out.push_back(text("item " + std::to_string(i)));
  return out;
}

struct Fixture {
  explicit Fixture(std::vector<Item> items, Options o = {}) : opts(o), list(*NewList(std::move(items), opts.LineSize)) {
    prompt = Prompt::Create("", opts, list,
                            {WithConsole(console),
                             WithInformation([](const Item&) { return std::vector<term::Line>{term::Cprint("info")}; }),
                             WithSelectionHandler([this](const Item& it) {
                               picked.emplace_back(it.String());
                               return selectResult;
                             })});
  }
  Options opts;
  List list;
  NoInput in;
  StringWriter out;
  term::Console console{in, out};
  std::unique_ptr<Prompt> prompt;
  std::vector<std::string> picked;
  base::Status selectResult;
};

// One row: a key, then the state it leaves.
struct Step {
  std::int32_t key;
  std::int64_t cursor;
  std::int64_t start;
  bool search;
  std::string input;
  bool help = false;
};

void runSteps(Fixture& f, const std::vector<Step>& steps) {
  for (std::size_t i = 0; i < steps.size(); ++i) {
    const Step& s = steps[i];
    SCOPED_TRACE("step " + std::to_string(i) + " key " + std::to_string(s.key));
    ASSERT_TRUE(A::onKey(*f.prompt, s.key).has_value());
    const State st = f.prompt->State();
    EXPECT_EQ(st.Cursor, s.cursor);
    EXPECT_EQ(st.Scroll, s.start);
    EXPECT_EQ(st.SearchMode, s.search);
    EXPECT_EQ(st.SearchStr, s.input);
    EXPECT_EQ(A::help(*f.prompt), s.help);
  }
}

TEST(PromptKeysTest, MovementOutsideSearch) {
  Fixture f(numbered(12));
  runSteps(f, {
                  {14, 1, 0, false, ""},   // down
                  {'j', 2, 0, false, ""},  // vim down
                  {16, 1, 0, false, ""},   // up
                  {'k', 0, 0, false, ""},  // vim up
                  {2, 5, 5, false, ""},    // left arrow: a page DOWN
                  {'h', 7, 7, false, ""},  // h: a page down too
                  {6, 2, 2, false, ""},    // right arrow: a page up
                  {'l', 0, 0, false, ""},  // l: a page up
                  {'x', 0, 0, false, ""},  // no binding: nothing
              });
}

TEST(PromptKeysTest, SearchModeTypesLettersAndSlashToggles) {
  Fixture f(numbered(12));
  runSteps(f, {
                  {'/', 0, 0, true, ""},
                  {'j', 0, 0, true, "j"},  // letters are typed in search mode
                  {8, 0, 0, true, ""},     // backspace
                  {127, 0, 0, true, ""},   // backspace on an empty text: searches again
                  {'1', 0, 0, true, "1"},
                  {14, 1, 0, true, "1"},   // arrows still move
                  {'?', 0, 0, true, "1?"},  // "?" is typed, no help
                  {127, 0, 0, true, "1"},
                  {'/', 0, 0, false, "1"},  // "/" toggles back, never typed
                  {'/', 0, 0, true, "1"},
                  {21, 0, 0, true, ""},     // Ctrl-U
                  {0x1a, 0, 0, true, "\x1a"},  // a control key is appended as typed
                  {21, 0, 0, true, ""},
                  {0xE9, 0, 0, true, "\xC3\xA9"},
                  {127, 0, 0, true, ""},   // one whole character goes
              });
  EXPECT_EQ(f.list.Len(), 12);
}

TEST(PromptKeysTest, SearchNarrowsWithTrimmedText) {
  Fixture f({text("alpha"), text("beta"), text("gamma")});
  ASSERT_TRUE(A::onKey(*f.prompt, '/'));
  for (char c : std::string(" et ")) ASSERT_TRUE(A::onKey(*f.prompt, c));
  EXPECT_EQ(f.prompt->State().SearchStr, " et ");
  EXPECT_EQ(f.list.Len(), 1);
}

TEST(PromptKeysTest, HelpScreenClosesOnAnyKeyThatReachesIt) {
  Fixture f(numbered(12));
  runSteps(f, {
                  {'?', 0, 0, false, "", true},
                  {14, 0, 0, false, "", false},  // closes only, does not move
                  {'?', 0, 0, false, "", true},
                  {'?', 0, 0, false, "", false},
                  {'?', 0, 0, false, "", true},
                  {'/', 0, 0, false, "", false},
              });
  // Enter and the quit keys act while help is shown.
  ASSERT_TRUE(A::onKey(*f.prompt, '?'));
  ASSERT_TRUE(A::event(*f.prompt, 13));
  EXPECT_EQ(f.picked, std::vector<std::string>{"item 0"});
  EXPECT_TRUE(A::help(*f.prompt));
  ASSERT_TRUE(A::event(*f.prompt, 3));
  EXPECT_TRUE(A::quitPending(*f.prompt));
  // Ctrl-D quits as Ctrl-C does, help shown or not.
  for (const bool help : {true, false}) {
    Fixture g(numbered(3));
    if (help) {
      ASSERT_TRUE(A::onKey(*g.prompt, '?'));
    }
    ASSERT_TRUE(A::event(*g.prompt, 4));
    EXPECT_TRUE(A::quitPending(*g.prompt)) << "help " << help;
    EXPECT_EQ(A::help(*g.prompt), help);
  }
}

TEST(PromptKeysTest, VimKeysOffMakesThemCustomKeys) {
  Options o;
  o.VimKeys = false;
  Fixture f(numbered(12), o);
  std::vector<std::string> calls;
  ASSERT_TRUE(f.prompt->AddKeyBinding({'j', "j", [&](const Item& it) {
                                         calls.emplace_back(it.String());
                                         return base::Status{};
                                       }, "jump"}));
  ASSERT_TRUE(f.prompt->AddKeyBinding({'j', "j2", [&](const Item&) {
                                         calls.emplace_back("second");
                                         return base::Status{};
                                       }, "never"}));
  runSteps(f, {{'j', 0, 0, false, ""}, {'k', 0, 0, false, ""}, {'h', 0, 0, false, ""}});
  EXPECT_EQ(calls, std::vector<std::string>{"item 0"});
}

TEST(PromptKeysTest, CustomKeyErrorsAndNoItemVisible) {
  Fixture f(numbered(3));
  ASSERT_TRUE(f.prompt->AddKeyBinding({'x', "x", [](const Item&) -> base::Status {
                                         return base::Fail("boom");
                                       }, "fail"}));
  auto st = A::onKey(*f.prompt, 'x');
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().Message(), "boom");
  // No item visible: the binding is not called.
  f.list.Search("zzz");
  EXPECT_TRUE(A::onKey(*f.prompt, 'x'));
  // Enter without a visible item calls no handler.
  EXPECT_TRUE(A::event(*f.prompt, 13));
  EXPECT_TRUE(f.picked.empty());
}

TEST(PromptKeysTest, SelectionErrorEndsTheHandling) {
  Fixture f(numbered(3));
  f.selectResult = base::Fail("bad pick");
  auto st = A::event(*f.prompt, 10);
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().Message(), "bad pick");
}

// Ctrl-Z is the console's stop key, in and out of search mode: with the
// key off (print mode) it changes nothing, not even the search text.
TEST(PromptKeysTest, StopKeyOffDoesNothing) {
  Fixture f(numbered(3));
  f.console.SetStopKey(false);
  for (const bool search : {false, true}) {
    SCOPED_TRACE(search);
    if (search) {
      ASSERT_TRUE(A::onKey(*f.prompt, '/'));
    }
    f.out.out.clear();
    ASSERT_TRUE(A::event(*f.prompt, 0x1a));
    const State st = f.prompt->State();
    EXPECT_EQ(st.Cursor, 0);
    EXPECT_EQ(st.SearchMode, search);
    EXPECT_EQ(st.SearchStr, "");
    EXPECT_FALSE(A::quitPending(*f.prompt));
  }
}

TEST(PromptControlsTest, BindingsReplaceByDisplay) {
  Fixture f(numbered(3));
  ASSERT_TRUE(f.prompt->AddKeyBinding({'a', "/", nullptr, "mine"}));
  ASSERT_TRUE(f.prompt->AddKeyBinding({'b', "b", nullptr, "first"}));
  ASSERT_TRUE(f.prompt->AddKeyBinding({'c', "b", nullptr, "second"}));
  const std::map<std::string, std::string> want = {
      {"← ↓ ↑ → (h,j,k,l)", "navigation"}, {"/", "mine"}, {"b", "second"}};
  EXPECT_EQ(A::controls(*f.prompt), want);
}

TEST(PromptStateTest, SetStateClamps) {
  Fixture f(numbered(12));
  State s = f.prompt->State();
  s.Cursor = 100;
  s.Scroll = 200;
  s.SearchMode = true;
  s.SearchStr = "ab";
  f.prompt->SetState(s);
  const State got = f.prompt->State();
  EXPECT_EQ(got.Cursor, 11);
  EXPECT_EQ(got.Scroll, 11);
  EXPECT_TRUE(got.SearchMode);
  EXPECT_EQ(got.SearchStr, "ab");
  EXPECT_EQ(got.ListSize, 5);
  EXPECT_EQ(f.prompt->ListSize(), 5);
}

TEST(PromptRenderTest, NotFoundWhenNoMatchOrCursorOutsideWindow) {
  Fixture f(numbered(12));
  A::render(*f.prompt);
  EXPECT_NE(f.out.out.find("info"), std::string::npos);
  EXPECT_EQ(f.out.out.find("Not found."), std::string::npos);

  f.out.out.clear();
  f.list.SetCursor(6);
  f.list.SetStart(0);  // the cursor now lies below the window
  ASSERT_EQ(f.list.Items().cursor, -1);
  A::render(*f.prompt);
  EXPECT_NE(f.out.out.find("Not found."), std::string::npos);
  EXPECT_EQ(f.out.out.find("info"), std::string::npos);
  EXPECT_EQ(f.out.out.find("> "), std::string::npos);

  f.out.out.clear();
  f.list.Search("zzz");
  A::render(*f.prompt);
  EXPECT_NE(f.out.out.find("Not found."), std::string::npos);
  EXPECT_EQ(f.out.out.find("item"), std::string::npos);
}

TEST(PromptLoopTest, TwoQuitRequestsEndTheLoopOnce) {
  Fixture f(numbered(3));
  // Enter with a handler that quits, then Ctrl-C: both queued before the
  // loop takes either.
  Prompt* p = f.prompt.get();
  f.prompt = Prompt::Create("", f.opts, f.list,
                            {WithConsole(f.console), WithSelectionHandler([&](const Item& it) {
                               f.picked.emplace_back(it.String());
                               p->Stop();
                               return base::Status{};
                             })});
  p = f.prompt.get();
  ASSERT_TRUE(A::post(*p, 13));
  ASSERT_TRUE(A::post(*p, 3));
  EXPECT_TRUE(A::loop(*p));
  EXPECT_EQ(f.picked, std::vector<std::string>{"item 0"});
  // A quit already posted comes before any queued key.
  Fixture g(numbered(3));
  g.prompt->Stop();
  g.prompt->Stop();
  ASSERT_TRUE(A::post(*g.prompt, 13));
  EXPECT_TRUE(A::loop(*g.prompt));
  EXPECT_TRUE(g.picked.empty());
}

// A pseudo-terminal: the prompt runs on the slave side, the test types on
// the master side and collects what is drawn.
class Pty {
 public:
  Pty() {
    master_.reset(posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC));
    EXPECT_TRUE(master_.valid());
    EXPECT_EQ(grantpt(master_.get()), 0);
    EXPECT_EQ(unlockpt(master_.get()), 0);
    slave_.reset(open(ptsname(master_.get()), O_RDWR | O_NOCTTY | O_CLOEXEC));
    EXPECT_TRUE(slave_.valid());
    drain_ = std::thread([this] {
      char buf[4096];
      for (;;) {
        pollfd p{master_.get(), POLLIN, 0};
        if (poll(&p, 1, 50) <= 0) {
          if (done_) return;
          continue;
        }
        const ssize_t n = read(master_.get(), buf, sizeof buf);
        if (n <= 0) return;
        std::lock_guard lock(mu_);
        seen_.append(buf, static_cast<std::size_t>(n));
      }
    });
  }
  ~Pty() {
    done_ = true;
    drain_.join();
  }
  int Slave() const { return slave_.get(); }
  void Type(std::string_view bytes) {
    ASSERT_EQ(write(master_.get(), bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }
  bool WaitFor(std::string_view text) {
    for (int i = 0; i < 1000; ++i) {
      {
        std::lock_guard lock(mu_);
        if (seen_.find(text) != std::string::npos) return true;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }
  std::string Seen() {
    std::lock_guard lock(mu_);
    return seen_;
  }

 private:
  base::UniqueFd master_, slave_;
  std::thread drain_;
  std::atomic<bool> done_{false};
  std::mutex mu_;
  std::string seen_;
};

struct PtyRun {
  explicit PtyRun(std::vector<Item> items) : list(*NewList(std::move(items), opts.LineSize)),
                                              in(pty.Slave()), out(pty.Slave()) {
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
  Pty pty;
  Options opts;
  List list;
  term::FdReader in;
  term::FdWriter out;
  term::Console console{in, out};
  std::unique_ptr<Prompt> prompt;
  std::vector<std::string> picked;
};

TEST(PromptRunTest, KeysTypedWithThePickAreHandedOver) {
  PtyRun r(numbered(12));
  std::thread typist([&] {
    ASSERT_TRUE(r.pty.WaitFor("INFO"));
    r.pty.Type("j");
    ASSERT_TRUE(r.pty.WaitFor("> item 1"));
    // Enter and what follows it in one write: only Enter is the list's.
    r.pty.Type("\rnext\x03");
  });
  ASSERT_TRUE(r.prompt->Run());
  typist.join();
  EXPECT_EQ(r.picked, std::vector<std::string>{"item 1"});
  EXPECT_EQ(r.console.TakeUnread(), "next\x03");
  EXPECT_TRUE(r.pty.WaitFor("PICKED"));
  termios t{};
  ASSERT_EQ(tcgetattr(r.pty.Slave(), &t), 0);
  EXPECT_NE(t.c_lflag & ICANON, 0u);
}

TEST(PromptRunTest, HandedOverBytesAreReadFirst) {
  PtyRun r(numbered(12));
  r.console.Unread("jj\r");
  ASSERT_TRUE(r.prompt->Run());
  EXPECT_EQ(r.picked, std::vector<std::string>{"item 2"});
  EXPECT_EQ(r.console.TakeUnread(), "");
}

TEST(PromptRunTest, RefusedSequenceEndsWithoutExitMessage) {
  PtyRun r(numbered(3));
  r.prompt->SetExitMsg({term::Cprint("BYE")});
  std::thread typist([&] {
    ASSERT_TRUE(r.pty.WaitFor("INFO"));
    r.pty.Type("\x1b" "f");
  });
  auto st = r.prompt->Run();
  typist.join();
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().Message(), "Unexpected Escape Sequence: ['\\x1b' 'f']");
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(r.pty.Seen().find("BYE"), std::string::npos);
}

TEST(PromptRunTest, CancelledContextStopsReadingButNotTheLoop) {
  PtyRun r(numbered(3));
  std::stop_source stop;
  std::thread typist([&] {
    ASSERT_TRUE(r.pty.WaitFor("INFO"));
    stop.request_stop();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    r.pty.Type("\r");
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    r.prompt->Stop();  // from another thread, only to end the test
  });
  ASSERT_TRUE(r.prompt->Run(stop.get_token()));
  typist.join();
  EXPECT_TRUE(r.picked.empty());
  // Nothing read it: the key is still the terminal's, for the next reader.
  EXPECT_EQ(r.console.TakeUnread(), "");
  pollfd p{r.pty.Slave(), POLLIN, 0};
  EXPECT_EQ(poll(&p, 1, 1000), 1);
}

}  // namespace
}  // namespace prompt
