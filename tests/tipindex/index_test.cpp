#include "tipindex/index.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "base/uniquefd.h"

#include <atomic>
#include <bit>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using tipindex::Piece;

// Lets the tables write 0 or 1 for the placeholder flag. The length counts bytes and takes in the
// braces, so {{archive}} is 7 + 4 = 11 and {{grüß}}, with two letters of two bytes each, is 6 + 4
// = 10.
constexpr Piece P(std::uint32_t length, int placeholder) { return Piece::Of(length, placeholder != 0); }

// One tip as passed to Builder::Add and as expected back. The refused tips further down use it
// too, with desc as the name of the case.
struct TipCase {
  std::string desc;
  std::string line;
  // In order and without gaps, the lengths add up to the command, which is the line without its
  // first and last byte: 8 + 11 = 19 for the tar tip. A command with no bytes has no pieces.
  std::vector<Piece> pieces;
};

// Tips of every shape the loader must give back as they went in.
const std::vector<TipCase> kTips = {
    {"Extract an archive", "`tar -xf {{archive}}`", {P(8, 0), P(11, 1)}},
    {"", "`ls`", {P(2, 0)}},
    {"A lone backtick", "`", {}},
    {"An empty command", "``", {}},
    {"Two places", "`cp {{a}} {{b}}`", {P(3, 0), P(5, 1), P(1, 0), P(5, 1)}},
    {"Ends in another byte", "`x {{y}}!", {P(2, 0), P(5, 1)}},
    {"Grüße \x1b[31m", "`echo {{grüß}}`", {P(5, 0), P(10, 1)}},
};

tipindex::Builder Filled(std::string_view key) {
  tipindex::Builder b(key);
  for (const TipCase& t : kTips) b.Add(t.desc, t.line, t.pieces);
  return b;
}

// Bytes returns an empty string when a tip was refused. The ASSERT macros need a void function, so
// this records the failure and still returns.
std::string Good() {
  std::string bytes = Filled("key").Bytes();
  if (bytes.empty()) ADD_FAILURE() << "the builder refused the tips";
  return bytes;
}

// A wrong size must end this helper at once, because the loop indexes the view up to kTips.size().
void ExpectTips(const tipindex::View& v) {
  ASSERT_EQ(v.Size(), kTips.size());
  for (std::size_t i = 0; i < kTips.size(); ++i) {
    const tipindex::Tip t = v[i];
    EXPECT_EQ(t.desc, kTips[i].desc) << i;
    EXPECT_EQ(t.line, kTips[i].line) << i;
    EXPECT_EQ(std::vector<Piece>(t.pieces.begin(), t.pieces.end()), kTips[i].pieces) << i;
  }
}

// The same of a loaded index, every block read as a tip of it is asked for.
void ExpectTips(const tipindex::Index& index) {
  ASSERT_EQ(index.Size(), kTips.size());
  for (std::size_t i = 0; i < kTips.size(); ++i) {
    const std::optional<tipindex::Tip> t = index.Get(i);
    ASSERT_TRUE(t) << i;
    EXPECT_EQ(t->desc, kTips[i].desc) << i;
    EXPECT_EQ(t->line, kTips[i].line) << i;
    EXPECT_EQ(std::vector<Piece>(t->pieces.begin(), t->pieces.end()), kTips[i].pieces) << i;
  }
}

// Tests that go on to read tips keep the bytes in a named string; those that pass a temporary only
// ask whether the open succeeded.
std::optional<tipindex::View> Open(const std::string& bytes, std::string_view key = "key") {
  return tipindex::View::Open(std::span<const char>(bytes), key);
}

TEST(TipIndex, GivesBackEveryTipAsAdded) {
  const std::string bytes = Good();
  const auto v = Open(bytes);
  ASSERT_TRUE(v);
  ExpectTips(*v);
  EXPECT_EQ((*v)[0].command(), "tar -xf {{archive}}");
  EXPECT_EQ((*v)[2].command(), "");
  EXPECT_EQ((*v)[5].command(), "x {{y}}");
}

TEST(TipIndex, JoinedBlocksGiveTheTipsInTheOrderAsked) {
  // The tips spread over two blocks, odd ones in the second, and joined
  // back in their first order: the same bytes as one block of them all.
  tipindex::Builder even(""), odd("");
  // Each entry is a block number and a position in that block. Size() is read before Add, so it is
  // the position the tip is about to get: tip 3 is the second odd one and becomes {1, 1}.
  std::vector<tipindex::TipAt> order;
  for (std::size_t i = 0; i < kTips.size(); ++i) {
    tipindex::Builder& b = i % 2 == 0 ? even : odd;
    order.push_back({static_cast<std::uint32_t>(i % 2), static_cast<std::uint32_t>(b.Size())});
    b.Add(kTips[i].desc, kTips[i].line, kTips[i].pieces);
  }
  const tipindex::Builder* blocks[] = {&even, &odd};
  // The key of the joined index is the one passed here, which Open uses by default.
  const std::string bytes = tipindex::Join("key", blocks, order);
  const auto v = Open(bytes);
  ASSERT_TRUE(v);
  ExpectTips(*v);
  // A place that is not there joins nothing.
  order.push_back({2, 0});
  EXPECT_EQ(tipindex::Join("key", blocks, order), "");
  // Overwrites the bad entry instead of adding another, so this is the only wrong place in the
  // order. Block 1 exists but holds just three tips.
  order.back() = {1, 99};
  EXPECT_EQ(tipindex::Join("key", blocks, order), "");
}

