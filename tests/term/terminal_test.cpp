#include "term/terminal.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <fstream>
#include <thread>

#include <gtest/gtest.h>

#include "../support/term_fakes.h"
#include "../support/child.h"

namespace {

using term::Cell;
using testing_term::Pipe;
using testing_term::Pty;
using testing_term::SameSettings;

std::vector<Cell> cells(std::vector<std::pair<std::int32_t, std::vector<std::int64_t>>> pairs) {
  std::vector<Cell> out;
  for (auto& [ch, attrs] : pairs) out.push_back(Cell{ch, attrs});
  return out;
}

TEST(Cprint, DecodesOneCellPerCodePointWithTheSameAttributes) {
  EXPECT_TRUE(term::Cprint("", 36).empty());
  EXPECT_EQ(term::Cprint("h\xc3\xa9llo", 36),
            cells({{'h', {36}}, {0xE9, {36}}, {'l', {36}}, {'l', {36}}, {'o', {36}}}));
  EXPECT_EQ(term::Cprint("a\xff"
                         "b"),
            cells({{'a', {}}, {0xFFFD, {}}, {'b', {}}}));
  EXPECT_EQ(term::Cprint("x"), cells({{'x', {}}}));
  EXPECT_EQ(term::Cprint("x", 1, 31), cells({{'x', {1, 31}}}));
  // A sequence cut short is one U+FFFD per byte, then the next character.
  EXPECT_EQ(term::Cprint("\xe2\x82z"), cells({{0xFFFD, {}}, {0xFFFD, {}}, {'z', {}}}));
}

using testing_support::inChild;

TEST(ColorSwitch, StaysOffOnceDisabled) {
  const int status = inChild([] {
    if (!term::ColorSwitchOn()) _exit(1);
    term::DisableColor();
    term::DisableColor();
    if (term::ColorSwitchOn()) _exit(2);
  });
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

TEST(Init, ClearsExactlyTheRawMaskAndCloseRestoresEverything) {
  Pty pty;
  ASSERT_GE(pty.slave, 0);
  Pipe out;
  const termios before = pty.settings();
  ASSERT_NE(before.c_lflag & 0x4B, 0u);

  term::FdReader in(pty.slave);
  term::FdWriter w(out.w);
  ASSERT_TRUE(term::Init(in, w));
  EXPECT_TRUE(term::Switched());
  termios expected = before;
  expected.c_lflag &= ~tcflag_t{0x4B};
  EXPECT_TRUE(SameSettings(pty.settings(), expected));
  EXPECT_EQ(out.drain(), "\x1b[?25l");
  ASSERT_NE(term::SharedInput(), nullptr);

  ASSERT_TRUE(term::Close());
  EXPECT_FALSE(term::Switched());
  EXPECT_TRUE(SameSettings(pty.settings(), before));
  EXPECT_EQ(out.drain(), "\x1b[?25h");
}

TEST(Init, FailsWithTheSystemErrorOnInputThatIsNoTerminal) {
  Pipe notTerminal;
  Pipe out;
  term::FdReader in(notTerminal.r);
  term::FdWriter w(out.w);
  auto st = term::Init(in, w);
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().Message(), "inappropriate ioctl for device");
  EXPECT_EQ(out.drain(), "");
  EXPECT_FALSE(term::Switched());
  EXPECT_NE(term::SharedInput(), nullptr);  // replaced all the same
}

TEST(Init, RestoresTheTerminalWhenTheCursorWriteFails) {
  Pty pty;
  ASSERT_GE(pty.slave, 0);
  const termios before = pty.settings();
  term::FdReader in(pty.slave);
  testing_term::RecordingWriter w;
  w.failAfter = 0;
  auto st = term::Init(in, w);
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().Message(), "device full");
  EXPECT_FALSE(term::Switched());
  EXPECT_TRUE(SameSettings(pty.settings(), before));
}

TEST(RawMode, ClosesOnScopeExitAndOnlyAfterASuccessfulInit) {
  Pty pty;
  Pipe out;
  const termios before = pty.settings();
  term::FdReader in(pty.slave);
  term::FdWriter w(out.w);
  {
    term::RawMode raw(in, w);
    ASSERT_TRUE(raw.ok());
    EXPECT_FALSE(SameSettings(pty.settings(), before));
  }
  EXPECT_TRUE(SameSettings(pty.settings(), before));
  EXPECT_EQ(out.drain(), "\x1b[?25l\x1b[?25h");

  Pipe notTerminal;
  term::FdReader bad(notTerminal.r);
  { term::RawMode raw(bad, w); EXPECT_FALSE(raw.ok()); }
  EXPECT_EQ(out.drain(), "");
}

