#include "term/console.h"

#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

#include <gtest/gtest.h>

#include "../support/child.h"
#include "../support/term_fakes.h"
#include "color/color.h"

namespace {

using testing_term::Pipe;
using testing_term::Pty;
using testing_term::SameSettings;

using testing_support::inChild;

// The colour decision: the rule for standard output, or the one given; cell
// colour turned off stays off.
TEST(Console, ColourDecisionAndCellColourThatStaysOff) {
  Pipe out;
  term::FdReader in(out.r);
  term::FdWriter w(out.w);
  const bool old = color::Enabled();
  for (const bool rule : {true, false}) {
    color::SetEnabledForTesting(rule);
    term::Console standard(in, w);
    EXPECT_EQ(standard.Colour(), rule);
    EXPECT_EQ(standard.CellColour(), rule);
    standard.DisableCellColour();
    standard.DisableCellColour();
    EXPECT_EQ(standard.Colour(), rule);
    EXPECT_FALSE(standard.CellColour());
  }
  color::SetEnabledForTesting(true);
  for (const bool given : {true, false}) {
    term::Console console(in, w, given);
    EXPECT_EQ(console.Colour(), given);
    EXPECT_EQ(console.CellColour(), given);
  }
  color::SetEnabledForTesting(old);
}

TEST(Console, ClearsExactlyTheRawMaskAndCloseRestoresEverything) {
  Pty pty;
  ASSERT_GE(pty.slave, 0);
  Pipe out;
  const termios before = pty.settings();
  ASSERT_NE(before.c_lflag & 0x4B, 0u);

  term::FdReader in(pty.slave);
  term::FdWriter w(out.w);
  term::Console console(in, w);
  ASSERT_TRUE(console.Push(term::kListMode));
  EXPECT_TRUE(term::Switched());
  termios expected = before;
  expected.c_lflag &= ~tcflag_t{0x4B};
  EXPECT_TRUE(SameSettings(pty.settings(), expected));
  EXPECT_EQ(out.drain(), "\x1b[?25l");

  ASSERT_TRUE(console.Pop());
  EXPECT_FALSE(term::Switched());
  EXPECT_TRUE(SameSettings(pty.settings(), before));
  EXPECT_EQ(out.drain(), "\x1b[?25h");
}

TEST(Console, FailsWithTheSystemErrorOnInputThatIsNoTerminal) {
  Pipe notTerminal;
  Pipe out;
  term::FdReader in(notTerminal.r);
  term::FdWriter w(out.w);
  term::Console console(in, w);
  auto st = console.Push(term::kListMode);
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().Message(), "inappropriate ioctl for device");
  EXPECT_EQ(out.drain(), "");
  EXPECT_FALSE(term::Switched());
  EXPECT_EQ(console.Depth(), 0u);
}

TEST(Console, RestoresTheTerminalWhenTheCursorWriteFails) {
  Pty pty;
  ASSERT_GE(pty.slave, 0);
  const termios before = pty.settings();
  term::FdReader in(pty.slave);
  testing_term::RecordingWriter w;
  w.failAfter = 0;
  term::Console console(in, w);
  auto st = console.Push(term::kListMode);
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().Message(), "device full");
  EXPECT_FALSE(term::Switched());
  EXPECT_TRUE(SameSettings(pty.settings(), before));
}

TEST(RawMode, ClosesOnScopeExitAndOnlyAfterASuccessfulPush) {
  Pty pty;
  Pipe out;
  const termios before = pty.settings();
  term::FdReader in(pty.slave);
  term::FdWriter w(out.w);
  term::Console console(in, w);
  {
    term::RawMode raw(console);
    ASSERT_TRUE(raw.ok());
    EXPECT_FALSE(SameSettings(pty.settings(), before));
  }
  EXPECT_TRUE(SameSettings(pty.settings(), before));
  EXPECT_EQ(out.drain(), "\x1b[?25l\x1b[?25h");

  Pipe notTerminal;
  term::FdReader bad(notTerminal.r);
  term::Console badConsole(bad, w);
  { term::RawMode raw(badConsole); EXPECT_FALSE(raw.ok()); }
  EXPECT_EQ(out.drain(), "");
}

// The ways out that skip Close: a termination signal from outside and
// exit(). Each runs in a child that switches the pty and then goes.
TEST(Console, TerminalIsRestoredOnSignalsAndExitWhileSwitched) {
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
      term::Console console(in, w);
      if (!console.Push(term::kListMode)) _exit(10);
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
    // Auto-wrap comes back too: a frame may have been cut off with it off.
    EXPECT_EQ(screen.drain(), "\x1b[?25l\x1b[?25h\x1b[?7h\x1b[?2004l");
  }
}

