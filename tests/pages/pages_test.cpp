#include "pages/pages.h"

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "config/source.h"

namespace fs = std::filesystem;

namespace {

// The repository directory is fixed at its first use, so HOME is pointed at
// a scratch directory before any test runs.
const fs::path& Home() {
  static const fs::path home = [] {
    char tmpl[] = "/tmp/vesk-pages-test-XXXXXX";
    const char* dir = mkdtemp(tmpl);
    setenv("HOME", dir, 1);
    return fs::path(dir);
  }();
  return home;
}
const fs::path kHomeAtStart = Home();

class Lookup : public ::testing::Test {
 protected:
  void SetUp() override {
    repo_ = config::RepoDir();
    ASSERT_EQ(repo_, Home() / ".local/share/vesk");
    fs::remove_all(repo_);
    unsetenv("VESK_OS");
  }
  void TearDown() override {
    fs::remove_all(repo_);
    unsetenv("VESK_OS");
  }

  void Page(const std::string& rel, const std::string& name, const std::string& tipDesc) {
    const fs::path path = repo_ / "pages" / rel;
    fs::create_directories(path.parent_path());
    std::ofstream(path) << "# " << name << "\n\n> About " << name << ".\n\n- " << tipDesc
                        << ":\n\n`" << name << " {{arg}}`\n";
  }

  std::vector<std::string> TipDescs(const pages::PageRef& page) {
    std::vector<std::string> out;
    for (const auto& tip : page->Tips) out.push_back(tip->Desc);
    return out;
  }

  fs::path repo_;
};

TEST(DataDir, FollowsHome) {
  const std::string saved = getenv("HOME");
  setenv("HOME", "/home/u", 1);
  EXPECT_EQ(config::DataDir(), "/home/u/.local/share");
  unsetenv("HOME");
  EXPECT_EQ(config::DataDir(), "/.local/share");
  setenv("HOME", saved.c_str(), 1);
}

TEST_F(Lookup, CommonPageWinsOverPlatformPage) {
  Page("common/tar.md", "tar", "common tip");
  Page("linux/tar.md", "tar", "linux tip");
  const std::string words[] = {"tar"};
  auto page = pages::Read(words);
  ASSERT_TRUE(page) << page.error().Message();
  EXPECT_EQ(TipDescs(*page), std::vector<std::string>{"common tip"});
}

TEST_F(Lookup, WordsJoinWithDashAndFallBackToThePlatform) {
  Page("linux/git-commit.md", "git commit", "linux tip");
  const std::string words[] = {"git", "commit"};
  auto page = pages::Read(words);
  ASSERT_TRUE(page) << page.error().Message();
  EXPECT_EQ((*page)->Name, "git commit");
}

TEST_F(Lookup, PlatformFollowsVeskOs) {
  Page("osx/pbcopy.md", "pbcopy", "osx tip");
  const std::string words[] = {"pbcopy"};
  EXPECT_FALSE(pages::Read(words));
  setenv("VESK_OS", "Darwin", 1);
  EXPECT_TRUE(pages::Read(words));
}

TEST_F(Lookup, MissingPageMessage) {
  Page("common/tar.md", "tar", "t");
  fs::create_directories(repo_ / "pages/common/dir.md");
  for (const std::string name : {"x", "dir", "TAR"}) {
    const std::string words[] = {name};
    auto page = pages::Read(words);
    ASSERT_FALSE(page) << name;
    EXPECT_EQ(page.error().Message(),
              "This page (" + name +
                  ") doesn't exist yet!\nSubmit new pages here: https://github.com/vesk-pages/vesk");
  }
}

TEST_F(Lookup, UnrecognisedPlatformEndsTheProcessOnlyWhenAsked) {
  Page("common/tar.md", "tar", "t");
  setenv("VESK_OS", "OSX", 1);
  const std::string tar[] = {"tar"};
  EXPECT_TRUE(pages::Read(tar));
  const std::string missing[] = {"missing"};
  EXPECT_EXIT((void)pages::Read(missing), ::testing::ExitedWithCode(1), "");
}

TEST_F(Lookup, ReadAllListsEveryPageOnceInNameOrder) {
  Page("common/b.md", "b", "common b");
  Page("common/a.md", "a", "common a");
  Page("linux/b.md", "b", "linux b");
  Page("linux/c.md", "c", "linux c");
  Page("linux/0.md", "0", "linux 0");
  Page("osx/d.md", "d", "osx d");
  fs::create_directories(repo_ / "pages/common/broken.md");  // cannot be read: skipped
  std::ofstream(repo_ / "pages/common/README") << "not a page";
  auto all = pages::ReadAll();
  ASSERT_TRUE(all);
  EXPECT_EQ((*all)->Name, "Search All");
  EXPECT_EQ((*all)->Desc, "");
  EXPECT_EQ(TipDescs(*all),
            (std::vector<std::string>{"common a", "common b", "linux 0", "linux c"}));
}

TEST_F(Lookup, ReadAllOverAMissingRepositoryIsEmpty) {
  auto all = pages::ReadAll();
  ASSERT_TRUE(all);
  EXPECT_TRUE((*all)->Tips.empty());
  // Without a common directory the platform directory is not listed.
  Page("linux/c.md", "c", "linux c");
  all = pages::ReadAll();
  ASSERT_TRUE(all);
  EXPECT_TRUE((*all)->Tips.empty());
}

TEST_F(Lookup, ReadAllKeepsTheTipObjects) {
  Page("common/a.md", "a", "tip");
  auto first = pages::ReadAll();
  ASSERT_TRUE(first);
  ASSERT_EQ((*first)->Tips.size(), 1u);
  EXPECT_EQ((*first)->Tips[0]->Cmd.Args, std::vector<std::string>{"arg"});
}

TEST_F(Lookup, RandomWithOnePageAlwaysGivesIt) {
  Page("common/only.md", "only", "t");
  fs::create_directories(repo_ / "pages/linux");
  for (int i = 0; i < 20; ++i) {
    auto page = pages::QueryRandom();
    ASSERT_TRUE(page) << page.error().Message();
    EXPECT_EQ((*page)->Name, "only");
  }
}

TEST_F(Lookup, RandomPicksPlatformPagesToo) {
  fs::create_directories(repo_ / "pages/common");
  Page("linux/free.md", "free", "t");
  auto page = pages::QueryRandom();
  ASSERT_TRUE(page) << page.error().Message();
  EXPECT_EQ((*page)->Name, "free");
}

TEST_F(Lookup, RandomWithoutPagesFails) {
  auto page = pages::QueryRandom();
  ASSERT_FALSE(page);
  EXPECT_EQ(page.error().Message(), "no pages to pick from in " + repo_.string() + "/pages");
}

TEST_F(Lookup, FileNamedDotMdIsThePageWithTheEmptyName) {
  Page("common/.md", "", "empty name");
  auto names = pages::ListPageNames((repo_ / "pages/common").string());
  ASSERT_TRUE(names);
  EXPECT_EQ(*names, std::vector<std::string>{""});
  auto all = pages::ReadAll();
  ASSERT_TRUE(all);
  EXPECT_EQ(TipDescs(*all), std::vector<std::string>{"empty name"});
}

}  // namespace