// The ways out that skip Close: a termination signal from outside and
// exit(). Each runs in a child that switches the pty and then goes.
TEST(Init, TerminalIsRestoredOnSignalsAndExitWhileSwitched) {
  struct Case {
    const char* name;
    int signal;     // 0: exit(3) instead
  };
  for (const Case& c : {Case{"SIGTERM", SIGTERM}, Case{"SIGHUP", SIGHUP}, Case{"SIGINT", SIGINT},
                        Case{"SIGQUIT", SIGQUIT}, Case{"exit", 0}}) {
    SCOPED_TRACE(c.name);
    Pty pty;
    Pty screen;  // the output is a terminal too: the restore writes to it
    const termios before = pty.settings();
    const int status = inChild([&] {
      term::FdReader in(pty.slave);
      term::FdWriter w(screen.slave);
      if (!term::Init(in, w)) _exit(10);
      if (c.signal != 0) {
        kill(getpid(), c.signal);
        _exit(11);  // not reached: the signal ends the process
      }
      std::exit(3);
    });
    if (c.signal != 0) {
      ASSERT_TRUE(WIFSIGNALED(status)) << status;
      EXPECT_EQ(WTERMSIG(status), c.signal);
    } else {
      ASSERT_TRUE(WIFEXITED(status));
      EXPECT_EQ(WEXITSTATUS(status), 3);
    }
    EXPECT_TRUE(SameSettings(pty.settings(), before));
    // Auto-wrap comes back too (a frame may have been cut off with it off),
    // and bracketed paste goes off.
    EXPECT_EQ(screen.drain(), "\x1b[?25l\x1b[?25h\x1b[?7h\x1b[?2004l");
  }
}

// Output into a pipe or a file has no screen: a way out writes nothing to
// it, while the input terminal still gets its settings back.
TEST(Init, ASignalWritesNoScreenSequencesIntoAPipe) {
  Pty pty;
  Pipe out;
  const termios before = pty.settings();
  const int status = inChild([&] {
    term::FdReader in(pty.slave);
    term::FdWriter w(out.w);
    if (!term::Init(in, w)) _exit(10);
    kill(getpid(), SIGTERM);
    _exit(11);
  });
  ASSERT_TRUE(WIFSIGNALED(status)) << status;
  EXPECT_TRUE(SameSettings(pty.settings(), before));
  EXPECT_EQ(out.drain(), "\x1b[?25l");
}

TEST(Init, ABrokenPipeIsAWriteErrorWhileSwitchedAndSigpipeComesBackAfter) {
  Pty pty;
  const int status = inChild([&] {
    Pipe out;
    term::FdReader in(pty.slave);
    term::FdWriter w(out.w);
    if (!term::Init(in, w)) _exit(10);
    out.closeRead();
    auto st = term::WriteAll(w, "lost");
    if (st || st.error().Message() != "broken pipe") _exit(12);
    (void)term::Close();
    // Outside the switched state the old disposition is back.
    (void)write(out.w, "x", 1);
    _exit(13);
  });
  ASSERT_TRUE(WIFSIGNALED(status)) << status;
  EXPECT_EQ(WTERMSIG(status), SIGPIPE);
}

