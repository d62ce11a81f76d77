/*
 * Runs path completion against real files, and checks the two text steps, cleaning a path and
 * expanding a word, on plain strings. The fixture builds a small tree and makes it both the
 * working directory and HOME, so relative, "~" and variable forms can all be compared with the
 * same known names. Both settings belong to the whole process, so TearDown puts them back before
 * it deletes the tree.
 */
#include "lineedit/filepath.h"

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace lineedit {
namespace {

namespace fs = std::filesystem;

// Keeps the order, so comparing the result checks sorting as well as content.
std::vector<std::string> names(const std::vector<Suggestion>& s) {
  std::vector<std::string> out;
  for (const Suggestion& x : s) {
    EXPECT_EQ(x.description, "");
    out.push_back(x.text);
  }
  return out;
}

// A temporary directory as the working directory and HOME:
//   .hidden a.md b.txt c/ docs/{readme.txt,Report.md,sub/}
class FilePathTest : public testing::Test {
 protected:
  void SetUp() override {
    // A writable array, because mkdtemp replaces the X's in place; afterwards it holds the real
    // name.
    char tmpl[] = "/tmp/vesk-filepath-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    root_ = tmpl;
    for (const char* f : {".hidden", "a.md", "b.txt", "docs/readme.txt", "docs/Report.md"}) {
      // Must come first: opening an ofstream does not create missing directories.
      fs::create_directories((root_ / f).parent_path());
      std::ofstream(root_ / f) << "x";
    }
    fs::create_directories(root_ / "c");
    fs::create_directories(root_ / "docs/sub");
    oldCwd_ = fs::current_path();
    fs::current_path(root_);
    // Copied into a string, since the setenv below may invalidate the pointer from getenv.
    if (const char* h = getenv("HOME")) oldHome_ = h;
    setenv("HOME", root_.c_str(), 1);
  }
  void TearDown() override {
    // Leaves the tree before it is removed, so the process is not left in a deleted directory.
    fs::current_path(oldCwd_);
    if (oldHome_) {
      setenv("HOME", oldHome_->c_str(), 1);
    } else {
      unsetenv("HOME");
    }
    unsetenv("VESK_TEST_DIR");
    fs::remove_all(root_);
  }

  std::vector<std::string> complete(const std::string& text, bool ignoreCase = true,
                                    const EntryFilter& filter = {}) {
    return names(CompletePath(text, text.size(), ignoreCase, filter));
  }

  fs::path root_;
  fs::path oldCwd_;
  // Empty when HOME was not set at all, which TearDown must tell apart from HOME set to "".
  std::optional<std::string> oldHome_;
};

// Names come in byte order, so "Report.md" stands before "readme.txt" even when case is ignored in
// matching. Dot files are listed without being asked for. For "docs/../docs/./re" the directory
// part cleans to "docs" and "re" is the prefix.
TEST_F(FilePathTest, ListsTheDirectoryTheWordNames) {
  setenv("VESK_TEST_DIR", "docs", 1);
  const std::vector<std::string> all = {".hidden", "a.md", "b.txt", "c", "docs"};
  const std::vector<std::string> docs = {"Report.md", "readme.txt", "sub"};
  const struct {
    std::string text;
    std::vector<std::string> want;
  } cases[] = {
      {"", all},
      {"./", all},
      {"cp ", all},                   // the word starts after the last blank
      {"x  docs/", docs},
      {"docs/re", {"Report.md", "readme.txt"}},  // prefix without regard to case
      {"docs/RE", {"Report.md", "readme.txt"}},
      {"docs/rea", {"readme.txt"}},
      {"b", {"b.txt"}},
      {".", {".hidden"}},
      {"~/", all},
      {"~/docs/s", {"sub"}},
      {"$HOME/", all},
      {"${HOME}/docs/", docs},
      {"$VESK_TEST_DIR/", docs},
      {"docs/../docs/./re", {"Report.md", "readme.txt"}},  // cleaned lexically
      {"docs//sub/..//", docs},
      {"nope/", {}},          // a missing directory
      {"nope/x", {}},
      {"b.txt/", {}},         // not a directory
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(complete(c.text), c.want);
  }
}

// The filter sees directories too: "c" and "docs" do not end in ".txt" and are dropped.
TEST_F(FilePathTest, ExactCaseAndFilter) {
  EXPECT_EQ(complete("docs/re", false), (std::vector<std::string>{"readme.txt"}));
  EXPECT_EQ(complete("", true, [](std::string_view n) { return n.ends_with(".txt"); }),
            (std::vector<std::string>{"b.txt"}));
}

TEST_F(FilePathTest, OnlyTheTextBeforeTheCursorCounts) {
  const std::string text = "docs/re tail";
  // The 7 is the length of "docs/re". Taken to its end, the text would have "tail" as its word,
  // which matches nothing.
  EXPECT_EQ(names(CompletePath(text, 7, true)), (std::vector<std::string>{"Report.md", "readme.txt"}));
}

TEST_F(FilePathTest, UnreadableDirectoryGivesNothing) {
  if (geteuid() == 0) GTEST_SKIP() << "root reads every directory";
  ASSERT_EQ(chmod((root_ / "c").c_str(), 0), 0);
  std::ofstream(root_ / "c-file") << "x";
  EXPECT_EQ(complete("c/"), (std::vector<std::string>{}));
  // Restored so that remove_all in TearDown can open the directory.
  chmod((root_ / "c").c_str(), 0755);
}

TEST_F(FilePathTest, HomeMissingGivesNothingForTilde) {
  // With HOME empty the password database is asked; either way "~/" never
  // lists the working directory by mistake.
  setenv("HOME", "", 1);
  // Here b.txt marks the working directory; an empty result passes as well.
  for (const std::string& n : complete("~/")) EXPECT_NE(n, "b.txt");
}

// Works on the text alone. In "a/../../b" the first ".." cancels "a" and the second has nothing
// left to cancel, so it stays; under a root it is dropped, as in "/..".
TEST(CleanPath, Lexical) {
  const std::pair<std::string, std::string> cases[] = {
      {"", "."},         {"a//b", "a/b"},   {"./a/./b/", "a/b"}, {"a/../b", "b"},
      {"../a", "../a"},  {"a/../../b", "../b"}, {"/..", "/"},    {"/a/../..", "/"},
      {"//a", "/a"},     {"..", ".."},      {"a/..", "."},
  };
  for (const auto& [in, want] : cases) EXPECT_EQ(CleanPath(in), want) << in;
}

// An unset variable expands to nothing, while a "$" without a name and an unclosed "${" stay as
// typed.
TEST(ExpandWord, TildeOnlyAtTheStartAndVariables) {
  setenv("VESK_X", "xv", 1);
  const std::pair<std::string, std::string> cases[] = {
      {"a~/b", "a~/b"}, {"~", "~"},          {"$VESK_X/a", "xv/a"}, {"${VESK_X}a", "xva"},
      {"$", "$"},       {"a$/b", "a$/b"},    {"${VESK_X", "${VESK_X"},
      {"$VESK_UNSET_NAME/a", "/a"},
  };
  for (const auto& [in, want] : cases) {
    std::string out;
    ASSERT_TRUE(ExpandWord(in, &out));
    EXPECT_EQ(out, want) << in;
  }
  unsetenv("VESK_X");
}

}  // namespace
}  // namespace lineedit