TEST(TipIndex, NoTipsIsAnIndexToo) {
  // An index without tips still has bytes that open, unlike the empty string that stands for a
  // refusal.
  const std::string bytes = tipindex::Builder("k").Bytes();
  const auto v = Open(bytes, "k");
  ASSERT_TRUE(v);
  EXPECT_EQ(v->Size(), 0u);
}

TEST(TipIndex, AnotherKeyIsAMiss) {
  const std::string bytes = Good();
  // The key has to match exactly: a prefix, a trailing space and another case all miss.
  for (const char* key : {"", "ke", "key ", "KEY"}) EXPECT_FALSE(Open(bytes, key)) << key;
}

TEST(TipIndex, EveryTruncationIsAMiss) {
  const std::string bytes = Good();
  for (std::size_t n = 0; n < bytes.size(); ++n) {
    EXPECT_FALSE(Open(bytes.substr(0, n))) << n;
  }
  // One byte too many is refused as well, so the length must be exact in both directions.
  EXPECT_FALSE(Open(bytes + '\0'));
}

TEST(TipIndex, EveryFlippedBitIsAMiss) {
  const std::string good = Good();
  for (std::size_t i = 0; i < good.size(); ++i) {
    // The lowest and the highest bit of each byte are tried, the header and the stored checksum
    // included.
    for (const int bit : {0x01, 0x80}) {
      std::string bytes = good;
      bytes[i] = static_cast<char>(bytes[i] ^ bit);
      EXPECT_FALSE(Open(bytes)) << "byte " << i << " bit " << int(bit);
    }
  }
}

// Header fields by their place in the file.
enum Field : std::size_t {
  kVersion = 8,
  kOrder = 12,
  kFileSize = 24,
  kKeyOffset = 32,
  kKeySize = 36,
  kTipCount = 40,
  kTipsPerBlock = 44,
  kBlockOffset = 48,
  kBlockCount = 52,
  kChunkOffset = 56,
  kChunkCount = 60,
  kExtraOffset = 64,
  kExtraSize = 68,
};

// Copies the bytes because the offset need not be aligned for a 32-bit read; the value is in the
// machine's own byte order. The caller keeps at + 4 within the string.
std::uint32_t Get32(const std::string& b, std::size_t at) {
  std::uint32_t v;
  std::memcpy(&v, b.data() + at, 4);
  return v;
}

void Put32(std::string& b, std::size_t at, std::uint32_t v) { std::memcpy(b.data() + at, &v, 4); }

std::uint64_t Get64(const std::string& b, std::size_t at) {
  std::uint64_t v;
  std::memcpy(&v, b.data() + at, 8);
  return v;
}

// A row of the tables (blocks, then the lookup's chunks): offset, size,
// count, checksum.
constexpr std::size_t kRowBytes = 24;
std::size_t Row(const std::string& b, std::size_t i) { return Get32(b, kBlockOffset) + i * kRowBytes; }
// Where part i (a block, then a chunk) begins.
std::size_t PartAt(const std::string& b, std::size_t i) { return static_cast<std::size_t>(Get64(b, Row(b, i))); }
std::size_t TablesEnd(const std::string& b) { return Get32(b, kChunkOffset) + Get32(b, kChunkCount) * kRowBytes; }

// Seals bytes again with checksums that match, as a hostile writer
// would: each part's where its row says it lies (inside the file), then
// the header's; only the structure checks stand between them and the
// reader.
void ResealHeader(std::string& b) {
  const std::uint64_t sum = tipindex::Checksum(std::span<const char>(b).first(TablesEnd(b)).subspan(24));
  std::memcpy(b.data() + 16, &sum, 8);
}

void Reseal(std::string& b) {
  const std::size_t parts = std::size_t{Get32(b, kBlockCount)} + Get32(b, kChunkCount);
  if (TablesEnd(b) > b.size()) return;
  for (std::size_t i = 0; i < parts; ++i) {
    const std::uint64_t at = Get64(b, Row(b, i));
    const std::uint64_t size = Get32(b, Row(b, i) + 8);
    if (at > b.size() || size > b.size() - at) continue;
    const std::uint64_t sum = tipindex::Checksum(std::span<const char>(b).subspan(at, size));
    std::memcpy(b.data() + Row(b, i) + 16, &sum, 8);
  }
  ResealHeader(b);
}

// The control for the next test: if Reseal used the wrong range or place, every crafted case would
// miss for that reason alone.
TEST(TipIndex, ResealedGoodBytesStayGood) {
  std::string bytes = Good();
  Reseal(bytes);
  EXPECT_TRUE(Open(bytes));
}

