#include "pages/alltips.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "../../bench/pagetree.h"
#include "app/memory.h"
#include "app/tiplines.h"
#include "config/clone.h"
#include "config/configurer.h"
#include "history/recall.h"
#include "history/record.h"
#include "history/store.h"
#include "pages/pages.h"
#include "pages/segment.h"
#include "search/engine.h"
#include "tipindex/index.h"

namespace fs = std::filesystem;

namespace {

// Parent folders are made first because ofstream does not create them. Binary mode keeps "\r\n"
// and stray bytes as given, and trunc lets a second call replace a file, as when the branch moves
// to another commit. The temporary stream closes at the end of its statement, so the file is
// complete on return.
void Put(const fs::path& p, std::string_view text) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary | std::ios::trunc) << text;
}

// Pages of odd shapes, beside the synthetic ones: every one must come out
// of all tips exactly as the parser and the segmenter see it.
const std::vector<std::pair<std::string, std::string>> kOddPages = {
    {"common/crlf.md", "# crlf\r\n\r\n> Line ends.\r\n\r\n- Extract:\r\n\r\n`tar -xf {{a}}`\r\n"},
    {"common/braces.md",
     "# braces\n\n- Odd:\n\n`{{{x}}} {{{{b}}}} echo }} {{}} a {{x}} b}}`\n\n- Open:\n\n`x {{never`\n"},
    {"common/short.md", "# short\n\n- \n\n`\n\n- x:\n\n``\n\n-\n\n`a`\n"},
    {"common/evil.md", "# evil\n\n- Move \x1b[5Aup:\n\n`printf '\x1b[31m{{red}}'`\n"},
    {"common/stop.md", "# stop\n\n- one:\n\n`one`\n\n- two:\n\ntwo\n\n- three:\n\n`three`\n"},
    {"common/grüß.md", "# grüß\n\n- Grüße:\n\n`echo {{grüß}} \xff {{a}}{{b}}`\n"},
    {"common/escaped.md",
     "# escaped\n\n- Escaped braces:\n\n`docker inspect {{[-f|--format]}} '\\{\\{.Id\\}\\}'`\n\n"
     "- Inside a placeholder:\n\n`cmake -G {{\\{\\{Generator\\}\\}}} \\{ \\}\\}`\n"},
    {"linux/only.md", "# only\n\n- Linux only:\n\n`only {{x}}`\n"},
};

class AllTipsTest : public ::testing::Test {
 protected:
  // The directory RepoDir() names is wiped here and again in TearDown, so it must never be a real
  // clone. Clearing it first keeps pages of an earlier run out of the comparison.
  void SetUp() override {
    repo_ = config::RepoDir();
    fs::remove_all(repo_);
    unsetenv("VESK_OS");
    benchtree::WriteTree(repo_, benchtree::GeneratePages(400));
    for (const auto& [rel, text] : kOddPages) Put(repo_ / "pages" / rel, text);
    // A clone as the key reads it.
    Put(repo_ / ".git/HEAD", "ref: refs/heads/main\n");
    // HEAD names the branch and this file holds its commit id; 40 equal letters have the form of
    // one. Writing another letter later stands for a new commit.
    Put(repo_ / ".git/refs/heads/main", std::string(40, 'a') + "\n");
    Put(repo_ / ".git/index", "DIRC");
    char tmpl[] = "/tmp/vesk-alltips-XXXXXX";
    // mkdtemp replaces the X's in place, which is why the template is a writable array.
    cache_ = ::mkdtemp(tmpl);
    // The "vesk" folder is deliberately not created: Save has to make it, and its absence shows
    // that nothing was saved.
    index_ = (cache_ / "vesk/tips.index").string();
  }
  void TearDown() override {
    fs::remove_all(repo_);
    fs::remove_all(cache_);
  }

  std::shared_ptr<pages::AllTips> Load() {
    auto all = pages::AllTips::Load(config::PagePlaces(), index_);
    EXPECT_TRUE(all);
    return all ? *all : nullptr;
  }