TEST(Init, SignalsIgnoredBeforeStayIgnored) {
  Pty pty;
  Pipe out;
  const int status = inChild([&] {
    signal(SIGHUP, SIG_IGN);
    term::FdReader in(pty.slave);
    term::FdWriter w(out.w);
    if (!term::Init(in, w)) _exit(10);
    const termios raw = pty.settings();
    kill(getpid(), SIGHUP);
    // Ignored: nothing happened, the terminal is still switched.
    if (!term::Switched() || !SameSettings(pty.settings(), raw)) _exit(11);
    (void)term::Close();
    _exit(0);
  });
  ASSERT_TRUE(WIFEXITED(status)) << status;
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

// Switches nest: each Close puts back what its own Init found, so the
// terminal is raw until the outermost Close.
TEST(Session, NestedSwitchesUnwindInOrder) {
  Pty pty;
  Pipe out;
  const termios before = pty.settings();
  term::FdReader in(pty.slave);
  term::FdWriter w(out.w);
  ASSERT_TRUE(term::Init(in, w));
  term::InputBuffer* input = term::SharedInput();
  const termios listMode = pty.settings();
  ASSERT_TRUE(term::Init(in, w));
  EXPECT_EQ(term::SharedInput(), input);  // one input buffer per terminal
  ASSERT_TRUE(term::Close());
  EXPECT_TRUE(term::Switched());
  EXPECT_TRUE(SameSettings(pty.settings(), listMode));
  ASSERT_TRUE(term::Close());
  EXPECT_FALSE(term::Switched());
  EXPECT_TRUE(SameSettings(pty.settings(), before));
  EXPECT_FALSE(term::Close());
  EXPECT_EQ(out.drain(), "\x1b[?25l\x1b[?25l\x1b[?25h\x1b[?25h");
}

// A mode of another shape inside the list mode: its own bits, VMIN/VTIME,
// and no cursor sequences; popping it gives the list mode back exactly.
TEST(Session, AnotherModeNestsInsideTheListMode) {
  Pty pty;
  Pipe out;
  const termios before = pty.settings();
  term::FdReader in(pty.slave);
  term::FdWriter w(out.w);
  term::RawMode list(in, w);
  ASSERT_TRUE(list.ok());
  const termios listMode = pty.settings();
  {
    const term::Mode edit{ECHO | ICANON | ISIG | IEXTEN, true, false};
    term::RawMode line(in, w, edit);
    ASSERT_TRUE(line.ok());
    EXPECT_EQ(&line.session(), &list.session());
    termios want = listMode;
    want.c_lflag &= ~tcflag_t{ECHO | ICANON | ISIG | IEXTEN};
    want.c_cc[VMIN] = 1;
    want.c_cc[VTIME] = 0;
    EXPECT_TRUE(SameSettings(pty.settings(), want));
    EXPECT_EQ(list.session().Depth(), 2u);
  }
  EXPECT_TRUE(SameSettings(pty.settings(), listMode));
  ASSERT_TRUE(list.Close());
  EXPECT_TRUE(SameSettings(pty.settings(), before));
  EXPECT_EQ(out.drain(), "\x1b[?25l\x1b[?25h");
}

// A termination signal while two modes are pushed restores the settings
// from before the first.
TEST(Session, ASignalWhileNestedRestoresTheOutermostSettings) {
  Pty pty;
  Pty screen;
  const termios before = pty.settings();
  const int status = inChild([&] {
    term::FdReader in(pty.slave);
    term::FdWriter w(screen.slave);
    if (!term::Init(in, w)) _exit(10);
    term::Session& s = term::CurrentSession(in, w);
    if (!s.Push(term::Mode{ECHO | ICANON | ISIG | IEXTEN, true, false})) _exit(11);
    kill(getpid(), SIGTERM);
    _exit(12);
  });
  ASSERT_TRUE(WIFSIGNALED(status)) << status;
  EXPECT_EQ(WTERMSIG(status), SIGTERM);
  EXPECT_TRUE(SameSettings(pty.settings(), before));
  EXPECT_EQ(screen.drain(), "\x1b[?25l\x1b[?25h\x1b[?7h\x1b[?2004l");
}

TEST(WriteAll, LoopsOverPartialWritesAndReportsWhatWasTaken) {
  testing_term::RecordingWriter w;
  w.maxChunk = 3;
  ASSERT_TRUE(term::WriteAll(w, "0123456789"));
  EXPECT_EQ(w.all(), "0123456789");
  EXPECT_EQ(w.writes.size(), 4u);

  testing_term::RecordingWriter failing;
  failing.maxChunk = 4;
  failing.failAfter = 6;
  std::size_t taken = 0;
  auto st = term::WriteAll(failing, "0123456789", &taken);
  ASSERT_FALSE(st);
  EXPECT_EQ(taken, 6u);
}

// A terminal that another program left non-blocking (the flag belongs to
// the open file, shared with the shell): a full output waits instead of
// cutting the frame short, and an empty input waits for the key.
TEST(FdWriter, WaitsOnANonBlockingDescriptorUntilEverythingIsTaken) {
  Pipe p;
  fcntl(p.w, F_SETFL, fcntl(p.w, F_GETFL) | O_NONBLOCK);
  const int capacity = fcntl(p.w, F_GETPIPE_SZ);
  std::atomic<bool> writerDone = false;
  std::string received;
  std::thread reader([&] {
    // Read nothing until the pipe is full, so the writer meets EAGAIN.
    for (int avail = 0; !writerDone && avail < capacity;) ioctl(p.r, FIONREAD, &avail);
    char buf[4096];
    for (ssize_t n; (n = read(p.r, buf, sizeof buf)) > 0;) received.append(buf, n);
  });
  const std::string frame(4 * static_cast<std::size_t>(capacity), 'f');
  term::FdWriter w(p.w);
  auto st = term::WriteAll(w, frame);
  writerDone = true;
  p.closeWrite();
  reader.join();
  ASSERT_TRUE(st) << st.error().Message();
  EXPECT_EQ(received.size(), frame.size());
}

char threadState(pid_t tid) {
  std::ifstream f("/proc/self/task/" + std::to_string(tid) + "/stat");
  std::string stat((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  const auto close = stat.rfind(')');
  return close == std::string::npos || close + 2 >= stat.size() ? '?' : stat[close + 2];
}

// A signal (its handler installed without SA_RESTART) that arrives while
// a write waits on a full pipe, before any byte went: write fails with
// EINTR and the write is simply tried again.
TEST(FdWriter, RetriesAWriteInterruptedBeforeAnyByteWent) {
  Pipe p;
  fcntl(p.w, F_SETFL, fcntl(p.w, F_GETFL) | O_NONBLOCK);
  std::size_t filled = 0;
  for (char chunk[4096] = {}; ;) {
    const ssize_t n = write(p.w, chunk, sizeof chunk);
    if (n <= 0) break;
    filled += static_cast<std::size_t>(n);
  }
  fcntl(p.w, F_SETFL, fcntl(p.w, F_GETFL) & ~O_NONBLOCK);

  static volatile sig_atomic_t handled = 0;
  handled = 0;
  struct sigaction act {}, old{};
  act.sa_handler = [](int) { handled = 1; };
  sigemptyset(&act.sa_mask);
  sigaction(SIGUSR1, &act, &old);
  std::atomic<pid_t> tid = 0;
  std::atomic<bool> done = false;
  base::Status st;
  std::thread writer([&] {
    tid = gettid();
    term::FdWriter w(p.w);
    st = term::WriteAll(w, "payload");
    done = true;
  });
  while (tid == 0) {
  }
  while (!done && threadState(tid) != 'S') {
  }
  pthread_kill(writer.native_handle(), SIGUSR1);
  // Only once the handler has run (and the write has returned) is the pipe
  // read, so that the write cannot go on instead.
  while (!handled) {
  }
  std::string received;
  char buf[4096];
  while (received.size() < filled) {
    const ssize_t n = read(p.r, buf, sizeof buf);
    if (n > 0) received.append(buf, static_cast<std::size_t>(n));
  }
  writer.join();
  received += p.drain();
  sigaction(SIGUSR1, &old, nullptr);
  ASSERT_TRUE(st) << st.error().Message();
  EXPECT_EQ(received.substr(filled), "payload");
}

TEST(FdReader, WaitsOnANonBlockingDescriptorForInput) {
  Pipe p;
  fcntl(p.r, F_SETFL, fcntl(p.r, F_GETFL) | O_NONBLOCK);
  std::atomic<pid_t> tid = 0;
  std::atomic<bool> done = false;
  std::string got;
  std::thread keyTask([&] {
    tid = gettid();
    term::FdReader in(p.r);
    char buf[8];
    auto n = in.Read(buf);
    got = n ? std::string(buf, *n) : "error " + n.error().Message();
    done = true;
  });
  while (tid == 0) {
  }
  // Until the reader sleeps waiting (or has given up).
  while (!done && threadState(tid) != 'S') {
  }
  p.put("k");
  keyTask.join();
  EXPECT_EQ(got, "k");
}

}  // namespace

namespace {

TEST(AttrList, HoldsAnyNumberOfAttributesInOrder) {
  for (const std::vector<std::int64_t>& v : std::vector<std::vector<std::int64_t>>{
           {}, {36}, {1, 4, 94}, {1, 2, 4, 6, 31}, {1, 2, 3, 4, 5, 6, 7, 8}}) {
    const term::AttrList list(v);
    EXPECT_EQ(list.ToVector(), v);
    const term::AttrList copy = list;
    EXPECT_EQ(copy, list);
    EXPECT_EQ(copy.size(), v.size());
  }
  // Moved from, a list is empty, also one that held its attributes on the
  // heap.
  for (const std::vector<std::int64_t>& v : std::vector<std::vector<std::int64_t>>{
           {36}, {1, 2, 3, 4, 5}}) {
    term::AttrList from(v);
    const term::AttrList to = std::move(from);
    EXPECT_EQ(to.ToVector(), v);
    EXPECT_TRUE(from.empty());                  // NOLINT(bugprone-use-after-move)
    EXPECT_EQ(from.ToVector(), std::vector<std::int64_t>{});
    term::AttrList assigned;
    term::AttrList again(v);
    assigned = std::move(again);
    EXPECT_EQ(assigned.ToVector(), v);
    EXPECT_TRUE(again.empty());                 // NOLINT(bugprone-use-after-move)
  }
  EXPECT_FALSE(term::AttrList({1, 2, 3, 4}) == term::AttrList({1, 2, 3}));
  EXPECT_FALSE(term::AttrList({1, 2, 3, 4}) == term::AttrList({1, 2, 3, 5}));
}

}  // namespace
