/*
 * Checks page lookup against real files in a scratch home directory. Each Lookup test starts with
 * no clone, no own pages and none of the settings that steer the lookup, then writes small pages
 * and sets variables before it calls config::PagePlaces(), whose result goes to Read, ReadAll,
 * QueryRandom or CompletionNames. Pages written by the helpers hold one tip, and its description
 * usually tells which folder the page came from, so comparing tip descriptions shows which file
 * won.
 */
#include "pages/pages.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "config/clone.h"
#include "config/configurer.h"

namespace fs = std::filesystem;

namespace {

// The repository directory is fixed at its first use, so HOME points at a
// scratch directory before any test runs; it is removed when they are done.
class ScratchHome : public ::testing::Environment {
 public:
  void SetUp() override {
    // mkdtemp writes the chosen name over the X's, so this has to be a writable array and not a
    // pointer to a literal.
    char tmpl[] = "/tmp/vesk-pages-test-XXXXXX";
    const char* dir = mkdtemp(tmpl);
    ASSERT_NE(dir, nullptr);
    path_ = dir;
    setenv("HOME", dir, 1);
  }
  void TearDown() override {
    // With an error code, remove_all reports a failed removal here instead of throwing out of the
    // teardown.
    std::error_code ec;
    fs::remove_all(path_, ec);
  }
  static const fs::path& Path() { return path_; }

 private:
  // Static, so that Home() can reach it without the environment object. It is empty until SetUp
  // has run, so only running tests may use it.
  static inline fs::path path_;
};
// The variable is there for its initializer, which registers the environment before main starts
// the tests. GoogleTest takes ownership of the object and deletes it.
const auto* const kScratchHome = ::testing::AddGlobalTestEnvironment(new ScratchHome);

const fs::path& Home() { return ScratchHome::Path(); }

class Lookup : public ::testing::Test {
 protected:
  void SetUp() override {
    repo_ = config::RepoDir();
    // Shows that the first use of RepoDir came after HOME was moved to the scratch directory.
    ASSERT_EQ(repo_, Home() / ".local/share/vesk");
    own_ = Home() / ".config/vesk/pages";
    fs::remove_all(repo_);
    fs::remove_all(Home() / ".config");
    // The settings of the machine running the tests would change the results: with LANG=de_DE, for
    // example, a German page would win over the English one a test expects.
    for (const char* name : kSettings) unsetenv(name);
  }
  // Clears up again after the test, so that variables and files do not reach tests outside this
  // fixture. GoogleTest calls it even when the test body stopped at a failed ASSERT.
  void TearDown() override {
    fs::remove_all(repo_);
    fs::remove_all(Home() / ".config");
    for (const char* name : kSettings) unsetenv(name);
  }

  // What decides where pages are looked up, besides HOME.
  static constexpr const char* kSettings[] = {"VESK_OS", "VESK_LANGUAGE", "LANGUAGE", "LANG",
                                              "XDG_CONFIG_HOME"};

  // A page at rel below the clone's "pages" folder.
  void Page(const std::string& rel, const std::string& name, const std::string& tipDesc) {
    PageAt(repo_ / "pages" / rel, name, tipDesc);
  }

  // A page of the clone in another language: rel below "pages.<language>".
  void LangPage(const std::string& language, const std::string& rel, const std::string& name,
                const std::string& tipDesc) {
    PageAt(repo_ / ("pages." + language) / rel, name, tipDesc);
  }

  // A page of the user's own, at rel below the own-pages folder.
  void OwnPage(const std::string& rel, const std::string& name, const std::string& tipDesc) {
    PageAt(own_ / rel, name, tipDesc);
  }

  // Writes a page with a single tip, whose description gets the ":" that parsing cuts off again.
  // For the name "tar" and the description "t" the tip reads "- t:" and its command "tar {{arg}}".
  void PageAt(const fs::path& path, const std::string& name, const std::string& tipDesc) {
    fs::create_directories(path.parent_path());
    // The stream is a temporary, so the file is written out and closed at the end of this
    // statement, before any lookup reads it.
    std::ofstream(path) << "# " << name << "\n\n> About " << name << ".\n\n- " << tipDesc
                        << ":\n\n`" << name << " {{arg}}`\n";
  }

  // The tip descriptions of the page Read finds for the words, or the
  // error's message.
  std::vector<std::string> ReadTips(std::vector<std::string> words) {
    // Keeps only the page of the result; tests that care about the notes call Read themselves.
    auto page = pages::Read(config::PagePlaces(), words).page;
    // An error becomes a single "error: ..." entry, so a comparison with the expected tips fails
    // and prints the message, and a loop over cases can go on.
    if (!page) return {"error: " + page.error().Message()};
    return TipDescs(*page);
  }

  std::vector<std::string> TipDescs(const pages::PageRef& page) {
    std::vector<std::string> out;
    for (const auto& tip : page->tips) out.push_back(tip->desc);
    return out;
  }

  // The notes of a lookup, each ended by a line feed.
  static std::string Lines(const std::vector<std::string>& notes) {
    // No notes give an empty string, so one comparison checks both the number of notes and their
    // text.
    std::string out;
    for (const std::string& note : notes) out += note + "\n";
    return out;
  }