TEST(TipIndex, CraftedFieldsWithAMatchingChecksumAreAMiss) {
  struct Case {
    const char* name;
    void (*craft)(std::string&);
  };
  // Where tip 0's record and its first piece lie, and block 0's row.
  static const auto tip0 = [](const std::string& b) { return PartAt(b, 0) + 8; };
  static const auto piece0 = [](const std::string& b) { return PartAt(b, 0) + 8 + Get32(b, Row(b, 0) + 12) * 24; };
  static const auto row0 = [](const std::string& b) { return Row(b, 0); };
  const std::vector<Case> cases = {
      {"an older version", [](std::string& b) { Put32(b, kVersion, 3); }},
      {"a newer version", [](std::string& b) { Put32(b, kVersion, 6); }},
      {"extra into the lookup", [](std::string& b) { Put32(b, kExtraOffset, Get32(b, kExtraOffset) - 8); Put32(b, kExtraSize, Get32(b, kExtraSize) + 8); }},
      {"extra offset past the end", [](std::string& b) { Put32(b, kExtraOffset, 0xfffffff0); }},
      {"misaligned extra", [](std::string& b) { Put32(b, kExtraOffset, Get32(b, kExtraOffset) - 1); Put32(b, kExtraSize, Get32(b, kExtraSize) + 1); }},
      {"other byte order", [](std::string& b) { Put32(b, kOrder, 0x04030201); }},
      {"file size too large", [](std::string& b) { Put32(b, kFileSize, Get32(b, kFileSize) + 1); }},
      {"key past the end", [](std::string& b) { Put32(b, kKeySize, 0xffffffff); }},
      {"key inside the header", [](std::string& b) { Put32(b, kKeyOffset, 0); }},
      {"huge tip count", [](std::string& b) { Put32(b, kTipCount, 0xffffffff); }},
      {"one tip more", [](std::string& b) { Put32(b, kTipCount, Get32(b, kTipCount) + 1); }},
      {"one block more", [](std::string& b) { Put32(b, kBlockCount, Get32(b, kBlockCount) + 1); }},
      {"other tips per block", [](std::string& b) { Put32(b, kTipsPerBlock, 64); }},
      {"misaligned tables", [](std::string& b) { Put32(b, kBlockOffset, Get32(b, kBlockOffset) + 1); }},
      {"chunks not a power of two", [](std::string& b) { Put32(b, kChunkCount, 3); }},
      {"huge chunk count", [](std::string& b) { Put32(b, kChunkCount, 0x80000000); }},
      {"block past the end", [](std::string& b) { Put32(b, row0(b), 0xfffffff0); }},
      {"block over the tables", [](std::string& b) { Put32(b, row0(b), Get32(b, row0(b)) - 8); }},
      {"block size past the next", [](std::string& b) { Put32(b, row0(b) + 8, Get32(b, row0(b) + 8) + 8); }},
      {"block one tip short", [](std::string& b) { Put32(b, row0(b) + 12, Get32(b, row0(b) + 12) - 1); }},
      {"chunk one entry more", [](std::string& b) { Put32(b, Row(b, 1) + 12, Get32(b, Row(b, 1) + 12) + 1); }},
      {"piece count past the block", [](std::string& b) { Put32(b, PartAt(b, 0), Get32(b, PartAt(b, 0)) + 1); }},
      {"text size past the block", [](std::string& b) { Put32(b, PartAt(b, 0) + 4, Get32(b, PartAt(b, 0) + 4) + 9); }},
      {"lookup names no tip", [](std::string& b) { Put32(b, PartAt(b, 1) + 8, 0xffff); }},
      {"lookup's spare bytes set", [](std::string& b) { Put32(b, PartAt(b, 1) + 12, 1); }},
      {"lookup out of order",
       [](std::string& b) {
         const std::size_t at = PartAt(b, 1);
         std::string first = b.substr(at, 16);
         b.replace(at, 16, b.substr(at + 16, 16));
         b.replace(at + 16, 16, first);
       }},
      {"description past the text", [](std::string& b) { Put32(b, tip0(b), 0x7fffffff); }},
      {"description size past the text", [](std::string& b) { Put32(b, tip0(b) + 4, 0xffffffff); }},
      {"line past the text", [](std::string& b) { Put32(b, tip0(b) + 8, Get32(b, PartAt(b, 0) + 4)); }},
      {"empty line", [](std::string& b) { Put32(b, tip0(b) + 12, 0); }},
      {"pieces past the records", [](std::string& b) { Put32(b, tip0(b) + 16, 0xfffffffe); }},
      {"too many pieces", [](std::string& b) { Put32(b, tip0(b) + 20, 0xffffffff); }},
      {"pieces short of the command", [](std::string& b) { Put32(b, tip0(b) + 20, 1); }},
      {"piece shorter", [](std::string& b) { Put32(b, piece0(b), P(7, 0).bits); }},
      {"piece past the command", [](std::string& b) { Put32(b, piece0(b), 0xfffffffe); }},
      {"empty piece", [](std::string& b) { Put32(b, piece0(b), 0); }},
      {"placeholder without its braces",
       [](std::string& b) {
         // "tar -xf {{archive}}" as "tar -" and a placeholder "xf {{archive}}".
         Put32(b, piece0(b), P(5, 0).bits);
         Put32(b, piece0(b) + 4, P(14, 1).bits);
       }},
      {"placeholder too short for its braces",
       [](std::string& b) {
         Put32(b, piece0(b), P(3, 1).bits);
         Put32(b, piece0(b) + 4, P(16, 0).bits);
       }},
  };
  for (const Case& c : cases) {
    std::string bytes = Good();
    c.craft(bytes);
    Reseal(bytes);
    EXPECT_FALSE(Open(bytes)) << c.name;
  }
}

TEST(TipIndex, BuilderRefusesPiecesThatDoNotCoverTheCommand) {
  const std::vector<TipCase> bad = {
      {"too long", "`ab`", {P(3, 0)}},
      {"short", "`abc`", {P(2, 0)}},
      {"overlap", "`abc`", {P(2, 0), P(2, 0)}},
      {"placeholder too short", "`abc`", {P(3, 1)}},
      {"no line", "", {}},
  };
  for (const TipCase& t : bad) {
    tipindex::Builder b("k");
    // A good tip goes in first, to show that one bad tip makes Bytes refuse the whole index and is
    // not just skipped.
    b.Add("ok", "`ok`", std::vector<Piece>{P(2, 0)});
    b.Add(t.desc, t.line, t.pieces);
    EXPECT_EQ(b.Bytes(), "") << t.desc;
  }
}