  // All tips as ReadAll gives them, in the same order, drawn the same.
  void ExpectAsReadAll(const pages::AllTips& all) {
    const auto page = pages::ReadAll(config::PagePlaces());
    ASSERT_TRUE(page);
    const auto& tips = (*page)->tips;
    ASSERT_EQ(all.Size(), tips.size());
    ASSERT_GT(tips.size(), 1000u);
    app::ItemBytes a, b;
    for (std::size_t i = 0; i < tips.size(); ++i) {
      const pages::Tip& want = *tips[i];
      const tipindex::Tip got = all[i];
      ASSERT_EQ(got.desc, want.desc) << i;
      ASSERT_EQ(got.command(), want.cmd.command) << i;
      const pages::TipRef record = all.Record(i);
      EXPECT_EQ(record->desc, want.desc) << i;
      EXPECT_EQ(record->cmd.command, want.cmd.command) << i;
      std::size_t at = 0;
      const std::vector<pages::Piece> pieces = pages::Segment(want.cmd.command);
      ASSERT_EQ(got.pieces.size(), pieces.size()) << want.cmd.command;
      for (std::size_t k = 0; k < pieces.size(); ++k) {
        EXPECT_EQ(at, pieces[k].start) << want.cmd.command;
        EXPECT_EQ(got.pieces[k].length(), pieces[k].length) << want.cmd.command;
        EXPECT_EQ(got.pieces[k].placeholder(), pieces[k].placeholder) << want.cmd.command;
        at += got.pieces[k].length();
      }
      for (const bool colour : {false, true}) {
        std::string x, y;
        a.FirstLine(want, i % 2 == 0, colour, x);
        b.FirstLine(got, i % 2 == 0, colour, y);
        a.SecondLine(want, colour, x);
        b.SecondLine(got, colour, y);
        ASSERT_EQ(x, y) << i;
      }
    }
  }

  // All tips from the index good with byte `at` flipped: in the file
  // before the load, or written over it in place (as cp does: the same
  // file, other bytes) after it. Null unless taken from the index.
  std::shared_ptr<pages::AllTips> LoadSpoiled(const std::string& good, std::size_t at, bool afterLoad) {
    std::string bad = good;
    bad[at] = static_cast<char>(bad[at] ^ 0x5a);
    if (!afterLoad) Put(index_, bad);
    auto warm = Load();
    if (!warm || !warm->FromIndex()) return nullptr;
    if (afterLoad) std::ofstream(index_, std::ios::binary | std::ios::in | std::ios::out) << bad;
    return warm;
  }

  fs::path repo_;
  fs::path cache_;
  std::string index_;
};

TEST_F(AllTipsTest, ReadFromThePagesAsReadAllReadsThem) {
  const auto all = Load();
  ASSERT_TRUE(all);
  EXPECT_FALSE(all->FromIndex());
  ExpectAsReadAll(*all);
  EXPECT_FALSE(fs::exists(index_)) << "written before Save";
}

TEST_F(AllTipsTest, SavedAndTakenFromTheIndexTheSame) {
  auto cold = Load();
  ASSERT_TRUE(cold);
  cold->Save();
  ASSERT_TRUE(fs::is_regular_file(index_));
  const auto warm = Load();
  ASSERT_TRUE(warm);
  EXPECT_TRUE(warm->FromIndex());
  ExpectAsReadAll(*warm);
  // A warm run writes nothing.
  const auto before = fs::last_write_time(index_);
  warm->Save();
  EXPECT_EQ(fs::last_write_time(index_), before);
}

TEST_F(AllTipsTest, AnotherCommitMakesTheIndexStale) {
  auto cold = Load();
  ASSERT_TRUE(cold);
  cold->Save();
  // The extra page makes a wrongly reused index visible: it would lack the tip of "new", and the
  // size check against ReadAll would fail.
  Put(repo_ / "pages/common/new.md", "# new\n\n- A new page:\n\n`new {{x}}`\n");
  Put(repo_ / ".git/refs/heads/main", std::string(40, 'b') + "\n");
  auto next = Load();
  ASSERT_TRUE(next);
  EXPECT_FALSE(next->FromIndex());
  ExpectAsReadAll(*next);
  // Saving again has to replace the stale index, or the next load would not be warm under the new
  // commit id.
  next->Save();
  const auto warm = Load();
  ASSERT_TRUE(warm);
  EXPECT_TRUE(warm->FromIndex());
  ExpectAsReadAll(*warm);
}