  fs::path repo_;
  fs::path own_;
};

TEST(DataDir, FollowsHome) {
  // Copied into a string because the pointer from getenv may no longer be valid once setenv
  // changes the variable.
  const std::string saved = getenv("HOME");
  setenv("HOME", "/home/u", 1);
  EXPECT_EQ(config::DataDir(), "/home/u/.local/share");
  unsetenv("HOME");
  // An unset HOME acts like an empty one, which leaves a path from the root directory.
  EXPECT_EQ(config::DataDir(), "/.local/share");
  // This test has no fixture to restore HOME, and later tests need the scratch directory. The
  // checks above are EXPECTs, so a failure there still reaches this line.
  setenv("HOME", saved.c_str(), 1);
}

// Within a language the platform's page comes first (the GNU sed of
// linux/ before the POSIX one of common/), on every platform.
TEST_F(Lookup, PlatformPageWinsOverCommonPage) {
  Page("common/tar.md", "tar", "common tip");
  Page("linux/tar.md", "tar", "linux tip");
  Page("osx/tar.md", "tar", "osx tip");
  // An empty VESK_OS gives the linux page, just as an unset one does. There is no windows/tar.md,
  // so on windows the common page is used.
  const struct {
    const char* os;
    const char* tip;
  } cases[] = {{"", "linux tip"}, {"darwin", "osx tip"}, {"windows", "common tip"}};
  for (const auto& c : cases) {
    setenv("VESK_OS", c.os, 1);
    const std::string words[] = {"tar"};
    auto page = pages::Read(config::PagePlaces(), words).page;
    ASSERT_TRUE(page) << page.error().Message();
    EXPECT_EQ(TipDescs(*page), std::vector<std::string>{c.tip}) << c.os;
    // The one name of all tips and of a random page comes the same way.
    auto all = pages::ReadAll(config::PagePlaces());
    ASSERT_TRUE(all);
    EXPECT_EQ(TipDescs(*all), std::vector<std::string>{c.tip}) << c.os;
    auto random = pages::QueryRandom(config::PagePlaces()).page;
    ASSERT_TRUE(random);
    EXPECT_EQ(TipDescs(*random), std::vector<std::string>{c.tip}) << c.os;
  }
}

TEST_F(Lookup, WordsJoinWithDashAndFallBackToThePlatform) {
  Page("linux/git-commit.md", "git commit", "linux tip");
  const std::string words[] = {"git", "commit"};
  auto page = pages::Read(config::PagePlaces(), words).page;
  ASSERT_TRUE(page) << page.error().Message();
  // The words are joined to find git-commit.md, but the name comes from the page's heading, which
  // has a space.
  EXPECT_EQ((*page)->name, "git commit");
}

TEST_F(Lookup, PlatformFollowsVeskOs) {
  Page("osx/pbcopy.md", "pbcopy", "osx tip");
  Page("linux/pbcopy.md", "pbcopy", "linux tip");
  EXPECT_EQ(ReadTips({"pbcopy"}), std::vector<std::string>{"linux tip"});
  // "Darwin" is accepted in either case and stands for the osx folder. The folder's own name in
  // capitals, "OSX", is not recognised, as a later test shows.
  setenv("VESK_OS", "Darwin", 1);
  EXPECT_EQ(ReadTips({"pbcopy"}), std::vector<std::string>{"osx tip"});
}

TEST_F(Lookup, MissingPageMessage) {
  Page("common/tar.md", "tar", "t");
  // A directory with the name of a page file counts as no page.
  fs::create_directories(repo_ / "pages/common/dir.md");
  for (const std::string name : {"x", "dir", "Tarx"}) {
    const std::string words[] = {name};
    auto page = pages::Read(config::PagePlaces(), words).page;
    ASSERT_FALSE(page) << name;
    // The message repeats the words as they were typed: "Tarx" keeps its capital although lower
    // case is tried as well.
    EXPECT_EQ(page.error().Message(),
              "This page (" + name +
                  ") doesn't exist yet!\nSubmit new pages here: https://github.com/vesk-pages/vesk");
  }
}

TEST_F(Lookup, UnrecognisedPlatformStopsTheLookupOnlyWhenAsked) {
  Page("common/tar.md", "tar", "t");
  setenv("VESK_OS", "OSX", 1);
  const std::string tar[] = {"tar"};
  // The page is in a common folder, so the unknown platform does not matter to this lookup.
  EXPECT_TRUE(pages::Read(config::PagePlaces(), tar).page);
  // Any common folder will do: one of the user's own, one of a language.
  OwnPage("common/mine.md", "mine", "t");
  LangPage("de", "common/nur.md", "nur", "t");
  setenv("LANG", "de_DE.UTF-8", 1);
  for (const std::string word : {"tar", "mine", "nur"}) {
    EXPECT_EQ(ReadTips({word}), std::vector<std::string>{"t"}) << word;
  }
  // Found in no common folder, so the lookup has to go on to the platform's folder, which cannot
  // be named.
  const std::string missing[] = {"missing"};
  // Every lookup that needs the platform directory ends with the notice,
  // unwrapped, however deep it was asked for.
  const std::pair<const char*, base::Result<pages::PageRef>> asked[] = {
      {"Read", pages::Read(config::PagePlaces(), missing).page},
      {"QueryRandom", pages::QueryRandom(config::PagePlaces()).page},
      {"ReadAll", pages::ReadAll(config::PagePlaces())},
  };
  // All three lookups have already run when the table was built; the loop only checks their
  // results.
  for (const auto& [what, page] : asked) {
    ASSERT_FALSE(page) << what;
    EXPECT_TRUE(base::IsNotice(page.error())) << what;
    EXPECT_EQ(page.error().Message(), "Operating system couldn't be recognized") << what;
  }
}

// Names found in the common folder come first and the platform's other names after them, each
// group in file name order.
TEST_F(Lookup, ReadAllListsEveryPageOnceInNameOrder) {
  Page("common/b.md", "b", "common b");
  Page("common/a.md", "a", "common a");
  Page("linux/b.md", "b", "linux b");
  Page("linux/c.md", "c", "linux c");
  Page("linux/0.md", "0", "linux 0");
  Page("osx/d.md", "d", "osx d");
  // ReadAll passes over an entry it cannot read, where Read for that one name would give an error.
  fs::create_directories(repo_ / "pages/common/broken.md");  // cannot be read: skipped
  std::ofstream(repo_ / "pages/common/README") << "not a page";
  auto all = pages::ReadAll(config::PagePlaces());
  ASSERT_TRUE(all);
  EXPECT_EQ((*all)->name, "Search All");
  EXPECT_EQ((*all)->desc, "");
  // "b" keeps its place among the common names but shows the linux page. "0" sorts before "a", yet
  // comes after "b" because only the linux folder has it.
  EXPECT_EQ(TipDescs(*all),
            (std::vector<std::string>{"common a", "linux b", "linux 0", "linux c"}));
}

TEST_F(Lookup, ReadAllOverAMissingRepositoryIsEmpty) {
  // Nothing to list is a success with no tips. QueryRandom, which has to return some page, fails
  // in that case.
  auto all = pages::ReadAll(config::PagePlaces());
  ASSERT_TRUE(all);
  EXPECT_TRUE((*all)->tips.empty());
  // Without a common directory the platform directory is not listed.
  Page("linux/c.md", "c", "linux c");
  all = pages::ReadAll(config::PagePlaces());
  ASSERT_TRUE(all);
  EXPECT_TRUE((*all)->tips.empty());
}

TEST_F(Lookup, ReadAllKeepsTheTipObjects) {
  Page("common/a.md", "a", "tip");
  auto first = pages::ReadAll(config::PagePlaces());
  ASSERT_TRUE(first);
  ASSERT_EQ((*first)->tips.size(), 1u);
  // The gathered page carries whole tips, with command and placeholder, not just their
  // descriptions.
  EXPECT_EQ((*first)->tips[0]->cmd.command, "a {{arg}}");
}

TEST_F(Lookup, RandomWithOnePageAlwaysGivesIt) {
  Page("common/only.md", "only", "t");
  fs::create_directories(repo_ / "pages/linux");
  // With a single page each draw has one possible result, so repeating it gives a wrong index
  // several chances to show.
  for (int i = 0; i < 20; ++i) {
    auto page = pages::QueryRandom(config::PagePlaces()).page;
    ASSERT_TRUE(page) << page.error().Message();
    EXPECT_EQ((*page)->name, "only");
  }
}

TEST_F(Lookup, RandomPicksPlatformPagesToo) {
  // The common folder exists but is empty, so the only page that can be drawn is the linux one.
  fs::create_directories(repo_ / "pages/common");
  Page("linux/free.md", "free", "t");
  auto page = pages::QueryRandom(config::PagePlaces()).page;
  ASSERT_TRUE(page) << page.error().Message();
  EXPECT_EQ((*page)->name, "free");
}

TEST_F(Lookup, RandomWithoutPagesFails) {
  auto page = pages::QueryRandom(config::PagePlaces()).page;
  ASSERT_FALSE(page);
  // The message names the clone's pages folder, so the user can see where nothing was found.
  EXPECT_EQ(page.error().Message(), "no pages to pick from in " + repo_.string() + "/pages");
}

TEST_F(Lookup, FileNamedDotMdIsThePageWithTheEmptyName) {
  Page("common/.md", "", "empty name");
  auto names = pages::ListPageNames((repo_ / "pages/common").string());
  ASSERT_TRUE(names);
  // A page name is the file name without ".md", which leaves nothing of ".md" itself.
  EXPECT_EQ(*names, std::vector<std::string>{""});
  auto all = pages::ReadAll(config::PagePlaces());
  ASSERT_TRUE(all);
  EXPECT_EQ(TipDescs(*all), std::vector<std::string>{"empty name"});
}

TEST(PageNameLess, OrdersByWholeFileName) {
  // Names compare as if ".md" were still attached. "git-add" and "git" differ first at "-" against
  // ".", and "-" is the lower byte, so the longer name comes first; comparing the bare names would
  // turn them round. For the last pair, a signed comparison would make the byte 0xc3 negative and
  // put it before "a".
  const std::vector<std::pair<std::string, std::string>> before = {
      {"git-add", "git"},            // "git-add.md" < "git.md"
      {"acme.sh-dns", "acme.sh"},    // "acme.sh-dns.md" < "acme.sh.md"
      {"a", "a0"},                   // "a.md" < "a0.md"
      {"a.md", "a.mdx"},             // "a.md.md" < "a.mdx.md"
      {"", "a"},                     // ".md" < "a.md"
      {"Z", "a"},
      {"a", "\xc3\xa4"},              // bytes compare unsigned
  };
  // Both directions are checked, because an order that says yes to both would not be valid for
  // sorting.
  for (const auto& [a, b] : before) {
    EXPECT_TRUE(pages::PageNameLess(a, b)) << a << " < " << b;
    EXPECT_FALSE(pages::PageNameLess(b, a)) << b << " < " << a;
  }
  // A name is not less than itself, which std::sort requires of an ordering.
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
  auto all = pages::ReadAll(config::PagePlaces());
  ASSERT_TRUE(all);
  // The first four places follow the common folder's order, with the linux page put in where there
  // is one: only "acme.sh" has none. "git-b" and "zz" exist only for linux and so follow at the
  // end.
  EXPECT_EQ(TipDescs(*all),
            (std::vector<std::string>{"linux acme.sh-dns", "common acme.sh", "linux git-add",
                                      "linux git", "linux git-b", "linux zz"}));
}

// Entries a hostile repository can ship (git makes symbolic links from its
// tree) and a FIFO: none is read, none blocks, and ReadAll skips them.
TEST_F(Lookup, OnlyRegularFilesInsideTheRepositoryAreRead) {
  Page("common/good.md", "good", "good tip");
  Page("linux/other.md", "other", "other tip");
  const fs::path common = repo_ / "pages/common";
  // Lies beside the repository, one level above it, where the link key.md leads.
  const fs::path outside = repo_.parent_path() / "secret.md";
  std::ofstream(outside) << "# secret\n\n> private\n\n- key:\n\n`cat {{key}}`\n";
  // Reading this to its end would never finish, so the entry must be turned down before its
  // contents are read.
  fs::create_symlink("/dev/zero", common / "zero.md");
  // A relative link starts from the folder it lies in: up from common, pages and the repository
  // itself.
  fs::create_symlink("../../../secret.md", common / "key.md");
  // This link also leaves its folder but ends inside the repository, so it is followed.
  fs::create_symlink("../linux/other.md", common / "inside.md");
  fs::create_symlink("/nonexistent/x.md", common / "dangling.md");
  // Opening a FIFO for reading normally waits for a writer. There is none here, so a plain open
  // would hang the test.
  ASSERT_EQ(mkfifo((common / "fifo.md").c_str(), 0600), 0);

  for (const std::string name : {"zero", "key", "fifo", "dangling"}) {
    const std::string words[] = {name};
    auto page = pages::Read(config::PagePlaces(), words).page;
    ASSERT_FALSE(page) << name;
    EXPECT_TRUE(page.error().Message().starts_with("This page (" + name + ") doesn't exist yet!"))
        << page.error().Message();
  }
  const std::string inside[] = {"inside"};
  auto linked = pages::Read(config::PagePlaces(), inside).page;
  ASSERT_TRUE(linked) << linked.error().Message();
  EXPECT_EQ((*linked)->name, "other");

  auto all = pages::ReadAll(config::PagePlaces());
  ASSERT_TRUE(all);
  // "other tip" appears twice because names are kept apart, not files: inside.md and other.md lead
  // to the same page but are two names.
  EXPECT_EQ(TipDescs(*all), (std::vector<std::string>{"good tip", "other tip", "other tip"}));

  // The user's own words may still lead out of the repository, where no
  // link is followed.
  const std::string words[] = {"../../../secret"};
  // Here the path itself climbs out, from pages/common up to the directory above the repository,
  // and no link is involved. The same file was refused when key.md led to it.
  auto own = pages::Read(config::PagePlaces(), words).page;
  ASSERT_TRUE(own) << own.error().Message();
  EXPECT_EQ((*own)->name, "secret");
  // The file is outside the directories the fixture clears, so the test removes it itself.
  fs::remove(outside);
}

TEST_F(Lookup, APageDirectoryLinkedOutOfTheRepositoryIsNotRead) {
  const fs::path elsewhere = repo_.parent_path() / "elsewhere";
  fs::create_directories(elsewhere);
  std::ofstream(elsewhere / "tar.md") << "# tar\n\n> d\n\n- tip:\n\n`tar`\n";
  fs::create_directories(repo_ / "pages");
  // The pages folder is real, but its common folder is a link that leads out of the repository, so
  // every page in it is out of reach.
  fs::create_directory_symlink(elsewhere, repo_ / "pages/common");
  const std::string words[] = {"tar"};
  EXPECT_FALSE(pages::Read(config::PagePlaces(), words).page);
  auto all = pages::ReadAll(config::PagePlaces());
  ASSERT_TRUE(all);
  EXPECT_TRUE((*all)->tips.empty());
  // Like the file in the test above, this folder is not covered by the fixture's clean-up.
  fs::remove_all(elsewhere);
}

TEST_F(Lookup, PagesOverTheSizeLimitAreRefusedWithAClearMessage) {
  const fs::path common = repo_ / "pages/common";
  fs::create_directories(common);
  const std::string page = "# big\n\n> d\n\n- tip:\n\n`big`\n";
  // Line feeds fill the file up to exactly kMaxPageBytes, which is still accepted. The next file
  // is one byte longer and is refused.
  std::ofstream(common / "limit.md") << page << std::string(pages::kMaxPageBytes - page.size(), '\n');
  std::ofstream(common / "over.md") << page << std::string(pages::kMaxPageBytes + 1 - page.size(), '\n');
  ASSERT_EQ(fs::file_size(common / "over.md"), pages::kMaxPageBytes + 1);

  const std::string limit[] = {"limit"};
  EXPECT_TRUE(pages::Read(config::PagePlaces(), limit).page);
  const std::string over[] = {"over"};
  auto refused = pages::Read(config::PagePlaces(), over).page;
  ASSERT_FALSE(refused);
  // The size has a message of its own with the full path, so the user does not read that the page
  // doesn't exist.
  EXPECT_EQ(refused.error().Message(),
            "the page " + (common / "over.md").string() + " is larger than 1 MiB");
  auto all = pages::ReadAll(config::PagePlaces());
  ASSERT_TRUE(all);
  // Only limit.md gives its tip; ReadAll leaves out the larger file without an error.
  EXPECT_EQ(TipDescs(*all), std::vector<std::string>{"tip"});
}

TEST_F(Lookup, NamesInMessagesAreShownSafely) {
  Page("common/tar.md", "tar", "t");
  // A NUL byte would cut the path short before ".md": no page.
  const std::string cut[] = {std::string("tar\0", 4)};
  auto page = pages::Read(config::PagePlaces(), cut).page;
  ASSERT_FALSE(page);
  EXPECT_TRUE(page.error().Message().starts_with("This page (tar\uFFFD) doesn't exist yet!\n"))
      << page.error().Message();

  // Escape sequences that a terminal would act on. Each control character turns into one U+FFFD,
  // also the last one, U+009B, which takes two bytes in UTF-8; the printable characters around
  // them stay.
  const std::string escapes[] = {"\x1b]0;title\x07\x1b[2J\xc2\x9bx"};
  page = pages::Read(config::PagePlaces(), escapes).page;
  ASSERT_FALSE(page);
  EXPECT_TRUE(page.error().Message().starts_with(
      "This page (\uFFFD]0;title\uFFFD\uFFFD[2J\uFFFDx) doesn't exist yet!\n"))
      << page.error().Message();
}

TEST_F(Lookup, RandomPickOfAnUnreadableEntryNamesItSafely) {
  const fs::path common = repo_ / "pages/common";
  fs::create_directories(common);
  // The FIFO is the only entry, so it is sure to be drawn: the pick is made from the names in the
  // folder, before anything is opened. Its name goes into the message with the escape character
  // replaced.
  ASSERT_EQ(mkfifo((common / "\x1b[2Jx.md").c_str(), 0600), 0);
  auto page = pages::QueryRandom(config::PagePlaces()).page;
  ASSERT_FALSE(page);
  EXPECT_TRUE(page.error().Message().starts_with("This page (\uFFFD[2Jx) doesn't exist yet!\n"))
      << page.error().Message();
}

// The words' page in the first language that has it; "tar" is in
// English, German and Brazilian Portuguese, "free" in English (common) and
// German (linux).
TEST_F(Lookup, LanguagesFromTheEnvironment) {
  Page("common/tar.md", "tar", "en");
  LangPage("de", "common/tar.md", "tar", "de");
  LangPage("pt_BR", "common/tar.md", "tar", "pt_BR");
  Page("common/free.md", "free", "en");
  LangPage("de", "linux/free.md", "free", "de linux");
  Page("common/ls.md", "ls", "en");
  struct Case {
    std::vector<std::pair<const char*, const char*>> env;
    std::string tar, free, ls;
  };
  // Languages are tried in order, with English last unless an entry names it earlier.
  // LANGUAGE=fr:de with LANG=pt_BR tries fr, de, pt_BR, pt and then English, so tar is found in
  // German. Neither pt nor pt_PT leads to the pt_BR folder, and with en:de English comes first, so
  // German is not reached for these words.
  const Case cases[] = {
      {{}, "en", "en", "en"},
      {{{"LANG", "de_DE.UTF-8"}}, "de", "de linux", "en"},
      {{{"LANGUAGE", "fr:de"}, {"LANG", "pt_BR.UTF-8"}}, "de", "de linux", "en"},
      {{{"LANGUAGE", "fr"}, {"LANG", "pt_BR.UTF-8"}}, "pt_BR", "en", "en"},
      {{{"LANG", "pt_PT.UTF-8"}}, "en", "en", "en"},
      {{{"LANG", "pt"}}, "en", "en", "en"},
      {{{"LANG", "C.UTF-8"}}, "en", "en", "en"},
      {{{"LANGUAGE", "C"}, {"LANG", "de_AT.UTF-8@euro"}}, "de", "de linux", "en"},
      {{{"VESK_LANGUAGE", "pt_BR"}, {"LANGUAGE", "de"}}, "pt_BR", "en", "en"},
      {{{"VESK_LANGUAGE", "C"}, {"LANG", "de_DE.UTF-8"}}, "en", "en", "en"},
      {{{"LANGUAGE", "en:de"}}, "en", "en", "en"},
  };
  for (const Case& c : cases) {
    // Rows set only the variables they name, so what the row before has set must go first.
    for (const char* name : kSettings) unsetenv(name);
    std::string label;
    for (const auto& [name, value] : c.env) {
      setenv(name, value, 1);
      label += std::string(name) + "=" + value + " ";
    }
    for (const auto& [word, want] : {std::pair{"tar", c.tar}, {"free", c.free}, {"ls", c.ls}}) {
      EXPECT_EQ(ReadTips({word}), std::vector<std::string>{want}) << label << word;
    }
  }
}

TEST_F(Lookup, OwnPagesComeFirst) {
  Page("common/tar.md", "tar", "clone tar");
  LangPage("de", "common/tar.md", "tar", "de tar");
  Page("linux/free.md", "free", "clone free");
  OwnPage("common/tar.md", "tar", "own tar");
  OwnPage("common/mine.md", "mine", "own mine");
  OwnPage("linux/free.md", "free", "own free");
  setenv("LANG", "de_DE.UTF-8", 1);
  // An own page wins even over a page in the user's language, and the own linux folder is used as
  // well as the common one.
  for (const auto& [word, want] :
       {std::pair{"tar", "own tar"}, {"mine", "own mine"}, {"free", "own free"}}) {
    EXPECT_EQ(ReadTips({word}), std::vector<std::string>{want}) << word;
  }
  // XDG_CONFIG_HOME moves the folder; a relative one is no setting.
  const fs::path elsewhere = Home() / ".config/elsewhere";
  // This folder is below .config in the scratch home, so the fixture's clean-up removes it too.
  PageAt(elsewhere / "vesk/pages/common/tar.md", "tar", "elsewhere tar");
  setenv("XDG_CONFIG_HOME", elsewhere.c_str(), 1);
  EXPECT_EQ(ReadTips({"tar"}), std::vector<std::string>{"elsewhere tar"});
  setenv("XDG_CONFIG_HOME", ".config/elsewhere", 1);
  EXPECT_EQ(ReadTips({"tar"}), std::vector<std::string>{"own tar"});
}

// The own-pages folder is read like the clone: regular files inside it
// only, within the size limit; nothing blocks.
TEST_F(Lookup, HostileOwnPagesAreNotRead) {
  Page("common/zero.md", "zero", "clone zero");
  OwnPage("common/good.md", "good", "own good");
  const fs::path common = own_ / "common";
  // An own entry that cannot be read does not hide the clone's page of the same name.
  fs::create_symlink("/dev/zero", common / "zero.md");
  ASSERT_EQ(mkfifo((common / "fifo.md").c_str(), 0600), 0);
  const fs::path outside = Home() / "outside.md";
  std::ofstream(outside) << "# outside\n\n> d\n\n- tip:\n\n`cat`\n";
  fs::create_symlink(outside, common / "out.md");
  // One byte over the limit. Unlike the FIFO and the link, this file ends its lookup with the size
  // message and not with "doesn't exist yet".
  std::ofstream(common / "big.md") << std::string(pages::kMaxPageBytes + 1, '#');

  const std::string zero[] = {"zero"};
  auto page = pages::Read(config::PagePlaces(), zero).page;
  ASSERT_TRUE(page) << page.error().Message();
  EXPECT_EQ(TipDescs(*page), std::vector<std::string>{"clone zero"});
  for (const std::string name : {"fifo", "out"}) {
    const std::string words[] = {name};
    page = pages::Read(config::PagePlaces(), words).page;
    ASSERT_FALSE(page) << name;
    EXPECT_TRUE(page.error().Message().starts_with("This page (" + name + ") doesn't exist yet!"));
  }
  const std::string big[] = {"big"};
  page = pages::Read(config::PagePlaces(), big).page;
  ASSERT_FALSE(page);
  EXPECT_EQ(page.error().Message(), "the page " + (common / "big.md").string() + " is larger than 1 MiB");

  auto all = pages::ReadAll(config::PagePlaces());
  ASSERT_TRUE(all);
  // The four bad entries add nothing: zero comes from the clone, and fifo, out and big are left
  // out.
  EXPECT_EQ(TipDescs(*all), (std::vector<std::string>{"own good", "clone zero"}));
  fs::remove(outside);
}

TEST_F(Lookup, OtherPlatformsAreTheLastResort) {
  Page("common/tar.md", "tar", "common tar");
  Page("osx/tar.md", "tar", "osx tar");
  Page("osx/brew.md", "brew", "osx brew");
  Page("windows/brew.md", "brew", "windows brew");
  Page("android/am.md", "am", "android am");
  Page("aaa/am.md", "am", "aaa am");
  Page("zzz/odd.md", "odd", "zzz odd");
  LangPage("de", "osx/pbcopy.md", "pbcopy", "de osx pbcopy");
  Page("osx/pbcopy.md", "pbcopy", "osx pbcopy");
  setenv("LANG", "de_DE.UTF-8", 1);
  struct Case {
    std::string word, tip, note;
  };
  // A common page is enough for tar, so there is no note. Otherwise a language goes through all
  // its platforms before the next one is tried, which gives the German pbcopy page. Within a
  // language osx comes before windows, and android before aaa, which is first only by alphabet.
  // "Brew" is found in lower case, but the note keeps the capital.
  const Case cases[] = {
      {"tar", "common tar", ""},
      {"brew", "osx brew", "This page (brew) is for osx, not for linux.\n"},
      {"am", "android am", "This page (am) is for android, not for linux.\n"},
      {"odd", "zzz odd", "This page (odd) is for zzz, not for linux.\n"},
      {"pbcopy", "de osx pbcopy", "This page (pbcopy) is for osx, not for linux.\n"},
      {"Brew", "osx brew", "This page (Brew) is for osx, not for linux.\n"},
  };
  for (const Case& c : cases) {
    const std::string words[] = {c.word};
    auto found = pages::Read(config::PagePlaces(), words);
    EXPECT_EQ(Lines(found.notes), c.note) << c.word;
    auto& page = found.page;
    ASSERT_TRUE(page) << c.word;
    EXPECT_EQ(TipDescs(*page), std::vector<std::string>{c.tip}) << c.word;
  }
  // On the platform itself there is no note; a name found nowhere keeps
  // the message as it was.
  setenv("VESK_OS", "windows", 1);
  const std::string brew[] = {"brew"};
  auto found = pages::Read(config::PagePlaces(), brew);
  // windows is now the user's platform, so its brew page is found before other platforms are
  // tried.
  EXPECT_EQ(found.notes, std::vector<std::string>{});
  auto page = found.page;
  ASSERT_TRUE(page);
  EXPECT_EQ(TipDescs(*page), std::vector<std::string>{"windows brew"});
  const std::string none[] = {"none"};
  found = pages::Read(config::PagePlaces(), none);
  EXPECT_EQ(found.notes, std::vector<std::string>{});
  page = found.page;
  ASSERT_FALSE(page);
  EXPECT_EQ(page.error().Message(),
            "This page (none) doesn't exist yet!\nSubmit new pages here: https://github.com/vesk-pages/vesk");
  // Other platforms are not part of all tips.
  auto all = pages::ReadAll(config::PagePlaces());
  ASSERT_TRUE(all);
  // The pages for osx, android, aaa and zzz are left out, although Read can still find them by
  // name.
  EXPECT_EQ(TipDescs(*all), (std::vector<std::string>{"common tar", "windows brew"}));
}

TEST_F(Lookup, OtherPlatformFolders) {
  // Made in a mixed order, so that the order expected below cannot come from the order of
  // creation.
  for (const std::string folder : {"zzz", "common", "linux", "windows", "aaa", ".hidden", "osx", "netbsd"}) {
    fs::create_directories(repo_ / "pages" / folder);
  }
  fs::create_directories(repo_ / "pages.de/sunos");
  fs::create_directory_symlink(repo_ / "pages/osx", repo_ / "pages.de/osx");
  std::ofstream(repo_ / "pages/file") << "not a folder";
  const std::vector<std::string> languages = {"de", ""};
  // The platform is given as linux, so that folder is not an "other" one. "/own" stands for the
  // own-pages folder.
  const auto roots = pages::MakeRoots(languages, "linux", repo_.string(), "/own");
  std::vector<std::string> got;
  for (const pages::Root& r : pages::OtherPlatformRoots(roots)) got.push_back(r.language + ":" + r.platform);
  // German comes first, then English with the platforms known by name, and then the remaining
  // folders by alphabet. The common folder, the hidden one, the plain file and the linked osx
  // folder under pages.de are left out.
  EXPECT_EQ(got, (std::vector<std::string>{"de:sunos", ":osx", ":windows", ":netbsd", ":aaa", ":zzz"}));
}

TEST_F(Lookup, CapitalsFallBackToLowerCase) {
  Page("common/tar.md", "tar", "tar");
  Page("common/Tar2.md", "Tar2", "Tar2 as given");
  Page("common/tar2.md", "tar2", "tar2 lower");
  Page("linux/git-commit.md", "git commit", "git commit");
  Page("common/\xc3\xa4rger.md", "ärger", "ärger");
  struct Case {
    std::vector<std::string> words;
    std::string tip;
  };
  // The spelling as typed is tried first, so "Tar2" finds its own file, while "TAR2" has none and
  // falls back to tar2. Words are lowered before or after joining with the same result, and
  // letters beyond ASCII are lowered too: the bytes c3 84 become c3 a4.
  const Case cases[] = {
      {{"Tar"}, "tar"},
      {{"TAR"}, "tar"},
      {{"Tar2"}, "Tar2 as given"},
      {{"TAR2"}, "tar2 lower"},
      {{"GIT", "Commit"}, "git commit"},
      {{"\xc3\x84RGER"}, "ärger"},
  };
  for (const Case& c : cases) EXPECT_EQ(ReadTips(c.words), std::vector<std::string>{c.tip}) << c.words[0];
  const auto missing = ReadTips({"Nope"});
  ASSERT_EQ(missing.size(), 1u);
  // When lower case finds nothing either, the message shows the word as typed.
  EXPECT_TRUE(missing[0].starts_with("error: This page (Nope) doesn't exist yet!\n")) << missing[0];
}

TEST_F(Lookup, ReadAllTakesEachNameOnceInTheBestLanguage) {
  Page("common/a.md", "a", "en a");
  Page("common/b.md", "b", "en b");
  Page("common/c.md", "c", "en c");
  LangPage("de", "common/b.md", "b", "de b");
  LangPage("de", "common/d.md", "d", "de d");
  LangPage("de_DE", "common/d.md", "d", "de_DE d");
  Page("linux/a.md", "a", "en linux a");
  Page("linux/e.md", "e", "en linux e");
  LangPage("de", "linux/e.md", "e", "de linux e");
  LangPage("fr", "common/f.md", "f", "fr f");
  OwnPage("common/c.md", "c", "own c");
  OwnPage("linux/g.md", "g", "own linux g");
  setenv("LANG", "de_DE.UTF-8", 1);
  auto all = pages::ReadAll(config::PagePlaces());
  ASSERT_TRUE(all);
  // "a" has no German page, so English decides and its linux page wins. "b" is German, "c" the
  // user's own, and "d" comes from de_DE, which is tried before de. "e" and "g" are in no common
  // folder and follow at the end. The French "f" is missing because French was not asked for.
  EXPECT_EQ(TipDescs(*all), (std::vector<std::string>{"en linux a", "de b", "own c", "de_DE d",
                                                      "de linux e", "own linux g"}));
  // Without German, the German pages are not there.
  unsetenv("LANG");
  all = pages::ReadAll(config::PagePlaces());
  ASSERT_TRUE(all);
  // "b" and "e" fall back to English, and "d" is gone, because only the German folders have it.
  EXPECT_EQ(TipDescs(*all),
            (std::vector<std::string>{"en linux a", "en b", "own c", "en linux e", "own linux g"}));
}

TEST_F(Lookup, RandomOverATreeOfTranslationsOnly) {
  LangPage("de", "common/nur.md", "nur", "t");
  setenv("LANG", "de_DE.UTF-8", 1);
  // The clone has no English folder at all; its German pages are enough to draw from.
  for (int i = 0; i < 10; ++i) {
    auto page = pages::QueryRandom(config::PagePlaces()).page;
    ASSERT_TRUE(page) << page.error().Message();
    EXPECT_EQ((*page)->name, "nur");
  }
  // An own page with no clone at all.
  fs::remove_all(repo_);
  // This page is in the own linux folder, with no common folder beside it.
  OwnPage("linux/mine.md", "mine", "t");
  auto page = pages::QueryRandom(config::PagePlaces()).page;
  ASSERT_TRUE(page) << page.error().Message();
  EXPECT_EQ((*page)->name, "mine");
}

TEST_F(Lookup, CompletionOffersOwnPagesAndTheChosenLanguages) {
  Page("common/tar.md", "tar", "t");
  Page("linux/ip.md", "ip", "t");
  LangPage("de", "common/nur-de.md", "nur-de", "t");
  LangPage("fr", "common/seul-fr.md", "seul-fr", "t");
  Page("osx/pbcopy.md", "pbcopy", "t");
  OwnPage("common/mine.md", "mine", "t");
  OwnPage("linux/tar.md", "tar", "t");
  setenv("LANG", "de_DE.UTF-8", 1);
  std::vector<std::string> names = pages::CompletionNames(config::PagePlaces());
  // The names may come in any order and more than once: tar is both in the clone and among the own
  // pages. std::unique drops only neighbouring duplicates, so the sort has to come first.
  std::sort(names.begin(), names.end());
  names.erase(std::unique(names.begin(), names.end()), names.end());
  // The French page is missing because its language was not chosen, and pbcopy because completion
  // does not offer other platforms' pages.
  EXPECT_EQ(names, (std::vector<std::string>{"ip", "mine", "nur-de", "tar"}));
  // Completion never ends the process, even on an unknown platform.
  setenv("VESK_OS", "plan9", 1);
  names = pages::CompletionNames(config::PagePlaces());
  std::sort(names.begin(), names.end());
  // Without a known platform only the common folders count, so "ip" is gone. tar now comes from
  // the clone's common folder alone, so no duplicates need removing.
  EXPECT_EQ(names, (std::vector<std::string>{"mine", "nur-de", "tar"}));
}

}  // namespace