// Output into a pipe or a file has no screen: a way out writes nothing to
// it, while the input terminal still gets its settings back.
TEST(Console, ASignalWritesNoScreenSequencesIntoAPipe) {
  Pty pty;
  Pipe out;
  const termios before = pty.settings();
  const int status = inChild([&] {
    term::FdReader in(pty.slave);
    term::FdWriter w(out.w);
    term::Console console(in, w);
    if (!console.Push(term::kListMode)) _exit(10);
    kill(getpid(), SIGTERM);
    _exit(11);
  });
  ASSERT_TRUE(WIFSIGNALED(status)) << status;
  EXPECT_TRUE(SameSettings(pty.settings(), before));
  EXPECT_EQ(out.drain(), "\x1b[?25l");
}

TEST(Console, ABrokenPipeIsAWriteErrorWhileSwitchedAndSigpipeComesBackAfter) {
  Pty pty;
  const int status = inChild([&] {
    Pipe out;
    term::FdReader in(pty.slave);
    term::FdWriter w(out.w);
    term::Console console(in, w);
    if (!console.Push(term::kListMode)) _exit(10);
    out.closeRead();
    auto st = term::WriteAll(w, "lost");
    if (st || st.error().Message() != "broken pipe") _exit(12);
    (void)console.Pop();
    // Outside the switched state the old disposition is back.
    (void)write(out.w, "x", 1);
    _exit(13);
  });
  ASSERT_TRUE(WIFSIGNALED(status)) << status;
  EXPECT_EQ(WTERMSIG(status), SIGPIPE);
}

