/*
 * Runs real programs through app::RunCommand and compares the failure message and what reached
 * standard output and standard error. Each test gets a temporary directory, which is also its
 * working directory, with two files in it serving as the output streams. The files stay open for
 * the whole test and are read back by name after a run, so loops over several cases must empty
 * them in between.
 */
#include "app/command.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "process/child.h"
#include "../support/scratch.h"

namespace fs = std::filesystem;

namespace {

using testing_support::ReadBytes;

using Words = std::vector<std::string>;

// The parts as one command line, joined by "|" as a page writes a pipeline.
std::string piped(const Words& parts) {
  std::string line;
  for (std::size_t i = 0; i < parts.size(); ++i) line += (i > 0 ? "|" : "") + parts[i];
  return line;
}

// Streams into files of a temporary directory, read back after the run.
class CommandTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/vesk-command-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    out_.reset(open((dir_ / "stdout").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600));
    err_.reset(open((dir_ / "stderr").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600));
    // Saved before the change of directory, since TearDown has to return there.
    old_ = fs::current_path();
    fs::current_path(dir_ / ".");
  }
  void TearDown() override {
    // Leaves the directory before deleting it; otherwise the process would be left in a removed
    // directory and the next SetUp could not read its current path.
    fs::current_path(old_);
    fs::remove_all(dir_);
  }
  app::Streams streams() const { return {-1, out_.get(), err_.get()}; }
  std::string read(const char* name) const { return ReadBytes(dir_ / name); }
  // Success maps to "", which is why an empty failure in the tables means that the run succeeded.
  static std::string message(const base::Status& s) { return s ? "" : s.error().Message(); }

  fs::path dir_;
  fs::path old_;
  base::UniqueFd out_;
  base::UniqueFd err_;
};

TEST_F(CommandTest, SingleCommands) {
  const struct {
    const char* command;
    const char* failure;
    std::string out;  // "*" + text: the output holds text
  } cases[] = {
      {"echo a  b", "", "a b\n"},
      {"echo hi > out.txt", "", "hi > out.txt\n"},
      {"printf 'a\\000b'", "", std::string("a\0b", 3)},
      {"ls missing", "exit status 2", ""},
      {"printf \"[%s]\\n\" \"a b\" 'c d'", "", "[a b]\n[c d]\n"},
      {"nosuchprogram", "exec: \"nosuchprogram\": executable file not found in $PATH", ""},
      {"   ", "empty command", ""},
  };
  for (const auto& c : cases) {
    ASSERT_EQ(ftruncate(out_.get(), 0), 0);
    // Truncating does not move the file offset. Without the rewind, the output after "a b\n" would
    // start at offset 4, behind four NUL bytes.
    ASSERT_EQ(lseek(out_.get(), 0, SEEK_SET), 0);
    EXPECT_EQ(message(app::RunCommand(c.command, false, streams())), c.failure) << c.command;
    const std::string out = read("stdout");
    if (c.out.starts_with("*")) {
      EXPECT_NE(out.find(c.out.substr(1)), std::string::npos) << c.command << ": " << out;
    } else {
      EXPECT_EQ(out, c.out) << c.command;
    }
  }
  EXPECT_FALSE(fs::exists(dir_ / "out.txt"));
  // Only ls wrote to the standard error, as it went.
  EXPECT_NE(read("stderr").find("ls: cannot access 'missing'"), std::string::npos) << read("stderr");
  EXPECT_EQ(read("stderr").find("nosuchprogram"), std::string::npos);
}