TEST(TipIndex, ChecksumSeesEveryByteAndTheLength) {
  std::string a(1000, 'x');
  const std::uint64_t base = tipindex::Checksum(a);
  // Steps of 37 reach 28 places, from byte 0 to 27 * 37 = 999, the last one. As 37 is odd, they
  // fall on every position within an eight-byte word.
  for (std::size_t i = 0; i < a.size(); i += 37) {
    std::string b = a;
    b[i] = 'y';
    EXPECT_NE(tipindex::Checksum(b), base) << i;
  }
  EXPECT_NE(tipindex::Checksum(std::string_view(a).substr(0, 999)), base);
  // Zero bytes could add nothing to a plain sum, so this pair shows that the length itself counts.
  EXPECT_NE(tipindex::Checksum(std::string(1000, '\0')), tipindex::Checksum(std::string(999, '\0')));
}

// A scratch folder, removed with everything in it.
class Scratch {
 public:
  // mkdtemp writes the final name over the X characters, so the template must be a writable array.
  Scratch() {
    char tmpl[] = "/tmp/vesk-tipindex-XXXXXX";
    dir_ = ::mkdtemp(tmpl);
  }
  // Restores the owner's access to the folder first, since entries cannot be removed from a folder
  // without write permission.
  ~Scratch() {
    ::chmod(dir_.c_str(), 0700);
    std::filesystem::remove_all(dir_);
  }
  std::string Path(std::string_view name) const { return dir_ + "/" + std::string(name); }
  const std::string& Dir() const { return dir_; }
  // The names in the folder, "." and ".." aside.
  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir_)) {
      names.push_back(e.path().filename());
    }
    // directory_iterator gives no fixed order, and the tests compare whole lists.
    std::sort(names.begin(), names.end());
    return names;
  }

 private:
  std::string dir_;
};

TEST(TipIndexFile, WrittenAndReadBack) {
  Scratch s;
  ASSERT_TRUE(Filled("key").Write(s.Path("tips.index")));
  EXPECT_EQ(s.Names(), std::vector<std::string>{"tips.index"});
  const auto index = tipindex::Index::Load(s.Path("tips.index"), "key");
  ASSERT_TRUE(index);
  ExpectTips(*index);
  EXPECT_FALSE(tipindex::Index::Load(s.Path("tips.index"), "other"));
}

TEST(TipIndexFile, ANewIndexReplacesTheOldWhileTheOldIsInUse) {
  Scratch s;
  ASSERT_TRUE(Filled("key").Write(s.Path("tips.index")));
  const auto old = tipindex::Index::Load(s.Path("tips.index"), "key");
  ASSERT_TRUE(old);
  tipindex::Builder next("key");
  next.Add("new", "`new`", std::vector<Piece>{P(3, 0)});
  ASSERT_TRUE(next.Write(s.Path("tips.index")));
  ExpectTips(*old);
  const auto now = tipindex::Index::Load(s.Path("tips.index"), "key");
  ASSERT_TRUE(now);
  ASSERT_EQ(now->Size(), 1u);
  EXPECT_EQ(now->Get(0)->desc, "new");
}

TEST(TipIndexFile, WhatIsNoWholeIndexFileIsAMiss) {
  Scratch s;
  const std::string good = s.Path("good");
  ASSERT_TRUE(Filled("key").Write(good));
  struct Case {
    const char* name;
    void (*make)(const std::string& path, const std::string& good);
  };
  // Load has to turn these down without waiting or reading on without end: opening a FIFO for
  // reading normally blocks until a writer comes, and /dev/zero never ends. The link to a good
  // index misses although its target would load under this key.
  const std::vector<Case> cases = {
      {"missing", [](const std::string&, const std::string&) {}},
      {"empty", [](const std::string& p, const std::string&) { std::ofstream(p).flush(); }},
      {"a folder", [](const std::string& p, const std::string&) { ::mkdir(p.c_str(), 0700); }},
      {"a FIFO", [](const std::string& p, const std::string&) { ::mkfifo(p.c_str(), 0600); }},
      {"a link to /dev/zero",
       [](const std::string& p, const std::string&) { (void)::symlink("/dev/zero", p.c_str()); }},
      {"a link to a good index",
       [](const std::string& p, const std::string& g) { (void)::symlink(g.c_str(), p.c_str()); }},
      {"truncated",
       [](const std::string& p, const std::string& g) {
         // Works on a copy, because later cases still need the good file whole.
         std::filesystem::copy_file(g, p);
         (void)::truncate(p.c_str(), 100);
       }},
      {"huge and sparse",
       [](const std::string& p, const std::string& g) {
         // Growing the copy to 3 GiB leaves a hole that takes no disk space, with a complete index
         // at its start. The 64-bit constant is needed because 3 << 30 does not fit a 32-bit int.
         std::filesystem::copy_file(g, p);
         (void)::truncate(p.c_str(), std::int64_t{3} << 30);
       }},
  };
  for (const Case& c : cases) {
    const std::string path = s.Path(std::string("case-") + c.name);
    c.make(path, good);
    EXPECT_FALSE(tipindex::Index::Load(path, "key")) << c.name;
  }
}

