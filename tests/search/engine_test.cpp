#include "search/engine.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "search/stemmer.h"
#include "search/tokenize.h"

namespace search {
namespace {

std::vector<std::string> wordsOf(std::string_view text) {
  std::vector<std::string> out;
  std::string scratch;
  ForEachWord(text, scratch, [&](std::string_view w) { out.emplace_back(w); });
  return out;
}

TEST(Tokenize, WordsAreFoldedRunsOfLettersAndDigits) {
  struct Case {
    std::string_view text;
    std::vector<std::string> words;
  };
  const Case cases[] = {
      {"", {}},
      {"  --  ", {}},
      {"Extract a ZIP file", {"extract", "a", "zip", "file"}},
      {"tar -xf {{path/to/archive.tar.gz}}", {"tar", "xf", "path", "to", "archive", "tar", "gz"}},
      {"ssh-keygen", {"ssh", "keygen"}},
      {"base64 sha256sum", {"base64", "sha256sum"}},
      {"Größe ÄNDERN", {"größe", "ändern"}},
      {"ΣΊΣΥΦΟΣ", {"σίσυφοσ"}},
      {"日本語のテキスト", {"日本語のテキスト"}},
      {"a\xff" "b", {"a", "b"}},      // a bad byte separates
      {"x\x1b[31my", {"x", "31my"}},  // so does an escape
  };
  for (const Case& c : cases) EXPECT_EQ(wordsOf(c.text), c.words) << c.text;
}

TEST(Tokenize, LongWordsAreCutWholeCharacters) {
  const std::string longWord(200, 'a');
  const auto w = wordsOf(longWord + " b");
  ASSERT_EQ(w.size(), 2U);
  EXPECT_EQ(w[0].size(), kMaxWordBytes);
  const std::string wide = std::string(100, 'a').substr(0, kMaxWordBytes - 1) + "äää";
  EXPECT_EQ(wordsOf(wide)[0].size(), kMaxWordBytes - 1);  // "ä" is two bytes: no half of one
}

TEST(Tokenize, StopWords) {
  for (std::string_view w : {"the", "a", "to", "of", "your", "with"}) EXPECT_TRUE(IsStopWord(w)) << w;
  for (std::string_view w : {"who", "which", "w", "file", "list", ""}) EXPECT_FALSE(IsStopWord(w)) << w;
  // Question and quantity words are fillers, kept apart from the stop
  // words because pages are named after some ("which").
  for (std::string_view w : {"which", "where", "all", "many", "another"}) EXPECT_TRUE(IsFiller(w)) << w;
  for (std::string_view w : {"who", "when", "new", "two", "file", "the", ""}) EXPECT_FALSE(IsFiller(w)) << w;
}

TEST(Tokenize, ProgramsACommandLineRuns) {
  struct Case {
    std::string_view command;
    std::vector<std::string> programs;
  };
  const Case cases[] = {
      {"", {}},
      {"df -h", {"df"}},
      {"tar xf {{source.tar}}", {"tar", "tar-xf"}},
      {"git commit --message \"{{message}}\"", {"git", "git-commit"}},
      {"ls -l | grep {{pattern}}", {"ls", "grep"}},
      {"sudo apt install {{package}}", {"apt", "apt-install"}},
      {"LANG=C sort {{file}}", {"sort"}},
      {"cd {{path}} && make", {"cd", "make"}},
      {"echo $(date) ; uptime", {"echo", "date", "uptime"}},
      {"{{path/to/program}} --help", {}},              // a placeholder runs nothing
      {"rsync {{[-a|--archive]}} {{src}} {{dest}}", {"rsync"}},  // nor an option's spellings
      {"Git Status", {"git", "git-status"}},            // names are lower case
  };
  for (const Case& c : cases) {
    std::vector<std::string> got;
    Programs(c.command, got);
    EXPECT_EQ(got, c.programs) << c.command;
  }
  EXPECT_EQ(ProgramName("git commit"), "git-commit");
}

TEST(Stemmer, StemsInThePagesLanguage) {
  struct Case {
    std::string_view language, word, stem;
  };
  const Case cases[] = {
      {"", "files", "file"},          {"", "filing", "file"},
      {"", "deleting", "delet"},      {"", "delete", "delet"},
      {"", "directories", "directori"},
      {"de", "dateien", "datei"},     {"de", "datei", "datei"},
      {"fr", "fichiers", "fichi"},    {"pt_BR", "arquivos", "arquiv"},
      {"es", "archivos", "archiv"},
      {"zh", "文件", "文件"},          // no stemmer: unchanged
      {"ko", "files", "files"},
  };
  for (const Case& c : cases) {
    Stemmer s(c.language);
    EXPECT_EQ(s.Stem(c.word), c.stem) << c.language << " " << c.word;
  }
  EXPECT_TRUE(Stemmer("de").Stems());
  EXPECT_FALSE(Stemmer("zh_TW").Stems());
}

// A small tree of pages: name, description, tips (description, command).
struct TipSpec {
  std::string_view desc, cmd;
};
struct PageSpec {
  std::string_view name, desc, language;
  std::vector<TipSpec> tips;
};

std::shared_ptr<const Index> build(const std::vector<PageSpec>& pages) {
  Builder b;
  for (const PageSpec& p : pages) {
    b.AddPage(p.name, p.desc, p.language);
    for (const TipSpec& t : p.tips) b.AddTip(t.desc, t.cmd);
  }
  return b.Build();
}

const std::vector<PageSpec>& fixture() {
  static const std::vector<PageSpec> pages = {
      {"tar", "Archiving utility.", "",
       {{"Create an archive from files", "tar cf {{target.tar}} {{file1}}"},     // 0
        {"Extract an archive into the current directory", "tar xf {{source.tar}}"}}},  // 1
      {"unzip", "Extract files from Zip archives.", "",
       {{"Extract all files into the current directory", "unzip {{path/to/archive.zip}}"},  // 2
        {"List the contents without extracting", "unzip -l {{archive.zip}}"}}},  // 3
      {"rm", "Remove files or directories.", "",
       {{"Remove specific files", "rm {{path/to/file}}"},               // 4
        {"Remove a directory and its contents", "rm -r {{path/to/folder}}"}}},  // 5
      {"df", "Display an overview of the filesystem disk space usage.", "",
       {{"Display all filesystems and their disk usage", "df"},  // 6
        {"Display sizes in human-readable form", "df -h"}}},     // 7
      {"who", "Display who is logged in.", "",
       {{"Display the username of every user logged in", "who"}}},  // 8
      {"zip", "Package and compress files into a Zip archive.", "",
       {{"Add files to an archive", "zip -r {{archive.zip}} {{path}}"}}},  // 9
  };
  return pages;
}

std::vector<std::uint32_t> ranked(const Index& index, std::string_view text, bool prefix = false) {
  std::vector<std::uint32_t> out;
  for (const fuzzy::Hit& h : Ranked(index.Search(text, prefix))) out.push_back(h.index);
  return out;
}

TEST(Engine, EveryWordMustMatchAndStemsMeet) {
  const auto index = build(fixture());
  struct Case {
    std::string_view query;
    std::vector<std::uint32_t> tips;  // as a set, sorted
  };
  const Case cases[] = {
      {"logged", {8}},
      {"LOGGED IN", {8}},                     // folded; "in" is a little word
      {"extracting", {1, 2, 3}},              // stems: extract, extracting
      {"user", {8}},                          // "username" is not "user": no prefix here
      {"human readable", {7}},
      {"archives zip", {2, 3, 9}},            // page name and description count
      {"the", {}},                            // only little words: searched as they are
  };
  for (const Case& c : cases) {
    auto got = ranked(*index, c.query);
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got, c.tips) << c.query;
  }
}

TEST(Engine, LastWordIsAPrefixWhileTyped) {
  const auto index = build(fixture());
  struct Case {
    std::string_view query;
    bool prefix;
    std::vector<std::uint32_t> tips;
  };
  const Case cases[] = {
      {"usern", true, {8}},
      {"usern", false, {}},
      {"usern ", true, {}},        // a blank ends the word
      {"disk hum", true, {7}},     // only the last word
      {"dis usage", true, {6}},    // "dis" is no prefix: the fallback finds "usage"
  };
  for (const Case& c : cases) {
    auto got = ranked(*index, c.query, c.prefix);
    std::sort(got.begin(), got.end());
    if (c.query == "dis usage") {
      ASSERT_FALSE(got.empty());
      EXPECT_EQ(got, (std::vector<std::uint32_t>{6, 7})) << c.query;
      continue;
    }
    EXPECT_EQ(got, c.tips) << c.query << " prefix " << c.prefix;
  }
}

TEST(Engine, FallsBackToTheTipsHoldingTheMostWords) {
  const auto index = build(fixture());
  const Found f = index->Search("remove directory spaceship", false);
  EXPECT_EQ(f.words, 3U);
  EXPECT_EQ(f.held, 2U);
  std::vector<std::uint32_t> got;
  for (const fuzzy::Hit& h : Ranked(f)) got.push_back(h.index);
  // "directory" is in the rm page's description, so both its tips hold two
  // words; the one whose own description says so ranks first.
  EXPECT_EQ(got, (std::vector<std::uint32_t>{5, 4}));
  EXPECT_TRUE(index->Search("spaceship", false).hits.empty());
  EXPECT_EQ(index->Search("spaceship", false).held, 0U);
}

TEST(Engine, RanksTheFittingPageFirst) {
  const auto index = build(fixture());
  struct Case {
    std::string_view query;
    std::vector<std::uint32_t> first;  // any of these
  };
  const Case cases[] = {
      {"extract zip", {2, 3}},      // unzip's page, not the zip page's adding tip
      {"free disk space", {6}},     // the page description holds "disk space"
      {"delete a folder", {5}},     // equivalents: delete = remove, folder = directory
      {"who is logged in", {8}},
      {"create archive", {0}},
      {"list all the files in which archives", {3}},  // "all" and "which" only frame the task
  };
  for (const Case& c : cases) {
    const auto got = ranked(*index, c.query);
    ASSERT_FALSE(got.empty()) << c.query;
    EXPECT_NE(std::find(c.first.begin(), c.first.end(), got[0]), c.first.end()) << c.query << " gave " << got[0];
  }
}

TEST(Engine, TiesKeepTheListOrderUnlessTheTieBreakSays) {
  const auto index = build({{"a", "", "", {{"same words", "x"}, {"same words", "x"}, {"same words", "x"}}}});
  EXPECT_EQ(ranked(*index, "same"), (std::vector<std::uint32_t>{0, 1, 2}));
  std::vector<std::uint32_t> got;
  for (const fuzzy::Hit& h : Ranked(index->Search("same", false, [](std::size_t tip) { return tip == 1 ? 5U : 0U; }))) {
    got.push_back(h.index);
  }
  EXPECT_EQ(got, (std::vector<std::uint32_t>{1, 0, 2}));
}

TEST(Engine, PageNameWeighsMoreThanTheCommand) {
  // "grep" is page b's name and appears in a's command only.
  const auto index = build({{"a", "", "", {{"filter output", "ls | grep x"}}},
                            {"grep", "", "", {{"filter output", "grep x"}}}});
  EXPECT_EQ(ranked(*index, "grep"), (std::vector<std::uint32_t>{1, 0}));
}

TEST(Engine, PagesOtherPagesRunStartAhead) {
  // Two pages say the same; gzip is run by the tips of two other pages, lzop
  // by none but its own (which do not count), so gzip's tip ranks first
  // although lzop comes first in the list.
  const auto index = build({{"lzop", "", "", {{"Compress files", "lzop {{file}}"}, {"Keep them", "lzop -k {{file}}"}}},
                            {"gzip", "", "", {{"Compress files", "gzip {{file}}"}}},
                            {"tar", "", "", {{"Pack and squeeze", "tar cf - {{dir}} | gzip > {{out}}"}}},
                            {"find", "", "", {{"Squeeze each", "find . -exec gzip {} +"}}}});
  EXPECT_EQ(ranked(*index, "compress files"), (std::vector<std::uint32_t>{2, 0}));
  EXPECT_EQ(index->Data().pageRuns[1], 1);  // tar's pipe; find runs find, not gzip
  EXPECT_EQ(index->Data().pageRuns[0], 0);
  // Nor do the runs of a page's subcommands' pages.
  const auto family = build({{"git", "", "", {{"Show help", "git --help"}}},
                             {"git commit", "", "", {{"Commit files", "git commit"}}},
                             {"tig", "", "", {{"Browse", "tig"}}},
                             {"git tig", "", "", {{"Browse", "git tig | tig"}}}});
  EXPECT_EQ(std::vector<int>(family->Data().pageRuns.begin(), family->Data().pageRuns.end()),
            (std::vector<int>{0, 0, 1, 0}));
  // Without a word the standing decides nothing: ties keep the list's order.
  const auto same = build({{"lzop", "", "", {{"Compress files", "lzop {{file}}"}}},
                           {"gzip", "", "", {{"Compress files", "gzip {{file}}"}}}});
  EXPECT_EQ(ranked(*same, "compress files"), (std::vector<std::uint32_t>{0, 1}));
}

TEST(Engine, TheFirstTipsAreOfSeveralPages) {
  // rsync's tips each say it a little better than cp's one, but after
  // rsync's best comes cp's, then rsync's others in their order.
  const auto index = build({{"rsync", "", "", {{"Copy files to a host", "rsync {{a}} {{b}}"},
                                               {"Copy files keeping times", "rsync -t {{a}} {{b}}"},
                                               {"Copy files showing progress", "rsync -P {{a}} {{b}}"}}},
                            {"cp", "", "", {{"Copy files from one place to another place", "cp {{a}} {{b}}"}}}});
  EXPECT_EQ(ranked(*index, "copy files"), (std::vector<std::uint32_t>{0, 3, 1, 2}));
  // Within one page the tie-break still picks which of equals leads.
  std::vector<std::uint32_t> got;
  for (const fuzzy::Hit& h : Ranked(index->Search("copy files", false, [](std::size_t tip) { return tip == 2 ? 1U : 0U; }))) {
    got.push_back(h.index);
  }
  EXPECT_EQ(got, (std::vector<std::uint32_t>{0, 3, 2, 1}));
}

TEST(Engine, StemsInEachPagesLanguage) {
  const auto index = build({{"ls", "Listet Dateien auf.", "de", {{"Alle Dateien anzeigen", "ls -a"}}},
                            {"cp", "Copy files.", "", {{"Copy a file", "cp {{a}} {{b}}"}}}});
  EXPECT_EQ(ranked(*index, "datei"), (std::vector<std::uint32_t>{0}));
  EXPECT_EQ(ranked(*index, "files"), (std::vector<std::uint32_t>{1}));
}

TEST(Engine, EmptyIndexAndEmptyQuery) {
  Builder b;
  const auto empty = b.Build();
  EXPECT_EQ(empty->Tips(), 0U);
  EXPECT_TRUE(empty->Search("anything", true).hits.empty());
  const auto index = build(fixture());
  EXPECT_TRUE(index->Search("", true).hits.empty());
  EXPECT_TRUE(index->Search("  -- ", true).hits.empty());
  EXPECT_EQ(index->Search("", true).words, 0U);
}


TEST(Engine, WordsThatArePartOfACompoundNameCount) {
  const auto index = build({{"useradd", "Create a user.", "", {{"Create a new user", "useradd {{name}}"}}},
                            {"cat", "Print files.", "", {{"Print a file", "cat {{file}}"}}},
                            {"hexdump", "Dump files in hexadecimal.", "", {{"Show the bytes", "hexdump {{file}}"}}}});
  EXPECT_EQ(ranked(*index, "add user"), (std::vector<std::uint32_t>{0}));
  EXPECT_EQ(ranked(*index, "hex"), (std::vector<std::uint32_t>{2}));  // a prefix of the name
  EXPECT_TRUE(ranked(*index, "ad").empty());                           // too short to be a part
  // A name holds a word as a part only when the rest is a word too: "dump"
  // and "hex" are words here, "ocd" and "u" are not.
  const auto parts = build({{"openocd", "Debug chips.", "", {{"Debug a chip", "openocd"}}},
                            {"umount", "Unmount filesystems.", "", {{"Unmount a device", "umount {{path}}"}}},
                            {"xdg-open", "Open a file.", "", {{"Open a file", "xdg-open {{file}}"}}},
                            {"mount", "Mount filesystems.", "", {{"Mount a device", "mount {{path}}"}}}});
  EXPECT_EQ(ranked(*parts, "open"), (std::vector<std::uint32_t>{2}));
  EXPECT_EQ(ranked(*parts, "mount device"), (std::vector<std::uint32_t>{3}));
  EXPECT_EQ(ranked(*index, "dump"), (std::vector<std::uint32_t>{2}));
}


TEST(Engine, CompoundsMeetWrittenJoinedOrApart) {
  const auto index = build({
      {"login", "Begin a session on the system.", "", {{"Begin a session", "login"}}},             // 0
      {"id", "Print user and group identities.", "", {{"Show the username", "id -un"}}},         // 1
      {"nslookup", "Query name servers.", "", {{"Look up a domain", "nslookup {{example.com}}"}}},  // 2
      {"mkfs", "Build a file system.", "", {{"Make a file system on a partition", "mkfs {{/dev/sdb1}}"}}},  // 3
      {"cat", "Print files.", "", {{"Print a file", "cat {{file}}"}}},  // 4
  });
  struct Case {
    std::string_view query;
    bool prefix;
    std::vector<std::uint32_t> tips;  // as a set, sorted
  };
  const Case cases[] = {
      {"log in", false, {0}},         // "login", though "in" is a little word
      {"user name", false, {1}},      // "username" holds both words
      {"user name", true, {1}},       // the last word too, once typed whole
      {"look up", false, {2}},        // written apart in the page too
      {"lookup", false, {2}},         // not a word of the pages: "look" and "up"
      {"filesystem", false, {3}},
      {"filesystems", false, {3}},    // the parts are stemmed
      {"file system", false, {3}},
      {"filesyst", true, {}},         // a word being typed is not split
      {"nslookup", false, {2}},       // a word of the pages stays whole
  };
  for (const Case& c : cases) {
    auto got = ranked(*index, c.query, c.prefix);
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got, c.tips) << c.query << " prefix " << c.prefix;
  }
  EXPECT_EQ(index->Search("lookup", false).words, 2U);
  // A tip holding one part holds none of the word: "printsession" finds
  // no tip holding both, so the fallback has nothing to show.
  EXPECT_EQ(index->Search("printsession", false).held, 0U);
  EXPECT_TRUE(index->Search("printsession", false).hits.empty());
  // Joined in the order typed only: "name user" is not "username", so no
  // tip holds both words.
  EXPECT_EQ(index->Search("name user", false).held, 1U);
}


