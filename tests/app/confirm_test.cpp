#include "app/confirm.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "../support/term_fakes.h"
#include "base/safetext.h"
#include "base/signals.h"
#include "process/child.h"
#include "term/console.h"

#include "../support/wait.h"
#include "../support/scratch.h"

namespace fs = std::filesystem;

namespace {

using testing_support::ReadBytes;

const std::string kFFFD = "\xef\xbf\xbd";

// A temporary directory with a fake "sudo" first in PATH: it logs its
// words to sudo.log, then runs them (without any privilege).
class ConfirmTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/vesk-confirm-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    fs::create_directory(dir_ / "bin");
    script("sudo", "printf '%s\\n' \"sudo $*\" >> " + (dir_ / "sudo.log").string() + "\nexec \"$@\"\n");
    if (const char* p = std::getenv("PATH")) oldPath_ = p;
    setenv("PATH", ((dir_ / "bin").string() + ":" + oldPath_).c_str(), 1);
  }
  void TearDown() override {
    setenv("PATH", oldPath_.c_str(), 1);
    fs::remove_all(dir_);
  }
  void script(const std::string& name, const std::string& body) {
    const fs::path p = dir_ / "bin" / name;
    std::ofstream(p) << "#!/bin/sh\n" << body;
    fs::permissions(p, fs::perms::owner_all);
  }

  struct MainRun {
    int status = -1;
    std::string out;
    std::string err;
  };

  // Runs ConfirmCommand in a child process as the program's entry point
  // does, with the input on a pipe as standard input (closed after it, the
  // end of input) and standard output and error in files; the failure is
  // written to standard error with "\n" and status 1.
  // With told, the yes is told to a hook that waits (a while at most) for
  // the program to have written the file "started", then adds a line to
  // the file "told": "started" or "not started".
  MainRun runAsMain(const std::string& command, const std::string& input, bool told = false) {
    const fs::path out = dir_ / "stdout";
    const fs::path err = dir_ / "stderr";
    auto in = process::MakePipe();
    EXPECT_TRUE(in);
    base::IgnoredSignals noPipe({SIGPIPE});
    std::fflush(nullptr);  // what the test binary buffered is not the child's to print
    const pid_t pid = fork();
    if (pid == 0) {
      dup2(in->read.get(), STDIN_FILENO);
      const int o = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      const int e = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      dup2(o, STDOUT_FILENO);
      dup2(e, STDERR_FILENO);
      close(o);
      close(e);
      in->write.reset();
      signal(SIGPIPE, SIG_DFL);
      const rlimit core{RLIM_INFINITY, RLIM_INFINITY};
      setrlimit(RLIMIT_CORE, &core);
      if (chdir(dir_.c_str()) != 0) _exit(99);
      auto console = term::Console::Standard();
      const auto onYes = [&] {
        const bool started =
            testing_support::WaitFor([&] { return fs::exists(dir_ / "started"); }, 2);
        std::ofstream(dir_ / "told", std::ios::app) << (started ? "started\n" : "not started\n");
      };
      auto status = told ? app::ConfirmCommand(*console, command, {}, onYes)
                         : app::ConfirmCommand(*console, command);
      std::fflush(stdout);
      if (!status) {
        std::fprintf(stderr, "%s\n", status.error().Message().c_str());
        _exit(1);
      }
      _exit(0);
    }
    in->read.reset();
    std::string_view rest = input;
    while (!rest.empty()) {
      const ssize_t n = write(in->write.get(), rest.data(), rest.size());
      if (n <= 0) break;  // the reader stopped reading (an over-long answer)
      rest.remove_prefix(static_cast<std::size_t>(n));
    }
    in->write.reset();
    MainRun r;
    int status = 0;
    waitpid(pid, &status, 0);
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    r.out = ReadBytes(out);
    r.err = ReadBytes(err);
    return r;
  }

  std::string sudoLog() const { return ReadBytes(dir_ / "sudo.log"); }
  // The stages of a pipeline run at once, so their lines come in any order.
  std::vector<std::string> sudoLines() const {
    std::vector<std::string> lines;
    std::istringstream in(sudoLog());
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    std::sort(lines.begin(), lines.end());
    return lines;
  }

  fs::path dir_;
  std::string oldPath_;
};