// An index file is taken only when it and its folder are the user's and
// nobody else may write them, as ssh treats its files.
TEST(TipIndexFile, TakenOnlyWhenItAndItsFolderAreTheUsersAlone) {
  constexpr uid_t kSame = static_cast<uid_t>(-1);
  constexpr uid_t kOther = 65534;
  struct Case {
    const char* name;
    mode_t file, folder;
    uid_t fileOwner, folderOwner;
    bool taken;
  };
  const std::vector<Case> cases = {
      {"private", 0600, 0700, kSame, kSame, true},
      {"readable by all", 0644, 0755, kSame, kSame, true},
      {"file writable by all", 0666, 0700, kSame, kSame, false},
      {"file writable by the group", 0620, 0700, kSame, kSame, false},
      {"folder writable by all", 0600, 0777, kSame, kSame, false},
      {"folder writable by all, sticky", 0600, 01777, kSame, kSame, false},
      {"folder writable by the group", 0600, 0770, kSame, kSame, false},
      {"file of another user", 0600, 0700, kOther, kSame, false},
      {"folder of another user", 0600, 0755, kSame, kOther, false},
  };
  for (const Case& c : cases) {
    const bool chowns = c.fileOwner != kSame || c.folderOwner != kSame;
    if (chowns && ::geteuid() != 0) continue;  // only root gives files away
    Scratch s;
    const std::string folder = s.Path("cache");
    const std::string path = folder + "/tips.index";
    ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
    ASSERT_TRUE(Filled("key").Write(path));
    ASSERT_EQ(::chmod(path.c_str(), c.file), 0);
    ASSERT_EQ(::chmod(folder.c_str(), c.folder), 0);
    ASSERT_EQ(::chown(path.c_str(), c.fileOwner, kSame), 0);
    ASSERT_EQ(::chown(folder.c_str(), c.folderOwner, kSame), 0);
    EXPECT_EQ(tipindex::Index::Load(path, "key") != nullptr, c.taken) << c.name;
    // The writer's check of the folder alone.
    EXPECT_EQ(tipindex::TrustedFolder(path).has_value(), (c.folder & 022) == 0 && c.folderOwner == kSame)
        << c.name;
  }
}

// Tips of many blocks: tip i is "tip i", its command "cmd i" (every
// seventh one's "same"), and each tip's line and pieces fit its command.
std::string TipDesc(std::size_t i, char fill = 'd') { return "tip " + std::to_string(i) + std::string(40, fill); }

tipindex::Builder Many(std::size_t n, std::string_view key = "key", char fill = 'd') {
  tipindex::Builder b(key);
  for (std::size_t i = 0; i < n; ++i) {
    const std::string command = i % 7 == 3 ? "same" : "cmd " + std::to_string(i);
    const std::string line = "`" + command + "`";
    b.Add(TipDesc(i, fill), line,
          std::vector<Piece>{P(static_cast<std::uint32_t>(command.size()), 0)});
  }
  return b;
}