// Piece records of an index under the right key that do not put the
// placeholders where the segmenter does (as a hostile writer would make
// them, to draw a command other than the one filled in) change nothing that
// is drawn: the placeholders drawn are the segmenter's.
TEST_F(AllTipsTest, PieceRecordsOfTheIndexChangeNothingDrawn) {
  const auto key = pages::AllTipsKey(config::PagePlaces());
  ASSERT_TRUE(key);
  using tipindex::Piece;
  const std::string line = "`ls {{a}}; rm {{b}}`";
  const pages::TipRef want = pages::MakeTip("List", line);
  // "ls {{a}}; rm {{b}}" (18 bytes) as recorded.
  const std::vector<std::pair<const char*, std::vector<Piece>>> cases = {
      {"as segmented", {Piece::Of(3, false), Piece::Of(5, true), Piece::Of(5, false), Piece::Of(5, true)}},
      {"two placeholders as one", {Piece::Of(3, false), Piece::Of(15, true)}},
      {"a placeholder as text", {Piece::Of(3, false), Piece::Of(5, true), Piece::Of(10, false)}},
      {"all text", {Piece::Of(18, false)}},
  };
  for (const auto& [name, pieces] : cases) {
    tipindex::Builder forged(*key);
    forged.Add("List", line, pieces);
    // The folder as vesk makes it, whatever the umask: one others may
    // write is not trusted.
    fs::create_directories(fs::path(index_).parent_path());
    fs::permissions(fs::path(index_).parent_path(), fs::perms::owner_all);
    ASSERT_TRUE(forged.Write(index_)) << name;
    auto all = Load();
    ASSERT_TRUE(all);
    ASSERT_TRUE(all->FromIndex()) << name;
    ASSERT_EQ(all->Size(), 1u);
    app::ItemBytes a, b;
    for (const bool colour : {false, true}) {
      std::string x, y;
      a.SecondLine(*want, colour, x);
      b.SecondLine((*all)[0], colour, y);
      EXPECT_EQ(y, x) << name << " colour " << colour;
    }
    const auto lines = app::RenderItem((*all)[0], false);
    EXPECT_EQ(lines, app::RenderItem(*want, {}, false)) << name;
  }
}

TEST_F(AllTipsTest, NoCloneNoIndex) {
  // Without .git there is no commit to tie an index to, so Save must not even create the folder,
  // while the tips still come from the pages.
  fs::remove_all(repo_ / ".git");
  auto all = Load();
  ASSERT_TRUE(all);
  all->Save();
  EXPECT_FALSE(fs::exists(cache_ / "vesk"));
  ExpectAsReadAll(*all);
}

TEST_F(AllTipsTest, WithoutAnIndexPathNothingIsWritten) {
  auto all = pages::AllTips::Load(config::PagePlaces(), std::nullopt);
  ASSERT_TRUE(all);
  (*all)->Save();
  EXPECT_TRUE(fs::is_empty(cache_));
  ExpectAsReadAll(**all);
}

}  // namespace

namespace {

std::vector<std::uint32_t> WordHits(const pages::AllTips& all, std::string_view text) {
  std::vector<std::uint32_t> out;
  const auto words = all.Words();
  if (!words) return out;
  for (const fuzzy::Hit& h : search::Ranked(words->Search(text, true))) out.push_back(h.index);
  return out;
}

// The word search of a warm run comes from the index: the pages could be
// gone, and it finds what the cold run found, page names and descriptions
// included.
TEST_F(AllTipsTest, TheWordSearchOfAWarmRunReadsNoPage) {
  Put(repo_ / "pages/common/zz-unzip.md",
      "# zz unzip\n\n> Extract files from Zip archives.\n> More information: <https://x.org>.\n\n"
      "- Extract all files:\n\n`unzip {{archive.zip}}`\n");
  auto cold = Load();
  ASSERT_TRUE(cold);
  const std::vector<std::string_view> queries = {"extract zip", "archives", "zz unzip", "linux only",
                                                 "information"};
  std::vector<std::vector<std::uint32_t>> want;
  for (std::string_view q : queries) want.push_back(WordHits(*cold, q));
  ASSERT_FALSE(want[0].empty());
  EXPECT_TRUE(want[4].empty() || cold->PageName(want[4][0]) != "zz unzip");  // links are no words
  const std::string name(cold->PageName(want[0][0]));
  cold->Save();

  const auto warm = Load();
  ASSERT_TRUE(warm);
  ASSERT_TRUE(warm->FromIndex());
  // Now the pages go: whatever the warm run needs must be in the index.
  fs::rename(repo_ / "pages", repo_ / "pages.gone");
  for (std::size_t i = 0; i < queries.size(); ++i) EXPECT_EQ(WordHits(*warm, queries[i]), want[i]) << queries[i];
  EXPECT_EQ(warm->PageName(want[0][0]), name);
  fs::rename(repo_ / "pages.gone", repo_ / "pages");
}

}  // namespace