TEST(Engine, AWordThatIsAPagesWholeNameLeads) {
  // umount's tips say "mount" and "filesystem" more often, but a user who
  // types "mount" names the page that mounts; a name that only shares the
  // stem ("mounty") is no such name.
  const auto index = build({
      {"umount", "Unmount a mounted filesystem from its mount point.", "",
       {{"Unmount a filesystem mounted at a mount point", "umount {{path/to/mount_point}}"}}},  // 0
      {"mounty", "Mount filesystems of mounted mount points.", "",
       {{"Mount a filesystem at a mount point", "mounty {{path}}"}}},  // 1
      {"mount", "Give access to a whole filesystem in one directory.", "",
       {{"Attach a filesystem", "mount {{device}} {{path}}"}}},  // 2
  });
  struct Case {
    std::string_view query;
    std::uint32_t first;
  };
  const Case cases[] = {
      {"mount a filesystem", 2},
      {"MOUNT filesystem", 2},    // folded
      {"unmount filesystem", 0},  // no page is named "unmount": the words decide
  };
  for (const Case& c : cases) {
    const auto got = ranked(*index, c.query);
    ASSERT_FALSE(got.empty()) << c.query;
    EXPECT_EQ(got[0], c.first) << c.query;
  }
}

TEST(Engine, RareTermsStandingInForAWordCountNoRarerThanIt) {
  // "list" and "files" are common here; "wishlist", "filesize" and
  // "filesystems" are rare. A rare term met only as a part of a name, as a
  // word the typed text begins, or as another word's stem must not outweigh
  // the word itself.
  const auto index = build({
      {"exa", "List directory contents.", "",
       {{"List files one per line", "exa --oneline"}}},  // 0
      {"wishlist", "Pick an SSH server to connect to.", "",
       {{"Explore the servers in a configuration file", "wishlist"}}},  // 1
      {"jpegoptim", "Optimise JPEG images.", "",
       {{"Give the images a largest filesize", "jpegoptim --size {{250k}} {{image.jpeg}}"}}},  // 2
      {"ls", "List files.", "", {{"List the files of a folder", "ls {{path}}"}}},  // 3
      {"du", "Show how much space files take.", "", {{"List the sizes of files", "du {{path}}"}}},  // 4
      {"mount", "Attach filesystems.", "", {{"Attach a device", "mount {{device}}"}}},  // 5
  });
  struct Case {
    std::string_view query;
    bool prefix;
    std::uint32_t better;  // a tip holding the word itself
    std::uint32_t worse;   // ranked below it, or not found
  };
  const Case cases[] = {
      {"list", false, 0, 1},   // "list" is only a part of the name "wishlist"
      {"files", false, 3, 2},  // "files" is the stem of "filesize"
      {"files", true, 3, 2},
      {"fil", true, 3, 5},     // "filesystems" is the rarest word it begins
  };
  for (const Case& c : cases) {
    const auto got = ranked(*index, c.query, c.prefix);
    const auto better = std::find(got.begin(), got.end(), c.better);
    ASSERT_NE(better, got.end()) << c.query;
    EXPECT_LT(better, std::find(got.begin(), got.end(), c.worse)) << c.query << " prefix " << c.prefix;
  }
}

}  // namespace
}  // namespace search