// The blocks of tips and the lookup of a file of many blocks come back
// as they went in, read as they are asked for, and the lookup finds the
// tips of a command and no other.
TEST(TipIndexFile, ManyBlocksAndTheLookup) {
  constexpr std::size_t kMany = 5 * tipindex::kTipsPerBlock + 17;
  const std::string bytes = Many(kMany).Bytes();
  const auto view = Open(bytes);
  ASSERT_TRUE(view);
  ASSERT_EQ(view->Size(), kMany);
  for (std::size_t i = 0; i < kMany; ++i) ASSERT_EQ((*view)[i].desc, TipDesc(i)) << i;
  // Over the one chunk a file of this size has, and over many.
  for (const std::size_t n : {kMany, std::size_t{20'000}}) {
    Scratch s;
    ASSERT_TRUE(Many(n).Write(s.Path("tips.index")));
    const auto index = tipindex::Index::Load(s.Path("tips.index"), "key");
    ASSERT_TRUE(index);
    ASSERT_EQ(index->Size(), n);
    EXPECT_EQ(index->WithCommand("cmd 5"), std::vector<std::size_t>{5});
    EXPECT_EQ(index->WithCommand("cmd " + std::to_string(n - 1)), std::vector<std::size_t>{n - 1});
    std::vector<std::size_t> same;
    for (std::size_t i = 3; i < n; i += 7) same.push_back(i);
    EXPECT_EQ(index->WithCommand("same"), same);
    for (const char* none : {"cmd 3", "cmd", "", "Same", "cmd 5 "}) {
      EXPECT_EQ(index->WithCommand(none), std::vector<std::size_t>{}) << none;
    }
    for (std::size_t i = 0; i < n; i += 97) ASSERT_EQ(index->Get(i)->desc, TipDesc(i)) << i;
    EXPECT_FALSE(index->Get(n));
  }
}

// A block that is not whole when it is first read (a byte of it changed,
// the file cut short or written over in place since the load, or a row
// of the table that does not match it) gives no tips, never other ones;
// the blocks read before the change, and the others, still give theirs.
TEST(TipIndexFile, ABadBlockGivesNoTipsOfItsOwn) {
  constexpr std::size_t kMany = 4 * tipindex::kTipsPerBlock;
  const std::string good = Many(kMany).Bytes();
  // The same tips under other descriptions of the same lengths: the same
  // layout, other bytes.
  const std::string other = Many(kMany, "key", 'e').Bytes();
  ASSERT_EQ(good.size(), other.size());
  const std::size_t block2 = PartAt(good, 2);
  struct Case {
    const char* name;
    std::string before;  // the file at the load
    void (*after)(const std::string& path, const std::string& good, const std::string& other);
    std::vector<bool> whole;  // per block, when read after the change
  };
  std::string flipped = good;
  flipped[block2 + 100] = static_cast<char>(flipped[block2 + 100] ^ 1);
  std::string misplaced = good;  // block 2's row has block 1's checksum
  misplaced.replace(Row(good, 2) + 16, 8, good.substr(Row(good, 1) + 16, 8));
  ResealHeader(misplaced);
  const auto none = [](const std::string&, const std::string&, const std::string&) {};
  const std::vector<Case> cases = {
      {"a flipped byte", flipped, none, {true, true, false, true}},
      {"a row that does not match its block", misplaced, none, {true, true, false, true}},
      {"cut into block 2 after the load", good,
       [](const std::string& p, const std::string& g, const std::string&) {
         ASSERT_EQ(::truncate(p.c_str(), static_cast<off_t>(PartAt(g, 2) + 10)), 0);
       },
       {true, true, false, false}},
      {"cut to nothing after the load", good,
       [](const std::string& p, const std::string&, const std::string&) { ASSERT_EQ(::truncate(p.c_str(), 0), 0); },
       {true, false, false, false}},
      {"another index written over it in place after the load", good,
       [](const std::string& p, const std::string&, const std::string& o) {
         std::ofstream(p, std::ios::binary | std::ios::in | std::ios::out) << o;
       },
       {true, false, false, false}},
  };
  for (const Case& c : cases) {
    Scratch s;
    const std::string path = s.Path("tips.index");
    ASSERT_TRUE(tipindex::WriteFile(path, c.before));
    const auto index = tipindex::Index::Load(path, "key");
    ASSERT_TRUE(index) << c.name;
    ASSERT_EQ(index->Get(0)->desc, TipDesc(0)) << c.name;
    c.after(path, good, other);
    for (std::size_t i = 0; i < kMany; ++i) {
      const auto t = index->Get(i);
      if (c.whole[i / tipindex::kTipsPerBlock]) {
        ASSERT_TRUE(t) << c.name << " " << i;
        EXPECT_EQ(t->desc, TipDesc(i)) << c.name << " " << i;
      } else {
        EXPECT_FALSE(t) << c.name << " " << i;
      }
    }
    // Block 0 was read before the change and stays as read.
    EXPECT_EQ(index->Get(5)->desc, TipDesc(5)) << c.name;
    if (c.before != good) {
      EXPECT_FALSE(Open(c.before)) << c.name;
    }
  }
}

// The lookup answers from its own entries (64 bits of each command's
// hash), without reading the tips it names: a lookup sealed with matching
// checksums that names the wrong tips (as a writer that got it wrong would
// leave it) gives those tips, but only tips of the file; whoever lists
// them checks the ones it shows.
TEST(TipIndexFile, ALookupIsCheckedAsAWholeAndAnswersByItsHashes) {
  constexpr std::size_t kMany = 300;
  constexpr std::size_t kEntry = 16;
  const std::string good = Many(kMany).Bytes();
  const std::size_t blocks = Get32(good, kBlockCount);
  const std::size_t chunks = Get32(good, kChunkCount);
  ASSERT_GT(chunks, 1u);
  // Every entry of every chunk names the tip after the one it named.
  std::string shifted = good;
  std::size_t entries = 0;
  for (std::size_t c = blocks; c < blocks + chunks; ++c) {
    const std::size_t chunk = PartAt(good, c);
    const std::size_t count = Get32(good, Row(good, c) + 12);
    for (std::size_t e = 0; e < count; ++e) {
      const std::uint32_t tip = Get32(good, chunk + e * kEntry + 8);
      Put32(shifted, chunk + e * kEntry + 8, static_cast<std::uint32_t>((tip + 1) % kMany));
    }
    entries += count;
  }
  ASSERT_EQ(entries, kMany);
  Reseal(shifted);
  Scratch s;
  ASSERT_TRUE(tipindex::WriteFile(s.Path("shifted"), shifted));
  const auto index = tipindex::Index::Load(s.Path("shifted"), "key");
  ASSERT_TRUE(index);
  for (std::size_t i = 0; i < kMany; i += 11) {
    if (i % 7 == 3) continue;
    const std::string command = "cmd " + std::to_string(i);
    EXPECT_EQ(index->WithCommand(command), std::vector<std::size_t>{(i + 1) % kMany}) << command;
  }
  EXPECT_EQ(index->WithCommand("no such command"), std::vector<std::size_t>{});

  // A chunk that is not whole finds nothing; the tips stay. (Sealed
  // chunks that break the order, name no tip or set the spare bytes are
  // refused the same way: see the crafted fields above.)
  std::string broken = good;
  const std::size_t chunk5 = PartAt(good, blocks + (tipindex::CommandHash("cmd 5") >> (64 - std::countr_zero(chunks))));
  broken[chunk5 + 8] = static_cast<char>(broken[chunk5 + 8] ^ 1);
  ASSERT_TRUE(tipindex::WriteFile(s.Path("broken"), broken));
  const auto spoiled = tipindex::Index::Load(s.Path("broken"), "key");
  ASSERT_TRUE(spoiled);
  EXPECT_FALSE(spoiled->WithCommand("cmd 5"));
  EXPECT_EQ(spoiled->Get(5)->desc, TipDesc(5));
}

// A large file in the index's place that is not an index of this key costs
// a look at its header, not a read of the whole.
TEST(TipIndexFile, OnlyTheHeaderOfALargeFileOfAnotherKindIsRead) {
  Scratch s;
  std::string stale = Good();
  Put32(stale, kFileSize, static_cast<std::uint32_t>(tipindex::kMaxFileBytes));
  struct Case {
    const char* name;
    std::string head;
    const char* key;
  };
  const std::vector<Case> cases = {
      {"junk", std::string(4096, 'j'), "key"},
      {"an index of another key", stale, "other"},
  };
  for (const Case& c : cases) {
    const std::string path = s.Path(c.name);
    {
      std::ofstream f(path, std::ios::binary);
      f << c.head;
    }
    ASSERT_EQ(::truncate(path.c_str(), static_cast<off_t>(tipindex::kMaxFileBytes)), 0);
    rusage before{};
    ::getrusage(RUSAGE_SELF, &before);
    EXPECT_FALSE(tipindex::Index::Load(path, c.key)) << c.name;
    rusage after{};
    ::getrusage(RUSAGE_SELF, &after);
    // Peak memory in KiB: a whole read would add a GiB.
    EXPECT_LT(after.ru_maxrss - before.ru_maxrss, 64 * 1024) << c.name;
    ::unlink(path.c_str());
  }
}

// New files of writers that died are removed by the next write; those of
// writers at work (locked, or written to a moment ago) and any other file
// are left alone.
TEST(TipIndexFile, AWriteRemovesTheLeftoversOfDeadWriters) {
  Scratch s;
  const std::string path = s.Path("tips.index");
  const auto make = [&](const char* name, bool old) {
    std::ofstream(s.Path(name)) << "partial";
    if (old) {
      const timespec times[2] = {{1000, 0}, {1000, 0}};
      ::utimensat(AT_FDCWD, s.Path(name).c_str(), times, 0);
    }
  };
  make("tips.index.Ab12Cd", true);   // dead: removed
  make("tips.index.zzzzzz", true);   // dead: removed
  make("tips.index.Locked", true);   // locked below: a writer at work
  make("tips.index.Recent", false);  // just written to
  make("tips.index.Ab12C", true);    // no name of a new file
  make("tips.index.Ab12Cde", true);
  make("tips.index.Ab-2Cd", true);
  make("other.index.Ab12Cd", true);
  base::UniqueFd locked(::open(s.Path("tips.index.Locked").c_str(), O_RDONLY | O_CLOEXEC));
  ASSERT_EQ(::flock(locked.get(), LOCK_EX), 0);
  ASSERT_TRUE(Filled("key").Write(path));
  EXPECT_EQ(s.Names(), (std::vector<std::string>{"other.index.Ab12Cd", "tips.index", "tips.index.Ab-2Cd",
                                                  "tips.index.Ab12C", "tips.index.Ab12Cde",
                                                  "tips.index.Locked", "tips.index.Recent"}));
}

TEST(TipIndexFile, AFailedWriteLeavesNoFileAndTheOldIndex) {
  Scratch s;
  const std::string path = s.Path("tips.index");
  tipindex::Builder small("key");
  small.Add("a", "`a`", std::vector<Piece>{P(1, 0)});
  ASSERT_TRUE(small.Write(path));
  // A full disk, as a file size limit shows it: the child's writes fail
  // part way.
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{4096, 4096};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    tipindex::Builder big("key");
    const std::string desc(100, 'd');
    for (int i = 0; i < 1000; ++i) big.Add(desc, "`x`", std::vector<Piece>{P(1, 0)});
    ::_exit(big.Write(path) ? 1 : 0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "the write did not fail";
  EXPECT_EQ(s.Names(), std::vector<std::string>{"tips.index"});
  const auto index = tipindex::Index::Load(path, "key");
  ASSERT_TRUE(index);
  EXPECT_EQ(index->Size(), 1u);
}

TEST(TipIndexFile, NoFolderToWriteIn) {
  Scratch s;
  std::ofstream(s.Path("file")).flush();
  // In the first path the parent folder does not exist, in the second the parent is a regular
  // file.
  for (const std::string& path : {s.Path("missing/tips.index"), s.Path("file/tips.index")}) {
    EXPECT_FALSE(Filled("key").Write(path)) << path;
  }
  EXPECT_EQ(s.Names(), std::vector<std::string>{"file"});
  // Root is not held back by folder permissions, so this part would fail for it.
  if (::geteuid() != 0) {
    const std::string ro = s.Path("ro");
    // Mode 0500 still lets the owner list the folder, which the emptiness check needs, but not
    // create a file in it.
    ASSERT_EQ(::mkdir(ro.c_str(), 0500), 0);
    EXPECT_FALSE(Filled("key").Write(ro + "/tips.index"));
    EXPECT_TRUE(std::filesystem::is_empty(ro));
  }
}

TEST(TipIndexFile, TwoWritersAndAReaderSeeOnlyWholeIndexes) {
  Scratch s;
  const std::string path = s.Path("tips.index");
  // Two different indexes under one key: a reader must find one or the
  // other, whole, or nothing.
  tipindex::Builder a("key");
  tipindex::Builder b("key");
  const std::string descA(300, 'a');
  const std::string descB(200, 'b');
  for (int i = 0; i < 2000; ++i) a.Add(descA, "`a`", std::vector<Piece>{P(1, 0)});
  for (int i = 0; i < 3000; ++i) b.Add(descB, "`bb`", std::vector<Piece>{P(2, 0)});
  std::atomic<bool> stop{false};
  std::atomic<int> failures{0};
  auto writer = [&](const tipindex::Builder& builder) {
    for (int i = 0; i < 30; ++i) {
      if (!builder.Write(path)) ++failures;
    }
  };
  std::size_t seen = 0;
  std::jthread reader([&] {
    while (!stop) {
      const auto index = tipindex::Index::Load(path, "key");
      if (!index) continue;
      const auto last = index->Get(index->Size() - 1);
      const bool isA = index->Size() == 2000 && last && last->desc == descA;
      const bool isB = index->Size() == 3000 && last && last->desc == descB;
      if (!isA && !isB) ++failures;
      ++seen;
    }
  });
  {
    std::jthread wa(writer, std::cref(a));
    std::jthread wb(writer, std::cref(b));
  }
  stop = true;
  reader.join();
  EXPECT_EQ(failures, 0);
  EXPECT_EQ(s.Names(), std::vector<std::string>{"tips.index"});
  EXPECT_TRUE(tipindex::Index::Load(path, "key"));
  (void)seen;
}

}  // namespace

namespace {

// The tips of kTips joined with extra bytes.
std::string JoinedWith(std::string_view extra) {
  const tipindex::Builder b = Filled("key");
  const tipindex::Builder* blocks[] = {&b};
  std::vector<tipindex::TipAt> order(kTips.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i].tip = static_cast<std::uint32_t>(i);
  return tipindex::Join("key", blocks, order, extra);
}

// Writes good over the file at path in place, with byte `at` flipped.
void WriteFlipped(const std::string& path, std::string good, std::size_t at) {
  good[at] = static_cast<char>(good[at] ^ 1);
  std::ofstream(path, std::ios::binary | std::ios::in | std::ios::out) << good;
}

TEST(TipIndex, ExtraBytesComeBackAndAreChecked) {
  const std::string bytes = JoinedWith("word lists");
  const auto v = tipindex::View::Open(bytes, "key");
  ASSERT_TRUE(v);
  ExpectTips(*v);
  EXPECT_EQ(std::string_view(v->Extra().data(), v->Extra().size()), "word lists");
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(v->Extra().data()) % 4, 0U);
  for (std::size_t i = bytes.size() - 10; i < bytes.size(); ++i) {
    std::string bad = bytes;
    bad[i] = static_cast<char>(bad[i] ^ 1);
    EXPECT_FALSE(tipindex::View::Open(bad, "key")) << "byte " << i;
  }
  EXPECT_TRUE(tipindex::View::Open(Good(), "key")->Extra().empty());
}

}  // namespace

namespace {

// The extra bytes of a loaded index are read when first asked for, from
// the same file, and checked there: a change to them, or another file in
// the index's place, leaves the tips as loaded and gives no extra bytes.
TEST(TipIndexFile, ExtraBytesAreReadLaterAndCheckedApart) {
  const std::string extra = "the word lists, more than one line of them";
  const std::string good = JoinedWith(extra);
  ASSERT_FALSE(good.empty());
  struct Case {
    const char* name;
    void (*spoil)(const std::string& path, const std::string& good);
    bool kept;  // whether the extra bytes still come back
  };
  // The file stays open from the load on: what happens to its name (a new
  // file renamed over it, its removal) or past its end does not reach it.
  const std::vector<Case> cases = {
      {"nothing", [](const std::string&, const std::string&) {}, true},
      // The extra bytes are the file's last 42.
      {"its first byte", [](const std::string& p, const std::string& g) { WriteFlipped(p, g, g.size() - 42); }, false},
      {"its last byte", [](const std::string& p, const std::string& g) { WriteFlipped(p, g, g.size() - 1); }, false},
      {"cut short", [](const std::string& p, const std::string& g) {
         ASSERT_EQ(::truncate(p.c_str(), static_cast<off_t>(g.size() - 1)), 0);
       }, false},
      {"grown", [](const std::string& p, const std::string&) {
         std::ofstream(p, std::ios::binary | std::ios::app) << "x";
       }, true},
      {"another file in its place", [](const std::string& p, const std::string& g) {
         ASSERT_TRUE(tipindex::WriteFile(p, std::string(g.size(), 'x')));
       }, true},
      {"removed", [](const std::string& p, const std::string&) { ::unlink(p.c_str()); }, true},
  };
  for (const Case& c : cases) {
    Scratch s;
    const std::string path = s.Path("tips.index");
    ASSERT_TRUE(tipindex::WriteFile(path, good));
    const auto index = tipindex::Index::Load(path, "key");
    ASSERT_TRUE(index) << c.name;
    ExpectTips(*index);
    c.spoil(path, good);
    const std::span<const char> got = index->Extra();
    if (c.kept) {
      EXPECT_EQ(std::string_view(got.data(), got.size()), extra) << c.name;
      EXPECT_EQ(reinterpret_cast<std::uintptr_t>(got.data()) % 8, 0U);
    } else {
      EXPECT_TRUE(got.empty()) << c.name;
    }
    // Asked again: the same answer, nothing read twice.
    EXPECT_EQ(index->Extra().data(), got.data()) << c.name;
    ExpectTips(*index);
  }
  // An index without extra bytes has none to give.
  Scratch s;
  ASSERT_TRUE(Filled("key").Write(s.Path("tips.index")));
  const auto plain = tipindex::Index::Load(s.Path("tips.index"), "key");
  ASSERT_TRUE(plain);
  EXPECT_TRUE(plain->Extra().empty());
}

}  // namespace

namespace {

// The index written again with other extra bytes holds the same tips; a
// file that changed since the load gives nothing to write.
TEST(TipIndexFile, WithOtherExtraBytes) {
  Scratch s;
  const std::string path = s.Path("tips.index");
  const std::string good = Many(3 * tipindex::kTipsPerBlock).Bytes();
  ASSERT_TRUE(tipindex::WriteFile(path, good));
  const auto index = tipindex::Index::Load(path, "key");
  ASSERT_TRUE(index);
  const std::string with = index->WithExtra("key", "the word lists");
  const auto view = Open(with);
  ASSERT_TRUE(view);
  EXPECT_EQ(std::string_view(view->Extra().data(), view->Extra().size()), "the word lists");
  ASSERT_EQ(view->Size(), 3 * tipindex::kTipsPerBlock);
  for (std::size_t i = 0; i < view->Size(); ++i) ASSERT_EQ((*view)[i].desc, TipDesc(i));
  EXPECT_EQ(index->WithExtra("other", "x"), "");
  std::ofstream(path, std::ios::binary | std::ios::in | std::ios::out)
      << Many(3 * tipindex::kTipsPerBlock, "key", 'e').Bytes();
  EXPECT_EQ(index->WithExtra("key", "the word lists"), "");
}

}  // namespace
