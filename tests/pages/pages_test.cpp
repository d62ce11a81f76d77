#include "pages/pages.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "config/source.h"

namespace fs = std::filesystem;

namespace {

// The repository directory is fixed at its first use, so HOME points at a
// scratch directory before any test runs; it is removed when they are done.
class ScratchHome : public ::testing::Environment {
 public:
  void SetUp() override {
    char tmpl[] = "/tmp/vesk-pages-test-XXXXXX";
    const char* dir = mkdtemp(tmpl);
    ASSERT_NE(dir, nullptr);
    path_ = dir;
    setenv("HOME", dir, 1);
  }
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(path_, ec);
  }
  static const fs::path& Path() { return path_; }

 private:
  static inline fs::path path_;
};
const auto* const kScratchHome = ::testing::AddGlobalTestEnvironment(new ScratchHome);

const fs::path& Home() { return ScratchHome::Path(); }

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

TEST_F(Lookup, UnrecognisedPlatformStopsTheLookupOnlyWhenAsked) {
  Page("common/tar.md", "tar", "t");
  setenv("VESK_OS", "OSX", 1);
  const std::string tar[] = {"tar"};
  EXPECT_TRUE(pages::Read(tar));
  const std::string missing[] = {"missing"};
  // Every lookup that needs the platform directory ends with the notice,
  // unwrapped, however deep it was asked for.
  const std::pair<const char*, base::Result<pages::PageRef>> asked[] = {
      {"Read", pages::Read(missing)},
      {"QueryRandom", pages::QueryRandom()},
      {"ReadAll", pages::ReadAll()},
  };
  for (const auto& [what, page] : asked) {
    ASSERT_FALSE(page) << what;
    EXPECT_TRUE(base::IsNotice(page.error())) << what;
    EXPECT_EQ(page.error().Message(), "Operating system couldn't be recognized") << what;
  }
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

TEST(PageNameLess, OrdersByWholeFileName) {
  const std::vector<std::pair<std::string, std::string>> before = {
      {"git-add", "git"},            // "git-add.md" < "git.md"
      {"acme.sh-dns", "acme.sh"},    // "acme.sh-dns.md" < "acme.sh.md"
      {"a", "a0"},                   // "a.md" < "a0.md"
      {"a.md", "a.mdx"},             // "a.md.md" < "a.mdx.md"
      {"", "a"},                     // ".md" < "a.md"
      {"Z", "a"},
      {"a", "\xc3\xa4"},              // bytes compare unsigned
  };
  for (const auto& [a, b] : before) {
    EXPECT_TRUE(pages::PageNameLess(a, b)) << a << " < " << b;
    EXPECT_FALSE(pages::PageNameLess(b, a)) << b << " < " << a;
  }
  EXPECT_FALSE(pages::PageNameLess("git", "git"));
}

TEST_F(Lookup, ReadAllOrdersByWholeFileNameInBothDirectories) {
  for (const std::string name : {"git", "git-add", "acme.sh", "acme.sh-dns"}) {
    Page("common/" + name + ".md", name, "common " + name);
  }
  for (const std::string name : {"git", "git-add", "git-b", "acme.sh-dns", "zz"}) {
    Page("linux/" + name + ".md", name, "linux " + name);
  }
  auto names = pages::ListPageNames((repo_ / "pages/common").string());
  ASSERT_TRUE(names);
  EXPECT_EQ(*names, (std::vector<std::string>{"acme.sh-dns", "acme.sh", "git-add", "git"}));
  auto all = pages::ReadAll();
  ASSERT_TRUE(all);
  EXPECT_EQ(TipDescs(*all),
            (std::vector<std::string>{"common acme.sh-dns", "common acme.sh", "common git-add",
                                      "common git", "linux git-b", "linux zz"}));
}

// Entries a hostile repository can ship (git makes symbolic links from its
// tree) and a FIFO: none is read, none blocks, and ReadAll skips them.
TEST_F(Lookup, OnlyRegularFilesInsideTheRepositoryAreRead) {
  Page("common/good.md", "good", "good tip");
  Page("linux/other.md", "other", "other tip");
  const fs::path common = repo_ / "pages/common";
  const fs::path outside = repo_.parent_path() / "secret.md";
  std::ofstream(outside) << "# secret\n\n> private\n\n- key:\n\n`cat {{key}}`\n";
  fs::create_symlink("/dev/zero", common / "zero.md");
  fs::create_symlink("../../../secret.md", common / "key.md");
  fs::create_symlink("../linux/other.md", common / "inside.md");
  fs::create_symlink("/nonexistent/x.md", common / "dangling.md");
  ASSERT_EQ(mkfifo((common / "fifo.md").c_str(), 0600), 0);

  for (const std::string name : {"zero", "key", "fifo", "dangling"}) {
    const std::string words[] = {name};
    auto page = pages::Read(words);
    ASSERT_FALSE(page) << name;
    EXPECT_TRUE(page.error().Message().starts_with("This page (" + name + ") doesn't exist yet!"))
        << page.error().Message();
  }
  const std::string inside[] = {"inside"};
  auto linked = pages::Read(inside);
  ASSERT_TRUE(linked) << linked.error().Message();
  EXPECT_EQ((*linked)->Name, "other");

  auto all = pages::ReadAll();
  ASSERT_TRUE(all);
  EXPECT_EQ(TipDescs(*all), (std::vector<std::string>{"good tip", "other tip", "other tip"}));

  // The user's own words may still lead out of the repository, where no
  // link is followed.
  const std::string words[] = {"../../../secret"};
  auto own = pages::Read(words);
  ASSERT_TRUE(own) << own.error().Message();
  EXPECT_EQ((*own)->Name, "secret");
  fs::remove(outside);
}

TEST_F(Lookup, APageDirectoryLinkedOutOfTheRepositoryIsNotRead) {
  const fs::path elsewhere = repo_.parent_path() / "elsewhere";
  fs::create_directories(elsewhere);
  std::ofstream(elsewhere / "tar.md") << "# tar\n\n> d\n\n- tip:\n\n`tar`\n";
  fs::create_directories(repo_ / "pages");
  fs::create_directory_symlink(elsewhere, repo_ / "pages/common");
  const std::string words[] = {"tar"};
  EXPECT_FALSE(pages::Read(words));
  auto all = pages::ReadAll();
  ASSERT_TRUE(all);
  EXPECT_TRUE((*all)->Tips.empty());
  fs::remove_all(elsewhere);
}

TEST_F(Lookup, PagesOverTheSizeLimitAreRefusedWithAClearMessage) {
  const fs::path common = repo_ / "pages/common";
  fs::create_directories(common);
  const std::string page = "# big\n\n> d\n\n- tip:\n\n`big`\n";
  std::ofstream(common / "limit.md") << page << std::string(pages::kMaxPageBytes - page.size(), '\n');
  std::ofstream(common / "over.md") << page << std::string(pages::kMaxPageBytes + 1 - page.size(), '\n');
  ASSERT_EQ(fs::file_size(common / "over.md"), pages::kMaxPageBytes + 1);

  const std::string limit[] = {"limit"};
  EXPECT_TRUE(pages::Read(limit));
  const std::string over[] = {"over"};
  auto refused = pages::Read(over);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().Message(),
            "the page " + (common / "over.md").string() + " is larger than 1 MiB");
  auto all = pages::ReadAll();
  ASSERT_TRUE(all);
  EXPECT_EQ(TipDescs(*all), std::vector<std::string>{"tip"});
}

