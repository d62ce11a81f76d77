#include "process/run.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <poll.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/signals.h"
#include "process/child.h"
#include "../support/wait.h"

namespace fs = std::filesystem;

namespace {

using Words = std::vector<std::string>;

// No child of this process is left, running or as a zombie.
bool noChildLeft() {
  int status = 0;
  // With WNOHANG, waitpid gives 0 while a child still runs and a process number for a zombie,
  // which it also reaps. Only -1 with ECHILD means there is none.
  return waitpid(-1, &status, WNOHANG) == -1 && errno == ECHILD;
}

// Success becomes the empty text, so the tables below can write "" for a clean ending.
std::string message(const base::Status& s) { return s ? "" : s.error().Message(); }

// A file in memory that children write to; what they wrote, read back.
class Sink {
 public:
  // Appending, so that programs writing at once never write over each other.
  Sink() : fd_(memfd_create("vesk-run", MFD_CLOEXEC)) { fcntl(fd_.get(), F_SETFL, O_APPEND); }
  int fd() const { return fd_.get(); }
  std::string Read() const {
    std::string got;
    char buf[65536];
    off_t at = 0;
    // pread takes its own offset and leaves the file's position alone, so Read can be called again
    // and starts from the first byte each time. End of file and an error both end the loop.
    for (ssize_t n; (n = pread(fd_.get(), buf, sizeof buf, at)) > 0; at += n) {
      got.append(buf, static_cast<std::size_t>(n));
    }
    return got;
  }

