/*
 * Checks how a command word becomes a program path and how lookup and start failures are worded.
 * The lookup tests work in a fresh temporary folder and point PATH into it, so results do not
 * depend on the programs installed. PATH and the current directory belong to the whole process, so
 * they are put back afterwards.
 */
#include "process/lookup.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include <gtest/gtest.h>

namespace fs = std::filesystem;

namespace {

// A temporary directory tree and PATH set for one test, both undone after.
class LookPathTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the chosen name over the X's, so this must be a writable array and not a
    // string literal.
    char tmpl[] = "/tmp/vesk-lookup-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    root_ = tmpl;
    if (const char* p = std::getenv("PATH")) oldPath_ = p;
  }
  void TearDown() override {
    // An empty optional means PATH was not set at all, which differs from an empty PATH, so it is
    // unset again.
    if (oldPath_) {
      setenv("PATH", oldPath_->c_str(), 1);
    } else {
      unsetenv("PATH");
    }
    fs::remove_all(root_);
  }
  std::string file(const std::string& rel, fs::perms perms) {
    const fs::path p = root_ / rel;
    fs::create_directories(p.parent_path());
    std::ofstream(p) << "#!/bin/sh\n";
    fs::permissions(p, perms);
    return p.string();
  }
  std::string dir(const std::string& rel) {
    fs::create_directories(root_ / rel);
    return (root_ / rel).string();
  }

  fs::path root_;
  std::optional<std::string> oldPath_;
};

TEST_F(LookPathTest, FirstExecutableFileAlongPath) {
  const auto exec = fs::perms::owner_all;
  const auto plain = fs::perms::owner_read | fs::perms::owner_write;
  file("a/prog", plain);  // not executable: skipped
  dir("b/prog");          // a directory: skipped
  const std::string want = file("c/prog", exec);
  file("d/prog", exec);
  const std::string path = dir("a") + ":" + dir("b") + ":" + dir("c") + ":" + dir("d");
  setenv("PATH", path.c_str(), 1);
  auto got = process::LookPath("prog");
  ASSERT_TRUE(got) << got.error().Message();
  EXPECT_EQ(*got, want);
}

TEST_F(LookPathTest, NotFoundText) {
  setenv("PATH", dir("empty").c_str(), 1);
  const struct {
    const char* word;
    const char* text;
  } cases[] = {
      {"nosuchprogram", "exec: \"nosuchprogram\": executable file not found in $PATH"},
      {"a\"b", "exec: \"a\\\"b\": executable file not found in $PATH"},
      {"x\x1b", "exec: \"x\\x1b\": executable file not found in $PATH"},
  };
  for (const auto& c : cases) {
    auto got = process::LookPath(c.word);
    ASSERT_FALSE(got) << c.word;
    EXPECT_EQ(got.error().Message(), c.text);
  }
}

TEST_F(LookPathTest, EmptyEntryIsTheCurrentDirectory) {
  const std::string here = dir("here");
  file("here/prog", fs::perms::owner_all);
  // The trailing colon makes an empty second entry, reached after a folder without the program.
  setenv("PATH", (dir("empty") + ":").c_str(), 1);
  const fs::path old = fs::current_path();
  fs::current_path(here);
  auto got = process::LookPath("prog");
  // Restored before the assertion, which returns from the test on failure, and before TearDown
  // removes the folder.
  fs::current_path(old);
  ASSERT_TRUE(got);
  EXPECT_EQ(*got, "./prog");
}

TEST_F(LookPathTest, WordWithSlashIsTakenAsItStands) {
  setenv("PATH", dir("empty").c_str(), 1);
  for (const char* word : {"./missing", "/no/such/file", "a/b"}) {
    // Success here does not mean the file exists: a missing one shows only when the program is
    // started.
    auto got = process::LookPath(word);
    ASSERT_TRUE(got) << word;
    EXPECT_EQ(*got, word);
  }
}

TEST(StartError, NamesThePathAndTheReason) {
  EXPECT_EQ(process::StartError("./missing", ENOENT).Message(),
            "exec: \"./missing\": no such file or directory");
  // EACCES gives two texts, "is a directory" here and "permission denied" below, so the path
  // matters as well as the error code.
  EXPECT_EQ(process::StartError("/tmp", EACCES).Message(), "exec: \"/tmp\": is a directory");
  EXPECT_EQ(process::StartError("/etc/hostname-not-there", EACCES).Message(),
            "exec: \"/etc/hostname-not-there\": permission denied");
}

}  // namespace