TEST_F(CommandTest, Pipelines) {
  const struct {
    Words parts;
    // The earliest failing stage decides: "ls missing" wins over the unknown program after it, and
    // "false" counts though cat succeeds. An endless "yes" cut short by head is no failure.
    const char* failure;
    std::string out;
    std::string err;  // held by the collected standard error
  } cases[] = {
      {{"printf 'a\\nb\\nc\\n' ", " wc -l"}, "", "3\n", ""},
      {{"yes", "head -1"}, "", "y\n", ""},
      {{"head -c 20000000 /dev/zero", "cat", "wc -c"}, "", "20000000\n", ""},
      {{"false", "cat"}, "exit status 1", "", ""},
      {{"ls missing", "nosuchprogram"}, "exit status 2", "", "ls: cannot access 'missing'"},
      {{"echo a", "ls missing", "cat"}, "exit status 2", "", "ls: cannot access 'missing'"},
      {{"echo a", "nosuchprogram", "cat"},
       "exec: \"nosuchprogram\": executable file not found in $PATH", "", ""},
  };
  for (const auto& c : cases) {
    for (int fd : {out_.get(), err_.get()}) {
      ASSERT_EQ(ftruncate(fd, 0), 0);
      ASSERT_EQ(lseek(fd, 0, SEEK_SET), 0);
    }
    EXPECT_EQ(message(app::RunCommand(piped(c.parts), false, streams())), c.failure) << c.parts[0];
    EXPECT_EQ(read("stdout"), c.out) << c.parts[0];
    const std::string err = read("stderr");
    // Errors are shown only for a failed run. The search below cannot prove their absence, because
    // an empty c.err is found in any text.
    if (*c.failure == '\0') {
      EXPECT_EQ(err, "") << c.parts[0];
    }
    EXPECT_NE(err.find(c.err), std::string::npos) << c.parts[0] << ": " << err;
  }
}

TEST_F(CommandTest, AStageWithoutWordsStartsNothing) {
  // The stage without words comes in the middle, last and first. A mark file would show that a
  // neighbouring stage had been started before the empty one was noticed.
  for (const Words& parts : {Words{"touch mark", " ", "cat"}, Words{"touch mark", ""},
                             Words{"", "touch mark"}}) {
    EXPECT_EQ(message(app::RunCommand(piped(parts), false, streams())), "empty command");
  }
  EXPECT_FALSE(fs::exists(dir_ / "mark"));
}

TEST_F(CommandTest, AClosedOutputEndsTheProgramBySigpipe) {
  auto p = process::MakePipe();
  ASSERT_TRUE(p);
  // With the only read end closed, any write to the pipe raises SIGPIPE in the writer.
  p->read.reset();
  struct sigaction before {};
  sigaction(SIGPIPE, nullptr, &before);
  const app::Streams closed{-1, p->write.get(), err_.get()};
  // The program writes to the closed pipe itself; vesk itself is not hit.
  EXPECT_EQ(message(app::RunCommand("/bin/echo hi", false, closed)), "signal: broken pipe");
  // Here echo writes to cat without trouble and cat, the last stage, hits the closed pipe. Its
  // signal is reported, unlike that of a stage whose reader simply finished early.
  EXPECT_EQ(message(app::RunCommand(piped({"/bin/echo hi", "cat"}), false, closed)),
            "signal: broken pipe");
  struct sigaction after {};
  sigaction(SIGPIPE, nullptr, &after);
  // The run must leave this process's own handling of SIGPIPE as it was.
  EXPECT_EQ(after.sa_handler, before.sa_handler);
}

TEST_F(CommandTest, TwoStagesWritingErrorsAtOnce) {
  // Two scripts, each writing many whole lines to standard error; the
  // second fails so that the collected errors are shown.
  const int lines = 2000;
  // Each script writes 2000 lines of 301 bytes, about 600 kB. That is far more than a pipe holds
  // by default, so errors collected through one must be drained while the programs run.
  auto script = [&](const char* name, char ch, int status) {
    const fs::path p = dir_ / name;
    std::ofstream(p) << "#!/bin/sh\ni=0\nwhile [ $i -lt " << lines << " ]; do echo "
                     << std::string(300, ch) << " >&2; i=$((i+1)); done\nexit " << status << "\n";
    fs::permissions(p, fs::perms::owner_all);
    return p.string();
  };
  const std::string a = script("a.sh", 'A', 0);
  const std::string b = script("b.sh", 'B', 3);
  EXPECT_EQ(message(app::RunCommand(piped({a, b}), false, streams())), "exit status 3");
  std::istringstream err(read("stderr"));
  std::string line;
  int as = 0, bs = 0;
  while (std::getline(err, line)) {
    if (line == std::string(300, 'A')) {
      ++as;
    } else if (line == std::string(300, 'B')) {
      ++bs;
    } else {
      // A line that is neither 300 A's nor 300 B's means the two writers' output was mixed within
      // a line. One report is enough, so the loop stops.
      ADD_FAILURE() << "garbled: " << line.substr(0, 50);
      break;
    }
  }
  // Whole lines alone would not reveal lost ones; the counts do, for the successful stage as well
  // as the failing one.
  EXPECT_EQ(as, lines);
  EXPECT_EQ(bs, lines);
}

}  // namespace
