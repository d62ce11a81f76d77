/*
 * Exercises the key computed from a page tree, which must stay equal while nothing relevant
 * changes and differ once something does, and the location and creation of the cache folder. The
 * fixture builds a small tree in a fresh temporary folder for each test, describes it as a key
 * source, and computes keys from that description. Tests then alter either files on disk or fields
 * of the description and compare the key before with the key after. The cache folder tests work
 * without the fixture and set environment variables for the length of one case.
 */
#include "tipindex/key.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>

namespace {

namespace fs = std::filesystem;

// The stream is a temporary that closes at the end of its statement, so the bytes are written out
// before a following Touch or Key looks at the file. An existing file is replaced whole.
void Put(const fs::path& p, std::string_view text) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary | std::ios::trunc) << text;
}

// Gives path a modification time of its own, so that a change is seen
// however coarse the file system's clock.
void Touch(const fs::path& p, long seconds) {
  // Sets access and modification time alike, to whole seconds. A failed ASSERT leaves only this
  // helper, not the calling test.
  const timespec times[2] = {{seconds, 0}, {seconds, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, p.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << p;
}

// A clone as the key sees it: a git folder with HEAD, a branch, an index
// file; two page folders of the clone and one of the user's own.
class KeyTree : public ::testing::Test {
 public:
  void SetUp() override {
    // mkdtemp writes the chosen name over the X's, so this has to be a writable array and not a
    // pointer to a literal.
    char tmpl[] = "/tmp/vesk-key-XXXXXX";
    root_ = ::mkdtemp(tmpl);
    Put(git() / "HEAD", "ref: refs/heads/main\n");
    Put(git() / "refs/heads/main", std::string(40, 'a') + "\n");
    Put(git() / "index", "DIRC");
    Put(root_ / "clone/pages/common/tar.md", "# tar\n");
    fs::create_directories(root_ / "clone/pages/linux");
    Put(root_ / "own/common/mine.md", "# mine\n");
    // A fixed time lets a case vary size or time alone: 1000 again with other text, or 1001 with
    // the same text.
    Touch(root_ / "own/common/mine.md", 1000);
  }
  void TearDown() override { fs::remove_all(root_); }

  fs::path git() const { return root_ / "clone/.git"; }

  // Reads root_ at each call, so after another SetUp it describes the new tree. The user's own
  // folder comes first, and tests that index folders rely on this order.
  tipindex::KeySource Source() const {
    tipindex::KeySource s;
    s.gitDir = git();
    s.folders = {{(root_ / "own/common/").string(), true},
                 {(root_ / "clone/pages/common/").string(), false},
                 {(root_ / "clone/pages/linux/").string(), false}};
    s.words = {"en", "linux"};
    return s;
  }

  std::optional<std::string> Key() const { return tipindex::MakeKey(Source()); }

  fs::path root_;
};

TEST_F(KeyTree, TheSameTreeGivesTheSameKey) {
  const auto a = Key();
  ASSERT_TRUE(a);
  EXPECT_EQ(Key(), a);
}

TEST_F(KeyTree, EveryChangeThatCanChangeTheTipsChangesTheKey) {
  struct Case {
    const char* name;
    std::function<void(KeyTree&)> change;
  };
  const std::vector<Case> cases = {
      {"a new commit on the branch",
       [](KeyTree& t) { Put(t.git() / "refs/heads/main", std::string(40, 'b') + "\n"); }},
      {"another branch checked out",
       [](KeyTree& t) {
         // Holds the same commit as main, so the name of the branch in HEAD is what differs.
         Put(t.git() / "refs/heads/other", std::string(40, 'a') + "\n");
         Put(t.git() / "HEAD", "ref: refs/heads/other\n");
       }},
      {"a detached HEAD", [](KeyTree& t) { Put(t.git() / "HEAD", std::string(40, 'a') + "\n"); }},
      {"the branch packed",
       [](KeyTree& t) {
         // The commit stays the same and only moves from its loose file to packed-refs. A key must
         // still be found, and must differ.
         fs::remove(t.git() / "refs/heads/main");
         Put(t.git() / "packed-refs", std::string(40, 'a') + " refs/heads/main\n");
       }},
      {"the git index rewritten", [](KeyTree& t) { Touch(t.git() / "index", 2000); }},
      {"the git index grown", [](KeyTree& t) { Put(t.git() / "index", "DIRC and more"); }},
      {"a page added to the clone without git",
       [](KeyTree& t) {
         Put(t.root_ / "clone/pages/linux/new.md", "# new\n");
         // Adding a file updates the folder's time, but perhaps within the same clock tick; an
         // explicit time makes the change certain to show.
         Touch(t.root_ / "clone/pages/linux", 3000);
       }},
      {"a new own page", [](KeyTree& t) { Put(t.root_ / "own/common/other.md", "# other\n"); }},
      {"an own page edited to another size",
       [](KeyTree& t) {
         Put(t.root_ / "own/common/mine.md", "# mine, longer\n");
         // With the time put back to 1000, the size has to tell: 7 bytes before, 15 now.
         Touch(t.root_ / "own/common/mine.md", 1000);
       }},
      {"an own page edited to the same size",
       [](KeyTree& t) { Touch(t.root_ / "own/common/mine.md", 1001); }},
      {"an own page removed", [](KeyTree& t) { fs::remove(t.root_ / "own/common/mine.md"); }},
      {"the own folder removed", [](KeyTree& t) { fs::remove_all(t.root_ / "own"); }},
  };
  for (const Case& c : cases) {
    // Each case starts from a new tree, so changes do not add up. The key before is taken after
    // SetUp, as the root's name and the file times differ from tree to tree. The fixture's own
    // TearDown removes the last tree.
    TearDown();
    SetUp();
    const auto before = Key();
    ASSERT_TRUE(before) << c.name;
    c.change(*this);
    const auto after = Key();
    ASSERT_TRUE(after) << c.name;
    EXPECT_NE(*after, *before) << c.name;
  }
}

TEST_F(KeyTree, WhatTheTipsDoNotDependOnLeavesTheKey) {
  const auto before = Key();
  ASSERT_TRUE(before);
  // Adding this file can also move the own folder's modification time, so the key must not depend
  // on that time.
  Put(root_ / "own/common/notes.txt", "not a page");
  Put(git() / "FETCH_HEAD", "x");
  EXPECT_EQ(Key(), before);
}

TEST_F(KeyTree, WordsAndFoldersAreEachPartOfTheKey) {
  const auto base = tipindex::MakeKey(Source());
  ASSERT_TRUE(base);
  tipindex::KeySource s = Source();
  s.words = {"de", "en", "linux"};
  EXPECT_NE(tipindex::MakeKey(s), base) << "another language list";
  s = Source();
  s.words = {"en", "osx"};
  EXPECT_NE(tipindex::MakeKey(s), base) << "another platform";
  s = Source();
  // Drops the linux folder, which holds no pages: even an empty folder counts.
  s.folders.pop_back();
  EXPECT_NE(tipindex::MakeKey(s), base) << "one folder fewer";
  s = Source();
  s.folders[1].own = true;
  EXPECT_NE(tipindex::MakeKey(s), base) << "a folder taken as own";
  // Fields cannot run into each other.
  s = Source();
  // Written out line by line without its length, this single word would look like "en" followed by
  // an entry for "linux", which has 5 letters.
  s.words = {"en\nword 5:linux"};
  EXPECT_NE(tipindex::MakeKey(s), base) << "one word that looks like two";
}

TEST_F(KeyTree, AHeadThatCannotBeReadGivesNoKey) {
  const std::vector<std::pair<const char*, std::string>> heads = {
      {"a branch outside the git folder", "ref: refs/../../../etc/passwd\n"},
      {"not a branch", "ref: HEAD\n"},
      {"too large", std::string(10000, 'a')},
  };
  for (const auto& [name, text] : heads) {
    Put(git() / "HEAD", text);
    EXPECT_FALSE(Key()) << name;
  }
  // The file has to go first, since a folder of the same name is created next. No stamp is set in
  // this test, so nothing can stand in for HEAD.
  fs::remove(git() / "HEAD");
  EXPECT_FALSE(Key()) << "no HEAD";
  fs::create_directory(git() / "HEAD");
  EXPECT_FALSE(Key()) << "HEAD a folder";
  fs::remove_all(root_ / "clone/.git");
  EXPECT_FALSE(Key()) << "no git folder";
}

// Sets or unsets a variable for the life of the object.
class Env {
 public:
  Env(const char* name, const char* value) : name_(name) {
    // Copied into a string because the pointer from getenv may not outlast the setenv or unsetenv
    // below.
    if (const char* old = std::getenv(name)) old_ = old;
    if (value) {
      ::setenv(name, value, 1);
    } else {
      ::unsetenv(name);
    }
  }
  ~Env() {
    if (old_) {
      ::setenv(name_, old_->c_str(), 1);
    } else {
      ::unsetenv(name_);
    }
  }

 private:
  // Not owned: the name must outlive the object, as a string literal does.
  const char* name_;
  // Empty when the variable was unset, which differs from set to "": the destructor unsets it in
  // the first case and restores "" in the second.
  std::optional<std::string> old_;
};

TEST(CacheFolder, FromXdgCacheHomeOrHome) {
  struct Case {
    const char* xdg;
    const char* home;
    std::optional<std::string> folder;
  };
  // A null pointer means unset. An XDG value that is empty or relative gives way to HOME, and a
  // HOME of that kind gives no folder. One slash joins the parts whether or not the value ends in
  // one, so "/" yields "/vesk/".
  const std::vector<Case> cases = {
      {"/c", "/h", "/c/vesk/"},
      {"/c/", "/h", "/c/vesk/"},
      {"", "/h", "/h/.cache/vesk/"},
      {nullptr, "/h", "/h/.cache/vesk/"},
      {"relative", "/h/", "/h/.cache/vesk/"},
      {nullptr, "/", "/.cache/vesk/"},
      {"/", "/h", "/vesk/"},
      {nullptr, nullptr, std::nullopt},
      {nullptr, "", std::nullopt},
      {nullptr, "relative", std::nullopt},
  };
  for (const Case& c : cases) {
    const Env xdg("XDG_CACHE_HOME", c.xdg);
    const Env home("HOME", c.home);
    EXPECT_EQ(tipindex::CacheFolder(), c.folder)
        << (c.xdg ? c.xdg : "(unset)") << " " << (c.home ? c.home : "(unset)");
    if (c.folder) {
      EXPECT_EQ(tipindex::IndexPath(), *c.folder + "tips.index");
    }
  }
}

TEST(CacheFolder, MadeWithTheFoldersAboveIt) {
  char tmpl[] = "/tmp/vesk-cache-XXXXXX";
  const fs::path root = ::mkdtemp(tmpl);
  EXPECT_TRUE(tipindex::MakeFolders((root / "a/b/vesk/").string()));
  EXPECT_TRUE(fs::is_directory(root / "a/b/vesk"));
  struct stat st {};
  ASSERT_EQ(::stat((root / "a/b/vesk").c_str(), &st), 0);
  // The mask drops the file type bits and leaves the permissions, which must be for the owner
  // alone.
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  // An existing folder counts as success, and the closing slash is optional.
  EXPECT_TRUE(tipindex::MakeFolders((root / "a/b/vesk").string())) << "again";
  Put(root / "file", "x");
  // A regular file stands where a folder is needed, so creation must fail.
  EXPECT_FALSE(tipindex::MakeFolders((root / "file/vesk/").string()));
  fs::remove_all(root);
}

}  // namespace

// Pages unpacked from archives have no git folder: their state file,
// written anew by every fetch, stands for HEAD.
TEST_F(KeyTree, WithoutGitTheStampStandsForThePages) {
  fs::remove_all(git());
  tipindex::KeySource s = Source();
  EXPECT_FALSE(tipindex::MakeKey(s)) << "no HEAD and no stamp";
  s.stamp = (root_ / "clone/.state").string();
  EXPECT_FALSE(tipindex::MakeKey(s)) << "a stamp that does not exist";
  Put(s.stamp, "aaaa  pages.zip\n");
  Touch(s.stamp, 1000);
  const auto before = tipindex::MakeKey(s);
  ASSERT_TRUE(before);
  EXPECT_EQ(tipindex::MakeKey(s), before);
  Put(s.stamp, "bbbb  pages.zip\n");
  // Both texts are 16 bytes long and the time is again 1000, so the key has to take in the stamp's
  // content.
  Touch(s.stamp, 1000);
  EXPECT_NE(tipindex::MakeKey(s), before) << "a new stamp, same size and time";
}