TEST_F(ConfirmTest, Answers) {
  const std::string question = "? echo ran [Y/n] ";
  const struct {
    std::string answer;  // the bytes on standard input
    bool runs;
    bool sudo;
    bool unanswered = false;  // no line read: a line feed ends the question's row
  } cases[] = {
      {"\n", true, false},
      // The end of input answers nothing: Ctrl-D, or a script giving no answer.
      {"", false, false, true},
      {"y", false, false, true},
      {"y!", false, false, true},
      {"y\n", true, false},
      {"Y\r\n", true, false},
      {"yes\n", true, false},
      {"Yes please\n", true, false},
      {"y!\n", true, true},
      {"Y!\n", true, true},
      {"yes!\n", true, true},
      {"n\n", false, false},
      {"no\n", false, false},
      {" y\n", false, false},
      {"!\n", false, false},
      {"n!\n", false, false},
      {"n", false, false, true},  // a last line without its line feed
      {std::string(70000, 'y') + "\n", false, false, true},
      {std::string(65535, 'y') + "\n", true, false},  // just fits
      {std::string(65536, 'y') + "\n", false, false, true},
      {std::string(65534, 'y') + "\r\n", true, false},  // just fits
      {std::string(65535, 'y') + "\r\n", false, false, true},
  };
  for (const auto& c : cases) {
    fs::remove(dir_ / "sudo.log");
    const MainRun r = runAsMain("echo ran", c.answer);
    const std::string shown = c.answer.substr(0, 20);
    EXPECT_EQ(r.status, 0) << shown;
    EXPECT_EQ(r.out, question + (c.runs ? "ran\n" : c.unanswered ? "\n" : "")) << shown;
    EXPECT_EQ(r.err, "") << shown;
    EXPECT_EQ(sudoLog(), c.sudo ? "sudo echo ran\n" : "") << shown;
  }
}

// The yes is told once the programs run, so that what it does holds none
// of them back; once, whatever the run's outcome, and never on a no.
TEST_F(ConfirmTest, TheYesIsToldOnceWhileTheProgramsRun) {
  script("mark", "touch started\nexit \"${1:-0}\"\n");
  script("markkilled", "touch started\nkill -KILL $$\n");
  const struct {
    std::string command;
    std::string answer;
    std::string told;
  } cases[] = {
      {"mark", "y\n", "started\n"},
      {"mark 3", "y\n", "started\n"},
      {"markkilled", "y\n", "started\n"},
      {"echo a | mark", "y\n", "started\n"},
      {"mark", "y!\n", "started\n"},
      // Nothing starts: told all the same, once that is known.
      {"nosuchprogram", "y\n", "not started\n"},
      {"mark \"x", "y\n", "not started\n"},
      {"mark", "n\n", ""},
      {"mark", "", ""},
  };
  for (const auto& c : cases) {
    fs::remove(dir_ / "started");
    fs::remove(dir_ / "told");
    const MainRun r = runAsMain(c.command, c.answer, true);
    EXPECT_EQ(ReadBytes(dir_ / "told"), c.told) << c.command << " / " << c.answer;
  }
}