TEST(Console, SignalsIgnoredBeforeStayIgnored) {
  Pty pty;
  Pipe out;
  const int status = inChild([&] {
    signal(SIGHUP, SIG_IGN);
    term::FdReader in(pty.slave);
    term::FdWriter w(out.w);
    term::Console console(in, w);
    if (!console.Push(term::kListMode)) _exit(10);
    const termios raw = pty.settings();
    kill(getpid(), SIGHUP);
    // Ignored: nothing happened, the terminal is still switched.
    if (!term::Switched() || !SameSettings(pty.settings(), raw)) _exit(11);
    (void)console.Pop();
    _exit(0);
  });
  ASSERT_TRUE(WIFEXITED(status)) << status;
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

// Switches nest: each Pop puts back what its own Push found, so the
// terminal is raw until the outermost Pop.
TEST(Console, NestedSwitchesUnwindInOrder) {
  Pty pty;
  Pipe out;
  const termios before = pty.settings();
  term::FdReader in(pty.slave);
  term::FdWriter w(out.w);
  term::Console console(in, w);
  ASSERT_TRUE(console.Push(term::kListMode));
  const termios listMode = pty.settings();
  ASSERT_TRUE(console.Push(term::kListMode));
  ASSERT_TRUE(console.Pop());
  EXPECT_TRUE(term::Switched());
  EXPECT_TRUE(SameSettings(pty.settings(), listMode));
  ASSERT_TRUE(console.Pop());
  EXPECT_FALSE(term::Switched());
  EXPECT_TRUE(SameSettings(pty.settings(), before));
  EXPECT_FALSE(console.Pop());
  EXPECT_EQ(out.drain(), "\x1b[?25l\x1b[?25l\x1b[?25h\x1b[?25h");
}

// A mode of another shape inside the list mode: its own bits, VMIN/VTIME,
// and no cursor sequences; popping it gives the list mode back exactly.
TEST(Console, AnotherModeNestsInsideTheListMode) {
  Pty pty;
  Pipe out;
  const termios before = pty.settings();
  term::FdReader in(pty.slave);
  term::FdWriter w(out.w);
  term::Console console(in, w);
  term::RawMode list(console);
  ASSERT_TRUE(list.ok());
  const termios listMode = pty.settings();
  {
    const term::Mode edit{ECHO | ICANON | ISIG | IEXTEN, true, false};
    term::RawMode line(console, edit);
    ASSERT_TRUE(line.ok());
    EXPECT_EQ(&line.Owner(), &list.Owner());
    termios want = listMode;
    want.c_lflag &= ~tcflag_t{ECHO | ICANON | ISIG | IEXTEN};
    want.c_cc[VMIN] = 1;
    want.c_cc[VTIME] = 0;
    EXPECT_TRUE(SameSettings(pty.settings(), want));
    EXPECT_EQ(console.Depth(), 2u);
  }
  EXPECT_TRUE(SameSettings(pty.settings(), listMode));
  ASSERT_TRUE(list.Close());
  EXPECT_TRUE(SameSettings(pty.settings(), before));
  EXPECT_EQ(out.drain(), "\x1b[?25l\x1b[?25h");
}

// A termination signal while two modes are pushed restores the settings
// from before the first.
TEST(Console, ASignalWhileNestedRestoresTheOutermostSettings) {
  Pty pty;
  Pty screen;
  const termios before = pty.settings();
  const int status = inChild([&] {
    term::FdReader in(pty.slave);
    term::FdWriter w(screen.slave);
    term::Console console(in, w);
    if (!console.Push(term::kListMode)) _exit(10);
    if (!console.Push(term::Mode{ECHO | ICANON | ISIG | IEXTEN, true, false})) _exit(11);
    kill(getpid(), SIGTERM);
    _exit(12);
  });
  ASSERT_TRUE(WIFSIGNALED(status)) << status;
  EXPECT_EQ(WTERMSIG(status), SIGTERM);
  EXPECT_TRUE(SameSettings(pty.settings(), before));
  EXPECT_EQ(screen.drain(), "\x1b[?25l\x1b[?25h\x1b[?7h\x1b[?2004l");
}

// A stop while a mode is pushed: the terminal as before the switch, the
// cursor and auto-wrap back, while stopped; on continue the mode again, the
// cursor hidden again, and the console told. With the stop key off the key
// does nothing, while a stop signal still stops; a stop signal ignored
// before the switch stays ignored.
TEST(Console, AStopGivesTheTerminalBackAndAContinueSwitchesItAgain) {
  struct Case {
    const char* name;
    bool stopKey;      // the console's stop key setting
    bool bySignal;     // a SIGTSTP to the process instead of the key
    bool ignored;      // SIGTSTP ignored before the switch
    bool stops;
  };
  // The pseudo terminal here controls no job, so the key (which stops only
  // the terminal's foreground job) stops nothing; the key at a real
  // terminal is tested end to end.
  for (const Case& c : {Case{"key, the terminal no job's", true, false, false, false},
                        Case{"key off", false, false, false, false},
                        Case{"signal, key off", false, true, false, true},
                        Case{"signal ignored", true, true, true, false}}) {
    SCOPED_TRACE(c.name);
    Pty pty;
    Pty screen;
    const termios before = pty.settings();
    const pid_t pid = fork();
    if (pid == 0) {
      // A job of its own, so that the stop key stops nothing else.
      setpgid(0, 0);
      if (c.ignored) signal(SIGTSTP, SIG_IGN);
      term::FdReader in(pty.slave);
      term::FdWriter w(screen.slave);
      term::Console console(in, w);
      console.SetStopKey(c.stopKey);
      if (!console.Push(term::kListMode)) _exit(10);
      const termios raw = pty.settings();
      if (c.bySignal) {
        kill(getpid(), SIGTSTP);
      } else {
        console.StopKey();
      }
      if (!SameSettings(pty.settings(), raw)) _exit(11);
      if (console.TakeContinued() != c.stops) _exit(12);
      if (console.TakeContinued()) _exit(13);  // drained
      (void)console.Pop();
      _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, WUNTRACED), pid);
    if (c.stops) {
      ASSERT_TRUE(WIFSTOPPED(status)) << status;
      EXPECT_TRUE(SameSettings(pty.settings(), before));
      EXPECT_EQ(screen.drain(), "\x1b[?25l\x1b[?25h\x1b[?7h\x1b[?2004l");
      kill(pid, SIGCONT);
      ASSERT_EQ(waitpid(pid, &status, 0), pid);
      EXPECT_EQ(screen.drain(), "\x1b[?25l\x1b[?25h");
    } else {
      EXPECT_EQ(screen.drain(), "\x1b[?25l\x1b[?25h");
    }
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_TRUE(SameSettings(pty.settings(), before));
  }
}

// Bytes one reader took and did not use are the next reader's, in the
// order typed, once; bytes put back come before what is still unread.
TEST(Console, UnusedBytesPassToTheNextReaderInTypedOrderOnce) {
  testing_term::ChunkReader in({"terminal"});
  testing_term::RecordingWriter w;
  term::Console console(in, w);
  EXPECT_EQ(console.TakeUnread(), "");
  console.Unread("ab");
  console.Unread("\r\n");
  EXPECT_EQ(console.TakeUnread(), "\r\nab");
  EXPECT_EQ(console.TakeUnread(), "");
  console.Unread("cd");
  const term::Event first = console.Next(term::Waits{});
  ASSERT_EQ(first.kind, term::Event::Kind::Key);
  EXPECT_EQ(first.key, term::CharKey('c'));
  console.Unread("ab");
  EXPECT_EQ(console.TakeUnread(), "abd");
  EXPECT_EQ(in.reads, 0);
}

}  // namespace