namespace {

// The word part of the index is checked apart from the tips: when it was
// spoiled, before the load or after it, the tips still come from the
// index and the word search is built from the pages, finding what the
// cold run found.
TEST_F(AllTipsTest, ASpoiledWordPartIsAMissForTheWordSearchAlone) {
  auto cold = Load();
  ASSERT_TRUE(cold);
  const std::vector<std::string_view> queries = {"linux only", "extract", "grüße"};
  std::vector<std::vector<std::uint32_t>> want;
  for (std::string_view q : queries) want.push_back(WordHits(*cold, q));
  ASSERT_FALSE(want[0].empty());
  cold->Save();
  std::string good;
  {
    std::ifstream in(index_, std::ios::binary);
    good.assign(std::istreambuf_iterator<char>(in), {});
  }
  std::uint32_t wordsAt = 0;
  ASSERT_GT(good.size(), 72u);
  std::memcpy(&wordsAt, good.data() + 64, 4);
  ASSERT_LT(wordsAt + 8, good.size());

  struct Case {
    const char* name;
    std::size_t at;  // the byte flipped
    bool afterLoad;
  };
  const std::vector<Case> cases = {
      {"first byte, before the load", wordsAt, false},
      {"a count, before the load", wordsAt + 4, false},
      {"last byte, before the load", good.size() - 1, false},
      {"middle byte, after the load", wordsAt + (good.size() - wordsAt) / 2, true},
      {"first byte, after the load", wordsAt, true},
  };
  for (const Case& c : cases) {
    const auto warm = LoadSpoiled(good, c.at, c.afterLoad);
    ASSERT_TRUE(warm) << c.name;
    for (std::size_t i = 0; i < queries.size(); ++i) {
      EXPECT_EQ(WordHits(*warm, queries[i]), want[i]) << c.name << ": " << queries[i];
    }
    ExpectAsReadAll(*warm);
    Put(index_, good);
  }
}

}  // namespace

namespace {

std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

std::uint32_t At32(const std::string& b, std::size_t at) {
  std::uint32_t v = 0;
  std::memcpy(&v, b.data() + at, 4);
  return v;
}

// Where part i of an index file (its blocks of tips, then the chunks of
// its lookup) begins: the first 8 bytes of its row in the tables.
std::size_t PartAt(const std::string& b, std::size_t i) {
  std::uint64_t at = 0;
  std::memcpy(&at, b.data() + At32(b, 48) + i * 24, 8);
  return static_cast<std::size_t>(at);
}

// The places of commands among all tips' commands, found by looking at
// every tip.
std::vector<std::pair<std::size_t, std::size_t>> ScanFor(const pages::AllTips& all,
                                                         const std::vector<std::string_view>& commands) {
  std::vector<std::pair<std::size_t, std::size_t>> found;
  for (std::size_t c = 0; c < commands.size(); ++c) {
    for (std::size_t i = 0; i < all.Size(); ++i) {
      if (all[i].command() == commands[c]) found.emplace_back(c, i);
    }
  }
  return found;
}

}  // namespace