TEST_F(ConfirmTest, Outcomes) {
  script("selfkill", "kill -TERM $$\n");
  script("dumpcore", "kill -SEGV $$\n");
  fs::create_directory(dir_ / "adir");
  const std::string adir = (dir_ / "adir").string();
  for (const char* name : {"a", "b", "c"}) std::ofstream(dir_ / "adir" / name) << name;
  const struct {
    std::string command;
    int status;
    std::string out;  // after the question; "*" + text: holds text
    std::string err;  // "*" + text: holds text, and ends with the line of the failure
    std::string failure;
  } cases[] = {
      {"echo a  b", 0, "a b\n", "", ""},
      {"\u00a0echo\u00a0a\u00a0\u00a0b\u00a0", 0, "a b\n", "", ""},
      {"echo hi > out.txt", 0, "hi > out.txt\n", "", ""},
      {"ls missing", 1, "", "*ls: cannot access 'missing'", "exit status 2"},
      {"printf \"[%s]\\n\" \"a b\" 'c d'", 0, "[a b]\n[c d]\n", "", ""},
      {"echo 'a | b' | cat", 0, "a | b\n", "", ""},
      {"touch mark \"x", 1, "", "", "unterminated \" quote in the command: touch mark \"x"},
      {"nosuchprogram", 1, "", "", "exec: \"nosuchprogram\": executable file not found in $PATH"},
      {adir, 1, "", "", "exec: \"" + adir + "\": is a directory"},
      {"selfkill", 1, "", "", "signal: terminated"},
      {"dumpcore", 1, "", "", "signal: segmentation fault (core dumped)"},
      {"ls adir | wc -l", 0, "3\n", "", ""},
      {"echo a | ls missing | cat", 1, "", "*ls: cannot access 'missing'", "exit status 2"},
      {"ls missing | nosuchprogram", 1, "", "*ls: cannot access 'missing'", "exit status 2"},
      {"false | cat", 1, "", "", "exit status 1"},
      {std::string("touch mark --force\0-x", 21), 1, "", "",
       "a word of the command holds a NUL byte: --force\xef\xbf\xbd-x"},
      {"head -c 50000000 /dev/zero | cat | wc -c", 0, "50000000\n", "", ""},
      {"yes | head -1", 0, "y\n", "", ""},
      {"echo a | | cat", 1, "", "", "empty command"},
      {"echo a |", 1, "", "", "empty command"},
      {"", 1, "", "", "empty command"},
  };
  for (const auto& c : cases) {
    const MainRun r = runAsMain(c.command, "\n");
    EXPECT_EQ(r.status, c.status) << c.command;
    const std::string question =
        app::ShellSyntaxNote(c.command, false) + "? " + base::SafeText(c.command) + " [Y/n] ";
    ASSERT_TRUE(r.out.starts_with(question)) << c.command << ": " << r.out;
    const std::string out = r.out.substr(question.size());
    if (c.out.starts_with("*")) {
      EXPECT_NE(out.find(c.out.substr(1)), std::string::npos) << c.command << ": " << out;
    } else {
      EXPECT_EQ(out, c.out) << c.command;
    }
    const std::string line = c.failure.empty() ? "" : c.failure + "\n";
    if (c.err.starts_with("*")) {
      EXPECT_NE(r.err.find(c.err.substr(1)), std::string::npos) << c.command << ": " << r.err;
      EXPECT_TRUE(r.err.ends_with(line)) << c.command << ": " << r.err;
    } else {
      EXPECT_EQ(r.err, line) << c.command;
    }
  }
  EXPECT_FALSE(fs::exists(dir_ / "out.txt"));
  EXPECT_FALSE(fs::exists(dir_ / "mark"));
}

TEST_F(ConfirmTest, EveryStageGetsItsOwnSudo) {
  MainRun r = runAsMain("printf 'a\\nb\\n' | wc -l", "y!\n");
  EXPECT_EQ(r.status, 0);
  EXPECT_TRUE(r.out.ends_with("2\n")) << r.out;
  EXPECT_EQ(sudoLines(), (std::vector<std::string>{"sudo printf a\\nb\\n", "sudo wc -l"}));

  // A stage without words is "sudo" alone and runs like any other.
  fs::remove(dir_ / "sudo.log");
  r = runAsMain("echo a |", "y!\n");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(sudoLines(), (std::vector<std::string>{"sudo ", "sudo echo a"}));
  fs::remove(dir_ / "sudo.log");
  r = runAsMain("  ", "yes!\n");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(sudoLog(), "sudo \n");
}