 private:
  base::UniqueFd fd_;
};

struct Collected {
  process::Ending ending;
  std::string out;
};

// One program with its standard output and error into one file, in the
// order they come, and the null device as its input.
Collected run(const Words& words) {
  // One Sink serves both descriptors, so "echo 1; echo 2 >&2" is read back as 1 then 2; with two
  // files the order between them would be lost.
  Sink out;
  process::Endings e = process::RunPipeline({words}, {-1, out.fd(), out.fd()});
  return {std::move(e.stages.at(0)), out.Read()};
}

struct PipelineRun {
  std::vector<process::Ending> endings;
  std::string out;
  std::string err;
};

// Unlike run(), this keeps output and errors apart: out holds what reached the pipeline's standard
// output, err the complaints of its stages.
PipelineRun pipeline(const std::vector<Words>& stages) {
  Sink out;
  Sink err;
  process::Endings e = process::RunPipeline(stages, {-1, out.fd(), err.fd()});
  return {std::move(e.stages), out.Read(), err.Read()};
}

class TempDir {
 public:
  TempDir() {
    // mkdtemp writes the final name over the X's, so this has to be a writable array and not a
    // pointer to a literal.
    char tmpl[] = "/tmp/vesk-run-XXXXXX";
    path_ = mkdtemp(tmpl);
  }
  ~TempDir() { fs::remove_all(path_); }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

TEST(Run, OutputAndErrorsGoWhereTheyAreGivenInArrivalOrder) {
  const struct {
    Words words;
    // A std::string with an explicit length where needed: the printf row expects 4 bytes with a
    // NUL as the second, and a plain literal would end after "a".
    std::string out;
  } cases[] = {
      {{"echo", "a", "b"}, "a b\n"},
      {{"sh", "-c", "echo 1; echo 2 >&2; echo 3; echo 4 >&2"}, "1\n2\n3\n4\n"},
      {{"printf", "a\\000b\\n"}, std::string("a\0b\n", 4)},
      {{"cat"}, ""},                                    // standard input is empty
      {{"readlink", "/proc/self/fd/0"}, "/dev/null\n"},  // ... the null device
      {{"ls", "/proc/self/fd"}, "0\n1\n2\n3\n"},         // nothing else inherited (3 is ls's own)
  };
  for (const auto& c : cases) {
    auto r = run(c.words);
    EXPECT_TRUE(r.ending.result) << c.words[0] << ": " << message(r.ending.result);
    EXPECT_EQ(r.out, c.out) << c.words[0];
  }
  EXPECT_TRUE(noChildLeft());
}

TEST(Run, Failures) {
  TempDir tmp;
  const fs::path dir = tmp.path() / "adir";
  fs::create_directory(dir);
  const fs::path plain = tmp.path() / "plain";
  // The temporary stream is closed at the end of this statement, so the text is on disk before any
  // program is run. The file is created without an execute bit, which is what the "permission
  // denied" row relies on.
  std::ofstream(plain) << "echo hi\n";
  const struct {
    Words words;
    std::string text;
    // 0 when the program exited by itself or never started. The rows with a signal use $$, the
    // shell's own number, so the process that dies is the direct child and not a grandchild.
    int signal;
  } cases[] = {
      {{"nosuchprogram-vesk"}, "exec: \"nosuchprogram-vesk\": executable file not found in $PATH", 0},
      {{dir.string()}, "exec: \"" + dir.string() + "\": is a directory", 0},
      {{plain.string()}, "exec: \"" + plain.string() + "\": permission denied", 0},
      {{(tmp.path() / "missing").string()},
       "exec: \"" + (tmp.path() / "missing").string() + "\": no such file or directory", 0},
      {{"sh", "-c", "exit 3"}, "exit status 3", 0},
      {{"ls", (tmp.path() / "missing").string()}, "exit status 2", 0},
      {{"sh", "-c", "kill -TERM $$"}, "signal: terminated", SIGTERM},
      {{"sh", "-c", "kill -KILL $$"}, "signal: killed", SIGKILL},
      {{"sh", "-c", "ulimit -c unlimited; cd " + tmp.path().string() + " && kill -SEGV $$"},
       "signal: segmentation fault (core dumped)", SIGSEGV},
      {{}, "empty command", 0},
  };
  for (const auto& c : cases) {
    auto r = run(c.words);
    EXPECT_EQ(message(r.ending.result), c.text);
    EXPECT_EQ(r.ending.signal, c.signal) << c.text;
  }
  // ls's own complaint goes to the standard error given.
  auto r = run({"ls", (tmp.path() / "missing").string()});
  EXPECT_NE(r.out.find("ls: cannot access"), std::string::npos) << r.out;
  EXPECT_TRUE(noChildLeft());
}

// The signal bits of a field of /proc/<pid>/status ("SigIgn", "SigBlk").
unsigned long long signalMask(const std::string& status, const std::string& field) {
  std::istringstream in(status);
  std::string line;
  while (std::getline(in, line)) {
    // The colon is part of the prefix, so a longer field name cannot match. The tab after it is
    // skipped by stoull, which reads the rest as hexadecimal.
    if (line.rfind(field + ":", 0) == 0) return std::stoull(line.substr(field.size() + 1), nullptr, 16);
  }
  ADD_FAILURE() << field << " not in " << status;
  return 0;
}

// Signal n is bit n - 1, as signals count from 1: SIGHUP (1) is 0x1 and SIGPIPE (13) is 0x1000.
bool has(unsigned long long mask, int sig) { return mask & (1ull << (sig - 1)); }

TEST(Run, ChildSignalsAndProcessGroup) {
  // As vesk may be: SIGHUP ignored from outside (nohup), SIGPIPE ignored
  // and SIGWINCH blocked by itself.
  struct sigaction ign {};
  ign.sa_handler = SIG_IGN;
  struct sigaction oldHup {}, oldPipe {}, oldInt {};
  sigaction(SIGHUP, &ign, &oldHup);
  sigaction(SIGPIPE, &ign, &oldPipe);
  sigset_t block, oldMask;
  sigemptyset(&block);
  sigaddset(&block, SIGWINCH);
  pthread_sigmask(SIG_BLOCK, &block, &oldMask);

  auto r = run({"cat", "/proc/self/status"});
  ASSERT_TRUE(r.ending.result);
  // An ignored signal stays ignored across exec, while a caught one goes back to its default. A
  // bit set here therefore means the signal was already ignored when cat was started.
  const auto ignored = signalMask(r.out, "SigIgn");
  EXPECT_TRUE(has(ignored, SIGHUP));
  EXPECT_FALSE(has(ignored, SIGINT));
  EXPECT_FALSE(has(ignored, SIGQUIT));
  EXPECT_FALSE(has(ignored, SIGPIPE));
  // The mask survives exec as well, so SIGWINCH, blocked above, would show up here unless it was
  // cleared for the child.
  EXPECT_EQ(signalMask(r.out, "SigBlk"), 0u);

  // A SIGINT ignored from outside stays ignored in the child; vesk's own
  // dispositions are back after the run.
  sigaction(SIGINT, &ign, &oldInt);
  r = run({"cat", "/proc/self/status"});
  ASSERT_TRUE(r.ending.result);
  EXPECT_TRUE(has(signalMask(r.out, "SigIgn"), SIGINT));
  EXPECT_FALSE(has(signalMask(r.out, "SigIgn"), SIGQUIT));
  sigaction(SIGINT, &oldInt, nullptr);
  struct sigaction now {};
  // With no new action given, sigaction only reports the current one.
  sigaction(SIGQUIT, nullptr, &now);
  EXPECT_EQ(now.sa_handler, SIG_DFL);

  // Sets the whole former mask instead of unblocking SIGWINCH, which may have been blocked before
  // the test.
  pthread_sigmask(SIG_SETMASK, &oldMask, nullptr);
  sigaction(SIGPIPE, &oldPipe, nullptr);
  sigaction(SIGHUP, &oldHup, nullptr);

  // Field 5 of /proc/self/stat is the process group.
  r = run({"cut", "-d", " ", "-f", "5", "/proc/self/stat"});
  ASSERT_TRUE(r.ending.result);
  // The child must share the caller's group. Splitting the stat line at spaces works because the
  // command name before this field, "(cut)", has none.
  EXPECT_EQ(r.out, std::to_string(getpgrp()) + "\n");
}

TEST(Child, DestructionKillsAndReapsAChildStillHeld) {
  sigset_t none;
  sigemptyset(&none);
  auto p = process::MakePipe();
  ASSERT_TRUE(p);
  pid_t pid = -1;
  {
    auto child = process::Spawn("/bin/sleep", {"sleep", "100"}, {-1, p->write.get(), p->write.get()}, none);
    ASSERT_TRUE(child) << child.error().Message();
    pid = child->Pid();
    EXPECT_EQ(kill(pid, 0), 0);
  }
  EXPECT_NE(kill(pid, 0), 0);
  EXPECT_TRUE(noChildLeft());
}

TEST(RunPipeline, EndingsInPipelineOrder) {
  TempDir tmp;
  const std::string missing = (tmp.path() / "missing").string();
  const struct {
    std::vector<Words> stages;
    // One text per stage, so a failure is expected at its own place and not only for the last
    // stage. The rows with "yes" need the reader's end of the pipe closed everywhere once the next
    // stage has ended or failed to start, or "yes" would block forever. The 10000000 bytes exceed
    // what a pipe holds, so those stages have to run at the same time.
    std::vector<std::string> endings;
    std::string out;
  } cases[] = {
      {{{"printf", "a\\nb\\n"}, {"wc", "-l"}}, {"", ""}, "2\n"},
      {{{"false"}, {"cat"}}, {"exit status 1", ""}, ""},
      {{{"ls", missing}, {"nosuchprogram-vesk"}},
       {"exit status 2", "exec: \"nosuchprogram-vesk\": executable file not found in $PATH"}, ""},
      {{{"nosuchprogram-vesk"}, {"cat"}},
       {"exec: \"nosuchprogram-vesk\": executable file not found in $PATH", ""}, ""},
      {{{"true"}, {"ls", missing}, {"cat"}}, {"", "exit status 2", ""}, ""},
      {{{"yes"}, {}}, {"signal: broken pipe", "empty command"}, ""},
      {{{"yes"}, {"head", "-1"}}, {"signal: broken pipe", ""}, "y\n"},
      {{{"head", "-c", "10000000", "/dev/zero"}, {"cat"}, {"wc", "-c"}}, {"", "", ""}, "10000000\n"},
  };
  for (const auto& c : cases) {
    auto r = pipeline(c.stages);
    // Fatal on a mismatch, since the loop below indexes both vectors with the same i.
    ASSERT_EQ(r.endings.size(), c.endings.size());
    for (std::size_t i = 0; i < c.endings.size(); ++i) {
      EXPECT_EQ(message(r.endings[i].result), c.endings[i]) << c.stages[0][0] << " stage " << i;
    }
    EXPECT_EQ(r.out, c.out) << c.stages[0][0];
  }
  EXPECT_TRUE(noChildLeft());
}

TEST(RunPipeline, ErrorsOfAllStagesGoToTheStandardErrorGiven) {
  TempDir tmp;
  auto r = pipeline({{"ls", (tmp.path() / "one").string()},
                     {"ls", (tmp.path() / "two").string()},
                     {"cat"}});
  EXPECT_NE(r.err.find("one"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("two"), std::string::npos) << r.err;
  EXPECT_EQ(r.out, "");
}

TEST(RunPipeline, TwoStagesWritingErrorsAtOnceLoseNothing) {
  const int lines = 3000;
  const std::string a(200, 'A');
  const std::string b(200, 'B');
  auto loop = [&](const std::string& text) {
    return "i=0; while [ $i -lt " + std::to_string(lines) + " ]; do echo " + text +
           " >&2; i=$((i+1)); done";
  };
  // The first stage writes nothing to the pipe, so the closing cat just waits for it to end. Both
  // loops write to the same error file meanwhile.
  auto r = pipeline({{"sh", "-c", loop(a)}, {"sh", "-c", loop(b) + "; cat >/dev/null"}});
  for (const auto& e : r.endings) EXPECT_TRUE(e.result) << message(e.result);
  // Each line is 200 letters and a newline, so 2 * 3000 * 201 = 1206000 bytes. The size shows that
  // nothing was lost; the loop below shows that no line was torn by the other stage.
  ASSERT_EQ(r.err.size(), 2u * lines * 201);
  std::istringstream in(r.err);
  std::string line;
  int as = 0, bs = 0;
  while (std::getline(in, line)) {
    if (line == a) {
      ++as;
    } else if (line == b) {
      ++bs;
    } else {
      ADD_FAILURE() << "garbled line: " << line.substr(0, 40);
      break;
    }
  }
  EXPECT_EQ(as, lines);
  EXPECT_EQ(bs, lines);
}

// Kills the processes whose numbers are the first word of each line of
// text (children the programs left running) and says how many there were.
int killLeftBehind(const std::string& text) {
  std::istringstream in(text);
  int count = 0;
  for (std::string line; std::getline(in, line);) {
    const pid_t pid = static_cast<pid_t>(std::atoi(line.c_str()));
    // atoi gives 0 for a line that is no number, such as the long row of x's, and kill(0, ...)
    // would hit the test's whole process group.
    if (pid > 0 && kill(pid, SIGKILL) == 0) ++count;
  }
  return count;
}

TEST(Run, AProgramThatLeavesAChildHoldingItsOutputEndsTheRun) {
  // The shell starts a sleeper that keeps standard output and error open,
  // prints its number and, after much output, ends.
  const auto start = std::chrono::steady_clock::now();
  auto r = run({"sh", "-c", "sleep 30 & echo $!; head -c 300000 /dev/zero | tr '\\0' x; echo"});
  // The sleeper lasts 30 seconds, so a run that waited for its output to be closed by everyone
  // would overshoot this limit.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(15));
  EXPECT_TRUE(r.ending.result) << message(r.ending.result);
  EXPECT_EQ(killLeftBehind(r.out), 1) << r.out.substr(0, 40);
  const std::size_t line = r.out.find('\n');
  EXPECT_EQ(r.out.substr(line + 1), std::string(300000, 'x') + "\n");

  const auto again = std::chrono::steady_clock::now();
  // The first sleeper gives up standard output, or it would hold the pipe open and cat would not
  // see the end of its input for 30 seconds. It still holds the error file, and the last stage's
  // sleeper holds both.
  auto p = pipeline({{"sh", "-c", "sleep 30 >/dev/null & echo $! >&2"}, {"cat"},
                     {"sh", "-c", "sleep 30 & echo $!"}});
  EXPECT_LT(std::chrono::steady_clock::now() - again, std::chrono::seconds(15));
  for (const auto& e : p.endings) EXPECT_TRUE(e.result) << message(e.result);
  EXPECT_EQ(killLeftBehind(p.err), 1) << p.err;
  EXPECT_EQ(killLeftBehind(p.out), 1) << p.out;
}

// While SIGCHLD is ignored, the kernel discards the status of ended children and waitpid fails
// with ECHILD, so a run that left it so could not tell how its programs ended.
TEST(Run, ASigchldIgnoredFromOutsideLeavesTheChildrenToWaitFor) {
  struct sigaction ign {}, old {};
  ign.sa_handler = SIG_IGN;
  sigaction(SIGCHLD, &ign, &old);
  auto r = run({"echo", "hi"});
  auto p = pipeline({{"echo", "hi"}, {"cat"}});
  struct sigaction now {};
  // Read before the next line restores the test's own action, which would hide what the run left
  // behind.
  sigaction(SIGCHLD, nullptr, &now);
  sigaction(SIGCHLD, &old, nullptr);
  EXPECT_TRUE(r.ending.result) << message(r.ending.result);
  EXPECT_EQ(r.out, "hi\n");
  for (const auto& e : p.endings) EXPECT_TRUE(e.result) << message(e.result);
  EXPECT_EQ(p.out, "hi\n");
  EXPECT_EQ(now.sa_handler, SIG_IGN);  // put back after the run
}

}  // namespace

namespace {

// Reads lines from fd until there are `count`, waiting at most ten seconds
// (times VESK_TEST_TIMEOUT_SCALE) for each read.
std::vector<std::string> readLines(int fd, std::size_t count) {
  const char* scale = std::getenv("VESK_TEST_TIMEOUT_SCALE");
  // Unset gives 10000 ms and "2.5" gives 25000.
  const int timeoutMs = static_cast<int>(10000 * (scale ? std::atof(scale) : 1.0));
  std::string got;
  while (static_cast<std::size_t>(std::count(got.begin(), got.end(), '\n')) < count) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, timeoutMs) <= 0) break;
    char buf[256];
    const ssize_t n = read(fd, buf, sizeof buf);
    if (n <= 0) break;
    got.append(buf, static_cast<std::size_t>(n));
  }
  // May hold fewer lines than asked for after a timeout or end of input, or more if one read
  // brought them, so callers check the size. An unfinished last line counts as a line here.
  std::vector<std::string> lines;
  std::istringstream in(got);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

TEST(RunPipeline, TerminationSignalsArePassedOnToThePrograms) {
  for (int sig : {SIGTERM, SIGHUP}) {
    SCOPED_TRACE(sig);
    auto p = process::MakePipe();
    ASSERT_TRUE(p);
    // Each stage says its number on the standard error, then sleeps.
    const Words stage = {"sh", "-c", "echo $$ >&2; exec sleep 1000"};
    const pid_t runner = fork();
    if (runner == 0) {
      p->read.reset();
      const process::Endings e = process::RunPipeline({stage, stage}, {-1, p->write.get(), p->write.get()});
      const bool ended = e.stages.size() == 2 && e.stages[0].signal == sig && e.stages[1].signal == sig;
      // _exit keeps the forked copy from going on with the remaining tests or flushing output
      // buffers inherited from the parent. The verdict travels as the exit status.
      _exit(e.passedOn == sig && ended ? 0 : 1);
    }
    // While the parent held a write end, it would never see end of input, even with the runner and
    // its programs dead.
    p->write.reset();
    // Both numbers must have arrived before the signal is sent, so that both programs exist to
    // receive it. As exec keeps the process number, they are those of the sleeps.
    const std::vector<std::string> pids = readLines(p->read.get(), 2);
    ASSERT_EQ(pids.size(), 2u);
    ASSERT_EQ(kill(runner, sig), 0);
    int status = 0;
    ASSERT_EQ(waitpid(runner, &status, 0), runner);
    // WIFEXITED also rules out that the runner itself died of the signal.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    // Both were reaped by the run: neither is left running.
    for (const std::string& pid : pids) {
      EXPECT_EQ(kill(static_cast<pid_t>(std::stoi(pid)), 0), -1) << pid;
      EXPECT_EQ(errno, ESRCH) << pid;
    }
  }
}

TEST(RunPipeline, ATerminationSignalIgnoredOnEntryStaysIgnored) {
  auto p = process::MakePipe();
  ASSERT_TRUE(p);
  const pid_t runner = fork();
  if (runner == 0) {
    // Set after the fork, so only the runner ignores SIGHUP, and before the run, which is to find
    // it that way.
    signal(SIGHUP, SIG_IGN);
    p->read.reset();
    // The program sleeps until the test ends it by its number.
    const process::Endings e = process::RunPipeline(
        {{"sh", "-c", "echo $$ >&2; exec sleep 1000"}}, {-1, p->write.get(), p->write.get()});
    _exit(e.passedOn == 0 && e.stages.at(0).signal == SIGKILL ? 0 : 1);
  }
  p->write.reset();
  const std::vector<std::string> pids = readLines(p->read.get(), 1);
  ASSERT_EQ(pids.size(), 1u);
  ASSERT_EQ(kill(runner, SIGHUP), 0);
  // The program still runs, and nothing was passed on to it.
  EXPECT_EQ(kill(static_cast<pid_t>(std::stoi(pids[0])), 0), 0);
  // SIGKILL differs from the signal sent to the runner, so the ending the runner checks tells
  // which of the two stopped the program.
  ASSERT_EQ(kill(static_cast<pid_t>(std::stoi(pids[0])), SIGKILL), 0);
  int status = 0;
  ASSERT_EQ(waitpid(runner, &status, 0), runner);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

// The hook runs once every stage has started and before any is waited for:
// here the program waits for what the hook writes, and would time out if
// the hook came after the wait. It runs when a stage could not start too.
TEST(RunPipeline, TheStartedHookRunsWhileTheProgramsRun) {
  // With no program to read it, the hook's write fails instead.
  const base::IgnoredSignals noPipe({SIGPIPE});
  for (const bool startable : {true, false}) {
    auto in = process::MakePipe();
    auto out = process::MakePipe();
    ASSERT_TRUE(in && out);
    int told = 0;
    const Words stage = startable ? Words{"timeout", "5", "head", "-c", "3"}
                                  : Words{"nosuchprogram-vesk"};
    const process::Endings e = process::RunPipeline(
        {stage}, {in->read.get(), out->write.get(), out->write.get()}, [&] {
          ++told;
          in->read.reset();
          (void)write(in->write.get(), "go\n", 3);
          in->write.reset();
        });
    EXPECT_EQ(told, 1) << startable;
    out->write.reset();
    EXPECT_EQ(message(e.stages.at(0).result),
              startable ? "" : "exec: \"nosuchprogram-vesk\": executable file not found in $PATH");
    if (startable) {
      EXPECT_EQ(readLines(out->read.get(), 1), std::vector<std::string>{"go"});
    }
  }
  EXPECT_TRUE(noChildLeft());
}

// The work runs in a process of its own, in a session of its own, its
// standard streams on the null device, and the caller goes on at once.
TEST(RunAside, TheWorkRunsApartFromTheCaller) {
  TempDir tmp;
  const fs::path done = tmp.path() / "done";
  auto gate = process::MakePipe();
  ASSERT_TRUE(gate);
  struct stat null {};
  ASSERT_EQ(stat("/dev/null", &null), 0);
  ASSERT_TRUE(process::RunAside([&] {
    // Held until the caller has gone on.
    char c = 0;
    gate->write.reset();
    (void)read(gate->read.get(), &c, 1);
    struct stat s[3] {};
    bool streams = true;
    for (int fd = 0; fd < 3; ++fd) streams = streams && fstat(fd, &s[fd]) == 0 && s[fd].st_rdev == null.st_rdev;
    const fs::path temp = tmp.path() / "temp";
    std::ofstream(temp) << (getsid(0) == getpid()) << streams;
    fs::rename(temp, done);
  }));
  EXPECT_FALSE(fs::exists(done));
  gate->write.reset();
  ASSERT_TRUE(testing_support::WaitFor([&] { return fs::exists(done); }));
  std::ifstream in(done);
  std::string got;
  in >> got;
  EXPECT_EQ(got, "11");
  // Nobody else reaps it here.
  siginfo_t info{};
  EXPECT_EQ(waitid(P_ALL, 0, &info, WEXITED), 0);
  EXPECT_TRUE(noChildLeft());
}

}  // namespace