// The tips of commands are found the same from the index's lookup as from
// the pages, and when a block of the index, or a chunk of its lookup, is
// spoiled (before the load or after it), the tips come from the pages, as
// ReadAll gives them, and the next Save writes the index anew.
TEST_F(AllTipsTest, ABadBlockOrLookupReadsThePagesAgain) {
  auto cold = Load();
  ASSERT_TRUE(cold);
  const std::vector<std::string_view> commands = {cold->operator[](900).command(), "no such command",
                                                  cold->operator[](3).command(),
                                                  cold->operator[](cold->Size() - 1).command()};
  const auto want = ScanFor(*cold, commands);
  ASSERT_GE(want.size(), 3u);
  EXPECT_EQ(cold->WithCommands(commands), want);
  cold->Save();
  const std::string good = Slurp(index_);
  const std::size_t blocks = At32(good, 52);
  ASSERT_GT(blocks, 3u);
  {
    const auto warm = Load();
    ASSERT_TRUE(warm->FromIndex());
    const std::vector<std::string> copied(commands.begin(), commands.end());
    const std::vector<std::string_view> asked(copied.begin(), copied.end());
    EXPECT_EQ(warm->WithCommands(asked), want);
    EXPECT_TRUE(warm->FromIndex());
  }
  struct Case {
    const char* name;
    std::size_t at;  // the byte flipped
    bool afterLoad;
    bool lookup;  // whether only the lookup is spoiled
  };
  const std::vector<Case> cases = {
      {"a block's text, before the load", PartAt(good, 2) + 700, false, false},
      {"a block's records, after the load", PartAt(good, 2) + 12, true, false},
      {"the last block, after the load", PartAt(good, blocks) - 3, true, false},
      {"the lookup, before the load", PartAt(good, blocks) + 4, false, true},
  };
  for (const Case& c : cases) {
    const auto warm = LoadSpoiled(good, c.at, c.afterLoad);
    ASSERT_TRUE(warm) << c.name;
    const std::vector<std::string> copied(commands.begin(), commands.end());
    const std::vector<std::string_view> asked(copied.begin(), copied.end());
    EXPECT_EQ(warm->WithCommands(asked), want) << c.name;
    ExpectAsReadAll(*warm);
    EXPECT_EQ(warm->FromIndex(), c.lookup) << c.name;
    warm->Save();
    EXPECT_EQ(Slurp(index_) == good, !c.lookup) << c.name;
    Put(index_, good);
  }
}

// A run that makes no word search's index (static output) writes the tips
// alone; the first run that makes one from the pages writes the index
// again with it, the tips as they were, and the run after that reads no
// page for its word search.
TEST_F(AllTipsTest, AnIndexWrittenWithoutWordsGetsThemFromTheRunThatMakesThem) {
  const std::vector<std::string_view> queries = {"extract", "linux only", "grüße"};
  std::vector<std::vector<std::uint32_t>> want;
  {
    auto beside = Load();
    ASSERT_TRUE(beside);
    for (std::string_view q : queries) want.push_back(WordHits(*beside, q));
  }
  ASSERT_FALSE(want[0].empty());
  auto cold = pages::AllTips::Load(config::PagePlaces(), index_, pages::AllTips::WordIndex::Later);
  ASSERT_TRUE(cold);
  (*cold)->Save();
  const std::string plain = Slurp(index_);
  ASSERT_GT(plain.size(), 72u);
  EXPECT_EQ(At32(plain, 68), 0u) << "no word part";

  {
    // A warm run that makes no word search writes nothing.
    const auto warm = Load();
    ASSERT_TRUE(warm->FromIndex());
    warm->Save();
    EXPECT_TRUE(Slurp(index_) == plain);
  }
  {
    const auto warm = Load();
    ASSERT_TRUE(warm->FromIndex());
    for (std::size_t i = 0; i < queries.size(); ++i) EXPECT_EQ(WordHits(*warm, queries[i]), want[i]) << queries[i];
    warm->Save();
  }
  const std::string whole = Slurp(index_);
  EXPECT_GT(At32(whole, 68), 0u) << "a word part";
  // The same tips: everything after the header (80 bytes) up to the word part.
  EXPECT_TRUE(whole.substr(80, At32(plain, 64) - 80) == plain.substr(80, At32(plain, 64) - 80));

  const auto next = Load();
  ASSERT_TRUE(next->FromIndex());
  ExpectAsReadAll(*next);
  fs::rename(repo_ / "pages", repo_ / "pages.gone");
  for (std::size_t i = 0; i < queries.size(); ++i) EXPECT_EQ(WordHits(*next, queries[i]), want[i]) << queries[i];
  fs::rename(repo_ / "pages.gone", repo_ / "pages");
  next->Save();
  EXPECT_TRUE(Slurp(index_) == whole);
}