TEST(ConfirmQuestion, ColourGroupAndSafeCommand) {
  EXPECT_EQ(app::ConfirmQuestion("tar -xf a.tar", true), "\x1b[32;1m? \x1b[0mtar -xf a.tar [Y/n] ");
  EXPECT_EQ(app::ConfirmQuestion("echo \x1b[2J\tx\x7f\xc2\x9b", true),
            "\x1b[32;1m? \x1b[0mecho " + kFFFD + "[2J\tx" + kFFFD + kFFFD + " [Y/n] ");
  EXPECT_EQ(app::ConfirmQuestion("tar -xf a.tar", false), "? tar -xf a.tar [Y/n] ");
}

TEST(ShellSyntaxNote, NamesWhatReachesTheProgramAsPlainText) {
  const std::string tail =
      " the program as plain text. A shell runs it from the Ctrl-G widget: vesk --init-bash, "
      "--init-zsh or --init-fish (README, \"Shell integration\").";
  EXPECT_EQ(app::ShellSyntaxNote("tar xf a.tar \"*.html\"", false), "");
  EXPECT_EQ(app::ShellSyntaxNote("echo hi > out.txt", false),
            "vesk runs no shell: > reaches" + tail + "\n");
  EXPECT_EQ(app::ShellSyntaxNote("ls ~/x && echo $HOME", false),
            "vesk runs no shell: ~, &&, $HOME reach" + tail + "\n");
  EXPECT_EQ(app::ShellSyntaxNote("ls *", true), "\x1b[2mvesk runs no shell: * reaches" + tail + "\x1b[0m\n");
}

TEST(ShellSyntaxNote, SaysWhatReallyHappensToBarsAndComments) {
  const std::string widget =
      ". A shell runs it from the Ctrl-G widget: vesk --init-bash, --init-zsh or --init-fish "
      "(README, \"Shell integration\").\n";
  const std::string bars = "|| leaves an empty command between its two bars, so the run fails";
  const struct {
    std::string command;
    std::string note;
  } cases[] = {
      {"make || echo failed", "vesk runs no shell: " + bars + widget},
      {"make || echo $x", "vesk runs no shell: $x reaches the program as plain text; " + bars + widget},
      {"ls # all of them", "vesk runs no shell: # reaches the program as plain text (a shell takes # "
                           "for the start of a comment)" + widget},
      {"ls a#b '#' \\#", ""},  // inside a word, quoted or escaped: no comment
  };
  for (const auto& c : cases) EXPECT_EQ(app::ShellSyntaxNote(c.command, false), c.note) << c.command;
}

TEST_F(ConfirmTest, BarsWithNothingBetweenThemFailTheRun) {
  // The note's word on "||" is what the run does.
  const MainRun r = runAsMain("touch mark || touch mark2", "\n");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "empty command\n");
  EXPECT_FALSE(fs::exists(dir_ / "mark"));
}

TEST_F(ConfirmTest, TheCommandRunsUnchangedThoughShownSafely) {
  const MainRun r = runAsMain("printf a\x1b[0mb", "\n");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "? printf a" + kFFFD + "[0mb [Y/n] a\x1b[0mb");
}

// A console whose keys come from a descriptor and whose screen is a
// recording.
struct AnswerConsole {
  explicit AnswerConsole(int fd) : in(fd), console(in, screen) {}
  term::FdReader in;
  testing_term::RecordingWriter screen;
  term::Console console;
};