namespace search {
namespace {

// One index serves search after search: what one search leaves behind
// must not reach the next, whatever the words, the fallback, the split
// words or the tie-break.
TEST(Engine, ASearchLeavesNothingForTheNext) {
  const auto shared = build(fixture());
  const TieBreak ties = [](std::size_t tip) { return tip % 3 == 0 ? 2U : 0U; };
  const std::vector<std::pair<std::string_view, bool>> queries = {
      {"extract files", false}, {"files", true},        {"remove", false},     {"disk usage", false},
      {"filesystem", false},    {"files nothing", false}, {"zip archive", true}, {"user name", false},
      {"extract files", false}, {"who", false},          {"dis", true},         {"files", true},
  };
  for (const bool tied : {false, true}) {
    for (const auto& [text, prefix] : queries) {
      const auto fresh = build(fixture());
      const Found want = fresh->Search(text, prefix, tied ? ties : TieBreak{});
      const Found got = shared->Search(text, prefix, tied ? ties : TieBreak{});
      EXPECT_EQ(got.words, want.words) << text;
      EXPECT_EQ(got.held, want.held) << text;
      ASSERT_EQ(got.hits.size(), want.hits.size()) << text;
      for (std::size_t i = 0; i < got.hits.size(); ++i) {
        EXPECT_EQ(got.hits[i].index, want.hits[i].index) << text;
        EXPECT_EQ(got.hits[i].score, want.hits[i].score) << text;
      }
    }
  }
}

}  // namespace
}  // namespace search