// The tips run come first by the index's lookup, which names tips by a
// hash of their command without reading them. A lookup sealed with
// matching checksums whose every entry names the next tip lists no tip
// first whose command was not run; a good one lists the same tips as the
// pages give, asked for a screenful at a time or all at once.
TEST_F(AllTipsTest, TipsRunFirstAreNeverTipsThatALookupNamesWrongly) {
  auto cold = Load();
  ASSERT_TRUE(cold);
  std::string records;
  std::vector<std::string> run;
  for (std::size_t i = 0; i < 3 * 72; i += 3) {
    run.emplace_back((*cold)[i].command());
    records += history::Encode({1'700'000'000 + static_cast<std::int64_t>(i), "page", run.back(), "", {}});
  }
  // Commands no page holds any longer, run last: listed nowhere, and
  // passed over a few lookups at a time.
  for (int i = 0; i < 300; ++i) {
    records += history::Encode({1'700'000'500 + i, "page", "gone " + std::to_string(i), "", {}});
  }
  const auto pastOf = [&] {
    history::FileBytes bytes{std::make_unique<char[]>(records.size()), records.size()};
    std::memcpy(bytes.data.get(), records.data(), records.size());
    return history::History::FromBytes(std::move(bytes));
  };
  const history::History past = pastOf();
  constexpr std::int64_t kNow = 1'700'001'000;
  const std::vector<history::Ran> ranked = past.Frecent(kNow);
  // Every tip listed first, asked for as a list walking down asks.
  const auto listed = [&](const std::shared_ptr<pages::AllTips>& all, std::size_t step) {
    app::RanTips ran(all, ranked);
    std::vector<std::size_t> tips;
    for (;;) {
      const std::vector<std::size_t> next = ran.Next(step);
      tips.insert(tips.end(), next.begin(), next.end());
      if (next.size() < step) return tips;
    }
  };
  const std::vector<std::size_t> fromPages = listed(cold, 1000);
  ASSERT_GE(fromPages.size(), run.size());
  EXPECT_EQ(listed(cold, 5), fromPages);
  cold->Save();
  const std::string good = Slurp(index_);
  {
    const auto warm = Load();
    ASSERT_TRUE(warm->FromIndex());
    EXPECT_EQ(listed(warm, 1000), fromPages);
    EXPECT_EQ(listed(warm, 5), fromPages);
    EXPECT_EQ(listed(warm, 1), fromPages);
  }

  std::string forged = good;
  const std::uint32_t tips = At32(good, 40);
  const std::uint32_t blocks = At32(good, 52), chunks = At32(good, 60);
  const auto put = [&](std::size_t at, const auto& v) { std::memcpy(forged.data() + at, &v, sizeof v); };
  for (std::uint32_t c = 0; c < chunks; ++c) {
    const std::size_t row = At32(good, 48) + (blocks + c) * 24;
    const std::size_t at = PartAt(good, blocks + c), size = At32(good, row + 8);
    for (std::size_t e = at; e < at + size; e += 16) put(e + 8, (At32(good, e + 8) + 1) % tips);
    put(row + 16, tipindex::Checksum(std::span<const char>(forged).subspan(at, size)));
  }
  const std::size_t tablesEnd = At32(good, 56) + chunks * 24;
  put(16, tipindex::Checksum(std::span<const char>(forged).first(tablesEnd).subspan(24)));
  Put(index_, forged);
  const auto warm = Load();
  ASSERT_TRUE(warm->FromIndex());
  const std::vector<std::size_t> first = listed(warm, 5);
  ASSERT_TRUE(warm->FromIndex()) << "the forged lookup was taken";
  EXPECT_NE(first, fromPages);
  for (std::size_t k = 0; k < first.size(); ++k) {
    EXPECT_NE(std::find(run.begin(), run.end(), (*warm)[first[k]].command()), run.end()) << k;
  }
}