// Reads the answer from a pipe whose writer thread sends the given pieces
// one by one, each once the reader has taken all before it and waits for
// more, after the bytes a reader before left: every piece comes in a read
// of its own, and a reader that stops short of the line end is seen (the
// writer stops once it has returned). `rest` gets what is left for the next
// reader.
std::optional<std::string> answerFrom(const std::vector<std::string>& pieces, bool nonBlocking,
                                      std::string_view typedAhead = "",
                                      std::string* rest = nullptr) {
  auto p = process::MakePipe();
  EXPECT_TRUE(p);
  if (nonBlocking) fcntl(p->read.get(), F_SETFL, O_NONBLOCK);
  AnswerConsole at(p->read.get());
  at.console.Unread(typedAhead);
  const pid_t reader = gettid();
  std::atomic<bool> returned = false;
  std::thread writer([&] {
    for (const std::string& piece : pieces) {
      const bool waiting = testing_support::WaitFor([&] {
        int unread = 0;
        ioctl(p->read.get(), FIONREAD, &unread);
        return returned || (unread == 0 && testing_support::ThreadState(reader) == 'S');
      });
      EXPECT_TRUE(waiting) << "the reader never waited for " << piece;
      if (returned || !waiting) return;
      EXPECT_EQ(write(p->write.get(), piece.data(), piece.size()), static_cast<ssize_t>(piece.size()));
    }
  });
  auto answer = app::ReadAnswer(at.console);
  returned = true;
  writer.join();
  if (rest != nullptr) *rest = at.console.TakeUnread();
  return answer;
}

TEST(ReadAnswer, ReadsUpToTheLineFeedAcrossReads) {
  for (bool nonBlocking : {false, true}) {
    std::string rest;
    EXPECT_EQ(answerFrom({"Y", "es", "!\r\nnext"}, nonBlocking, "", &rest), "Yes!") << nonBlocking;
    EXPECT_EQ(rest, "next");
  }
}

TEST(ReadAnswer, TypedAheadBytesComeFirstAndNeedNoRead) {
  auto p = process::MakePipe();
  ASSERT_TRUE(p);
  // A different answer waits in the pipe: a read would take it from there.
  ASSERT_EQ(write(p->write.get(), "n\n", 2), 2);
  AnswerConsole at(p->read.get());
  at.console.Unread("y!\nafter");
  EXPECT_EQ(app::ReadAnswer(at.console), "y!");
  EXPECT_EQ(at.console.TakeUnread(), "after");
  fcntl(p->read.get(), F_SETFL, O_NONBLOCK);
  char left[8];
  EXPECT_EQ(read(p->read.get(), left, sizeof left), 2);  // nothing was read

  // Typed-ahead bytes without the line end are the start of the line.
  EXPECT_EQ(answerFrom({"es\n"}, false, "Y"), "Yes");
}

TEST(ReadAnswer, ARawEnterTypedAheadEndsTheLineAndIsEchoed) {
  const struct {
    std::string handedOver;
    std::string fromInput;
    std::string answer;
    std::string rest;
    std::string echoed;
  } cases[] = {
      {"y\rmore", "", "y", "more", "y\n"},
      {"n\r\nmore", "", "n", "more", "n\n"},
      {"\r", "", "", "", "\n"},
      {"Y", "es\n", "Yes", "", "Y"},
      {"\x1b!", "\n", "\x1b!", "", kFFFD + "!"},
      {"", "a\rb\n", "a", "b\n", ""},  // queued raw bytes end in a carriage return too
  };
  for (const auto& c : cases) {
    auto in = process::MakePipe();
    auto echo = process::MakePipe();
    ASSERT_TRUE(in && echo);
    ASSERT_EQ(write(in->write.get(), c.fromInput.data(), c.fromInput.size()),
              static_cast<ssize_t>(c.fromInput.size()));
    in->write.reset();
    AnswerConsole at(in->read.get());
    at.console.Unread(c.handedOver);
    term::FdWriter echoTo(echo->write.get());
    EXPECT_EQ(app::ReadAnswer(at.console, &echoTo), c.answer) << c.handedOver;
    EXPECT_EQ(at.console.TakeUnread(), c.rest) << c.handedOver;
    echo->write.reset();
    char buf[64];
    const ssize_t n = read(echo->read.get(), buf, sizeof buf);
    EXPECT_EQ(std::string(buf, n > 0 ? static_cast<std::size_t>(n) : 0), c.echoed) << c.handedOver;
  }
}

TEST(ReadAnswer, ReadErrorIsNoAnswer) {
  base::UniqueFd dir(open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  AnswerConsole at(dir.get());
  EXPECT_EQ(app::ReadAnswer(at.console), std::nullopt);  // EISDIR
}

}  // namespace