TEST_F(Lookup, NamesInMessagesAreShownSafely) {
  Page("common/tar.md", "tar", "t");
  // A NUL byte would cut the path short before ".md": no page.
  const std::string cut[] = {std::string("tar\0", 4)};
  auto page = pages::Read(cut);
  ASSERT_FALSE(page);
  EXPECT_TRUE(page.error().Message().starts_with("This page (tar\uFFFD) doesn't exist yet!\n"))
      << page.error().Message();

  const std::string escapes[] = {"\x1b]0;title\x07\x1b[2J\xc2\x9bx"};
  page = pages::Read(escapes);
  ASSERT_FALSE(page);
  EXPECT_TRUE(page.error().Message().starts_with(
      "This page (\uFFFD]0;title\uFFFD\uFFFD[2J\uFFFDx) doesn't exist yet!\n"))
      << page.error().Message();
}

TEST_F(Lookup, RandomPickOfAnUnreadableEntryNamesItSafely) {
  const fs::path common = repo_ / "pages/common";
  fs::create_directories(common);
  ASSERT_EQ(mkfifo((common / "\x1b[2Jx.md").c_str(), 0600), 0);
  auto page = pages::QueryRandom();
  ASSERT_FALSE(page);
  EXPECT_TRUE(page.error().Message().starts_with("This page (\uFFFD[2Jx) doesn't exist yet!\n"))
      << page.error().Message();
}

}  // namespace
