#include "tipindex/index.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <limits>
#include <utility>
#include <atomic>
#include <mutex>

#include "base/readfile.h"
#include "base/replacefile.h"
#include "base/uniquefd.h"
#include "base/writeall.h"

namespace tipindex {

namespace {

constexpr char kMagic[8] = {'v', 'e', 's', 'k', 't', 'i', 'p', 's'};
constexpr std::uint32_t kVersion = 5;
// Written as a number, read back the same only in the same byte order.
constexpr std::uint32_t kByteOrder = 0x01020304;

struct Header {
  char magic[8];
  std::uint32_t version;
  std::uint32_t order;
  std::uint64_t checksum;  // of every byte from fileSize on up to the end of the tables
  std::uint64_t fileSize;
  std::uint32_t keyOffset, keySize;
  std::uint32_t tipCount, tipsPerBlock;
  std::uint32_t blockOffset, blockCount;
  std::uint32_t chunkOffset, chunkCount;
  std::uint32_t extraOffset, extraSize;
  std::uint64_t extraChecksum;
};
static_assert(sizeof(Header) == 80);
constexpr std::size_t kSummed = offsetof(Header, fileSize);

// One block of tips, one chunk of the lookup, in the tables.
struct Part {
  std::uint64_t offset;
  std::uint32_t size, count;
  std::uint64_t checksum;
};
static_assert(sizeof(Part) == 24);

// What a block begins with.
struct BlockHead {
  std::uint32_t pieceCount, textSize;
};

// One tip in the lookup: 64 bits of its command's hash, so that the
// lookup answers without reading the tips it names.
struct Entry {
  std::uint64_t hash;
  std::uint32_t tip, zero;
  friend auto operator<=>(const Entry&, const Entry&) = default;
};
static_assert(sizeof(Entry) == 16 && alignof(Entry) == 8);

// About this many tips share a chunk of the lookup: 4 KB of entries, so
// that the few commands a first screen looks up read a few pages of it,
// not the whole lookup.
constexpr std::uint32_t kTipsPerChunk = 256;
// At most 2^20 chunks.
constexpr std::uint32_t kMaxChunkBits = 20;

static_assert(sizeof(Record) == 24 && alignof(Record) == 4);
static_assert(sizeof(Piece) == 4 && alignof(Piece) == 4);

constexpr std::uint64_t Align8(std::uint64_t n) { return (n + 7) & ~std::uint64_t{7}; }

bool Covers(std::span<const Piece> pieces, std::string_view command) {
  std::size_t at = 0;
  for (const Piece p : pieces) {
    if (p.length() == 0 || p.length() > command.size() - at) return false;
    if (p.placeholder()) {
      const std::string_view s = command.substr(at, p.length());
      if (s.size() < 4 || !s.starts_with("{{") || !s.ends_with("}}")) return false;
    }
    at += p.length();
  }
  return at == command.size();
}

std::string_view CommandOf(std::string_view line) {
  // Drops the first and last byte, so a 6-byte line has a 4-byte command. View::Open repeats this
  // rule on lengths alone, and the two must agree.
  return line.size() < 2 ? std::string_view{} : line.substr(1, line.size() - 2);
}

// Copied with memcpy because p need not be aligned. The word is in the machine's byte order, which
// kByteOrder pins for the file.
std::uint64_t Load64(const char* p) {
  std::uint64_t w;
  std::memcpy(&w, p, sizeof w);
  return w;
}


}  // namespace

// Four lanes take 32-byte blocks and are folded into one word; the rest goes in as 8-byte words,
// then single bytes. 45 bytes are one block, one word and five bytes. If the result changes for
// the same input, View::Open refuses the files already written.
std::uint64_t Checksum(std::span<const char> bytes) {
  constexpr std::uint64_t k1 = 0x9E3779B185EBCA87ull;
  constexpr std::uint64_t k2 = 0xC2B2AE3D27D4EB4Full;
  constexpr std::uint64_t k3 = 0x165667B19E3779F9ull;
  const auto mix = [&](std::uint64_t acc, std::uint64_t w) {
    return std::rotl(acc + w * k2, 31) * k1;
  };
  const char* p = bytes.data();
  const std::size_t n = bytes.size();
  std::uint64_t lane[4] = {k1 + k2, k2, 0, 0 - k1};
  std::size_t i = 0;
  for (; i + 32 <= n; i += 32) {
    lane[0] = mix(lane[0], Load64(p + i));
    lane[1] = mix(lane[1], Load64(p + i + 8));
    lane[2] = mix(lane[2], Load64(p + i + 16));
    lane[3] = mix(lane[3], Load64(p + i + 24));
  }
  std::uint64_t h = std::rotl(lane[0], 1) + std::rotl(lane[1], 7) + std::rotl(lane[2], 12) +
                    std::rotl(lane[3], 18);
  for (const std::uint64_t l : lane) h = (h ^ mix(0, l)) * k1 + k3;
  h += n;
  for (; i + 8 <= n; i += 8) h = std::rotl(h ^ mix(0, Load64(p + i)), 27) * k1 + k3;
  for (; i < n; ++i) h = std::rotl(h ^ (static_cast<unsigned char>(p[i]) * k3), 11) * k1;
  h ^= h >> 33;
  h *= k2;
  h ^= h >> 29;
  h *= k3;
  h ^= h >> 32;
  return h;
}

Builder::Builder(std::string_view key) : key_(key) {}

void Builder::Reserve(std::size_t tips, std::size_t pieces, std::size_t text) {
  tips_.reserve(tips);
  pieces_.reserve(pieces);
  text_.reserve(text);
}

// A refused tip appends nothing but sets bad_ for good: Join then returns an empty string, which
// WriteFile reports as an error.
void Builder::Add(std::string_view desc, std::string_view line, std::span<const Piece> pieces) {
  if (line.empty() || !Covers(pieces, CommandOf(line)) ||
      text_.size() + desc.size() + line.size() > kMaxFileBytes ||
      pieces_.size() + pieces.size() > std::numeric_limits<std::uint32_t>::max()) {
    bad_ = true;
    return;
  }
  Record r{};
  // Taken before the append, so it is where desc will start in this builder's own text.
  r.desc = static_cast<std::uint32_t>(text_.size());
  r.descSize = static_cast<std::uint32_t>(desc.size());
  text_ += desc;
  r.line = static_cast<std::uint32_t>(text_.size());
  r.lineSize = static_cast<std::uint32_t>(line.size());
  text_ += line;
  r.firstPiece = static_cast<std::uint32_t>(pieces_.size());
  r.pieceCount = static_cast<std::uint32_t>(pieces.size());
  pieces_.insert(pieces_.end(), pieces.begin(), pieces.end());
  tips_.push_back(r);
}

std::uint64_t CommandHash(std::string_view command) { return Checksum(command); }

namespace {

std::uint32_t BlocksFor(std::uint64_t tips) {
  return static_cast<std::uint32_t>((tips + kTipsPerBlock - 1) / kTipsPerBlock);
}

// How many top bits of a command's hash number its chunk.
std::uint32_t ChunkBitsFor(std::uint64_t tips) {
  std::uint32_t bits = 0;
  while (bits < kMaxChunkBits && (std::uint64_t{kTipsPerChunk} << bits) < tips) ++bits;
  return bits;
}

std::uint32_t ChunkOf(std::uint64_t hash, std::uint32_t bits) {
  return bits == 0 ? 0 : static_cast<std::uint32_t>(hash >> (64 - bits));
}

template <typename T>
void Append(std::string& out, std::span<const T> items) {
  out.append(reinterpret_cast<const char*>(items.data()), items.size_bytes());
}

}  // namespace

std::string Join(std::string_view key, std::span<const Builder* const> blocks,
                 std::span<const TipAt> order, std::string_view extra) {
  for (const Builder* b : blocks) {
    if (b->bad_) return {};
  }
  for (const TipAt& at : order) {
    if (at.block >= blocks.size() || at.tip >= blocks[at.block]->tips_.size()) return {};
  }
  if (order.size() > std::numeric_limits<std::uint32_t>::max() / 2) return {};
  const auto tipCount = static_cast<std::uint32_t>(order.size());
  const std::uint32_t blockCount = BlocksFor(tipCount);
  const std::uint32_t bits = ChunkBitsFor(tipCount);
  const std::uint32_t chunkCount = std::uint32_t{1} << bits;
  Header h{};
  std::memcpy(h.magic, kMagic, sizeof kMagic);
  h.version = kVersion;
  h.order = kByteOrder;
  h.keyOffset = sizeof(Header);
  h.keySize = static_cast<std::uint32_t>(key.size());
  h.tipCount = tipCount;
  h.tipsPerBlock = kTipsPerBlock;
  h.blockOffset = static_cast<std::uint32_t>(Align8(sizeof(Header) + key.size()));
  h.blockCount = blockCount;
  h.chunkOffset = h.blockOffset + blockCount * static_cast<std::uint32_t>(sizeof(Part));
  h.chunkCount = chunkCount;
  std::vector<Part> parts(std::size_t{blockCount} + chunkCount);
  std::string out(h.chunkOffset + chunkCount * sizeof(Part), '\0');
  std::memcpy(out.data() + h.keyOffset, key.data(), key.size());

  // A part ends padded with zero bytes to 8, so the next one begins
  // aligned; its offset, size and checksum (of the padding too: no byte
  // of the file goes unchecked) go into its row of the tables.
  const auto place = [&](Part& p, std::size_t start) {
    out.resize(Align8(out.size()), '\0');
    p.offset = start;
    p.size = static_cast<std::uint32_t>(out.size() - start);
    p.checksum = Checksum(std::span<const char>(out).subspan(start));
  };
  std::vector<Record> records;
  std::vector<Piece> pieces;
  std::string text;
  for (std::uint32_t b = 0; b < blockCount; ++b) {
    records.clear();
    pieces.clear();
    text.clear();
    const std::size_t first = std::size_t{b} * kTipsPerBlock;
    const std::size_t end = std::min<std::size_t>(first + kTipsPerBlock, order.size());
    for (std::size_t i = first; i < end; ++i) {
      const Builder& from = *blocks[order[i].block];
      const Record& r = from.tips_[order[i].tip];
      Record n = r;
      n.desc = static_cast<std::uint32_t>(text.size());
      text.append(from.text_, r.desc, r.descSize);
      n.line = static_cast<std::uint32_t>(text.size());
      text.append(from.text_, r.line, r.lineSize);
      n.firstPiece = static_cast<std::uint32_t>(pieces.size());
      pieces.insert(pieces.end(), from.pieces_.begin() + r.firstPiece,
                    from.pieces_.begin() + r.firstPiece + r.pieceCount);
      records.push_back(n);
    }
    if (text.size() > kMaxFileBytes || out.size() + text.size() > kMaxFileBytes) return {};
    const BlockHead head{static_cast<std::uint32_t>(pieces.size()), static_cast<std::uint32_t>(text.size())};
    const std::size_t start = out.size();
    out.append(reinterpret_cast<const char*>(&head), sizeof head);
    Append<Record>(out, records);
    Append<Piece>(out, pieces);
    out += text;
    parts[b].count = static_cast<std::uint32_t>(end - first);
    place(parts[b], start);
  }

  // The lookup: every tip under its command's hash, a chunk per value of
  // the hash's top bits.
  std::vector<std::vector<Entry>> chunks(chunkCount);
  for (std::uint32_t i = 0; i < tipCount; ++i) {
    const Builder& from = *blocks[order[i].block];
    const Record& r = from.tips_[order[i].tip];
    const std::uint64_t hash = CommandHash(CommandOf(std::string_view(from.text_).substr(r.line, r.lineSize)));
    chunks[ChunkOf(hash, bits)].push_back(Entry{hash, i, 0});
  }
  for (std::uint32_t c = 0; c < chunkCount; ++c) {
    std::sort(chunks[c].begin(), chunks[c].end());
    const std::size_t start = out.size();
    Append<Entry>(out, chunks[c]);
    parts[blockCount + c].count = static_cast<std::uint32_t>(chunks[c].size());
    place(parts[blockCount + c], start);
  }
  if (out.size() + extra.size() > kMaxFileBytes) return {};
  h.extraOffset = static_cast<std::uint32_t>(out.size());
  h.extraSize = static_cast<std::uint32_t>(extra.size());
  h.extraChecksum = Checksum(extra);
  out += extra;
  h.fileSize = out.size();
  std::memcpy(out.data() + h.blockOffset, parts.data(), parts.size() * sizeof(Part));
  std::memcpy(out.data(), &h, sizeof h);
  h.checksum = Checksum(std::span<const char>(out).first(h.chunkOffset + chunkCount * sizeof(Part)).subspan(kSummed));
  std::memcpy(out.data(), &h, sizeof h);
  return out;
}

std::string Builder::Bytes() const {
  std::vector<TipAt> order(tips_.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i].tip = static_cast<std::uint32_t>(i);
  const Builder* self[] = {this};
  return Join(key_, self, order);
}

base::Status Builder::Write(const std::string& path) const { return WriteFile(path, Bytes()); }

base::Status WriteFile(const std::string& path, std::string_view bytes) {
  if (bytes.empty()) return base::Fail("the tips do not fit in an index");
  return base::ReplaceFile(path, bytes);
}

namespace {

// The end of the tables.
std::uint64_t TablesEnd(const Header& h) { return std::uint64_t{h.chunkOffset} + std::uint64_t{h.chunkCount} * sizeof(Part); }

// The header when hb (at least a header's bytes) may begin an index of
// `size` bytes under key: magic, version, byte order, size, and where the
// key, the tables and the extra bytes lie. Nothing after the header is
// looked at.
std::optional<Header> HeaderOf(std::span<const char> hb, std::uint64_t size, std::string_view key) {
  if (hb.size() < sizeof(Header) || size > kMaxFileBytes) return std::nullopt;
  Header h;
  std::memcpy(&h, hb.data(), sizeof h);
  const std::uint64_t tables = TablesEnd(h);
  if (std::memcmp(h.magic, kMagic, sizeof kMagic) != 0 || h.version != kVersion ||
      h.order != kByteOrder || h.fileSize != size || h.keyOffset != sizeof(Header) ||
      h.keySize != key.size() || h.tipsPerBlock != kTipsPerBlock ||
      h.blockOffset != Align8(std::uint64_t{h.keyOffset} + h.keySize) ||
      h.blockCount != BlocksFor(h.tipCount) ||
      h.chunkOffset != std::uint64_t{h.blockOffset} + std::uint64_t{h.blockCount} * sizeof(Part) ||
      !std::has_single_bit(h.chunkCount) || std::countr_zero(h.chunkCount) > int{kMaxChunkBits} ||
      tables > h.extraOffset || h.extraOffset % 8 != 0 ||
      std::uint64_t{h.extraOffset} + h.extraSize != size) {
    return std::nullopt;
  }
  return h;
}

// The rows of the tables in bytes (the file from its start to the end of
// the tables) when their checksum matches and they lie in order, one
// right after the other, from the end of the tables to the extra bytes, each block holding its
// share of the tips and each chunk its entries; none otherwise.
std::optional<std::vector<Part>> TablesOf(const Header& h, std::span<const char> bytes) {
  if (bytes.size() != TablesEnd(h) || Checksum(bytes.subspan(kSummed)) != h.checksum) return std::nullopt;
  std::vector<Part> parts(std::size_t{h.blockCount} + h.chunkCount);
  std::memcpy(parts.data(), bytes.data() + h.blockOffset, parts.size() * sizeof(Part));
  std::uint64_t end = bytes.size();
  std::uint64_t entries = 0;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    const Part& p = parts[i];
    if (p.offset != end || p.size % 8 != 0 || p.offset + p.size > h.extraOffset) return std::nullopt;
    end = p.offset + p.size;
    if (i < h.blockCount) {
      const std::uint64_t first = std::uint64_t{i} * kTipsPerBlock;
      if (p.count != std::min<std::uint64_t>(kTipsPerBlock, h.tipCount - first)) return std::nullopt;
    } else {
      if (p.size != std::uint64_t{p.count} * sizeof(Entry)) return std::nullopt;
      entries += p.count;
    }
  }
  if (entries != h.tipCount || end != h.extraOffset) return std::nullopt;
  return parts;
}

// The tips of a block's bytes (aligned for its records) when they hold
// count tips whose every view lies inside the block's text and whose
// pieces cover their commands; none otherwise. The checksum is the
// caller's.
std::optional<View::Block> BlockOf(std::span<const char> b, std::uint32_t count) {
  if (b.size() < sizeof(BlockHead) || reinterpret_cast<std::uintptr_t>(b.data()) % alignof(Record) != 0) {
    return std::nullopt;
  }
  BlockHead head;
  std::memcpy(&head, b.data(), sizeof head);
  if (Align8(sizeof head + std::uint64_t{count} * sizeof(Record) + std::uint64_t{head.pieceCount} * sizeof(Piece) +
             head.textSize) != b.size()) {
    return std::nullopt;
  }
  View::Block block;
  block.records = reinterpret_cast<const Record*>(b.data() + sizeof head);
  block.pieces = reinterpret_cast<const Piece*>(block.records + count);
  block.text = reinterpret_cast<const char*>(block.pieces + head.pieceCount);
  const std::string_view text(block.text, head.textSize);
  for (std::uint32_t i = 0; i < count; ++i) {
    const Record& r = block.records[i];
    if (std::uint64_t{r.desc} + r.descSize > text.size() ||
        std::uint64_t{r.line} + r.lineSize > text.size() || r.lineSize == 0 ||
        std::uint64_t{r.firstPiece} + r.pieceCount > head.pieceCount ||
        !Covers({block.pieces + r.firstPiece, r.pieceCount}, CommandOf(text.substr(r.line, r.lineSize)))) {
      return std::nullopt;
    }
  }
  return block;
}

// Whether a chunk's bytes (aligned for its entries) are chunk number c's
// of a lookup of `bits` bits over tips tips: sorted, each entry's hash
// in the chunk and its tip one of the tips.
bool ChunkIsGood(std::span<const char> b, std::uint32_t c, std::uint32_t bits, std::uint32_t tips) {
  if (b.size() % sizeof(Entry) != 0 || reinterpret_cast<std::uintptr_t>(b.data()) % alignof(Entry) != 0) {
    return false;
  }
  const std::span<const Entry> entries(reinterpret_cast<const Entry*>(b.data()), b.size() / sizeof(Entry));
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (ChunkOf(entries[i].hash, bits) != c || entries[i].tip >= tips || entries[i].zero != 0 ||
        (i > 0 && !(entries[i - 1] < entries[i]))) {
      return false;
    }
  }
  return true;
}

}  // namespace

std::optional<View> View::Open(std::span<const char> bytes, std::string_view key) {
  const std::optional<Header> h = HeaderOf(bytes, bytes.size(), key);
  if (!h || std::string_view(bytes.data() + h->keyOffset, h->keySize) != key) return std::nullopt;
  const auto parts = TablesOf(*h, bytes.first(TablesEnd(*h)));
  if (!parts) return std::nullopt;
  View v;
  v.perBlock_ = kTipsPerBlock;
  v.count_ = h->tipCount;
  const std::uint32_t bits = static_cast<std::uint32_t>(std::countr_zero(h->chunkCount));
  for (std::size_t i = 0; i < parts->size(); ++i) {
    const Part& p = (*parts)[i];
    const auto b = bytes.subspan(p.offset, p.size);
    if (Checksum(b) != p.checksum) return std::nullopt;
    if (i < h->blockCount) {
      const auto block = BlockOf(b, p.count);
      if (!block) return std::nullopt;
      v.blocks_.push_back(*block);
    } else if (!ChunkIsGood(b, static_cast<std::uint32_t>(i - h->blockCount), bits, h->tipCount)) {
      return std::nullopt;
    }
  }
  v.extra_ = bytes.subspan(h->extraOffset, h->extraSize);
  if (Checksum(v.extra_) != h->extraChecksum) return std::nullopt;
  return v;
}

View Builder::Tips() const {
  View v;
  v.blocks_.push_back(View::Block{tips_.data(), pieces_.data(), text_.data()});
  v.perBlock_ = std::numeric_limits<std::size_t>::max();
  v.count_ = tips_.size();
  return v;
}

namespace {

// Whether a file or folder may hold an index: it belongs to the user (or
// to root) and nobody else may write it, as ssh asks of its own files.
bool Trusted(const struct stat& st) {
  return (st.st_uid == ::geteuid() || st.st_uid == 0) && (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

// Reads exactly bytes.size() bytes of fd from offset on; false on a short
// read or an error.
bool ReadAt(int fd, std::span<char> bytes, std::uint64_t offset) {
  const base::Result<std::size_t> got = base::ReadAt(fd, bytes, offset);
  return got && *got == bytes.size();
}

}  // namespace

std::optional<std::string> TrustedFolder(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return std::nullopt;
  std::string folder = path.substr(0, slash + 1);
  base::UniqueFd dir(::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  struct stat st {};
  if (!dir || ::fstat(dir.get(), &st) != 0 || !S_ISDIR(st.st_mode) || !Trusted(st)) {
    return std::nullopt;
  }
  return folder;
}

namespace {

// The file at path, opened in its folder without following a link or
// blocking, when it and its folder may hold an index (see Trusted) and it
// is a regular file of a size an index may have; none otherwise.
base::UniqueFd OpenTrusted(const std::string& path, struct stat& st) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos || slash + 1 == path.size()) return {};
  // The folder is checked, and the file opened in the folder checked: a
  // folder renamed or replaced meanwhile is not walked again.
  base::UniqueFd dir(::open(path.substr(0, slash + 1).c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  if (!dir || ::fstat(dir.get(), &st) != 0 || !S_ISDIR(st.st_mode) || !Trusted(st)) return {};
  // No link is followed and nothing blocks: a FIFO opens at once and is
  // then no regular file.
  base::UniqueFd fd(::openat(dir.get(), path.c_str() + slash + 1,
                             O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (!fd) return {};
  if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode) || !Trusted(st) || st.st_size < 0 ||
      static_cast<std::uint64_t>(st.st_size) < sizeof(Header) ||
      static_cast<std::uint64_t>(st.st_size) > kMaxFileBytes) {
    return {};
  }
  return fd;
}

}  // namespace

namespace {

// Anonymous memory of the process's own, reserved whole and filled only
// where a part is read into it (untouched pages cost nothing). Unmapped
// when it goes.
class Reserved {
 public:
  explicit Reserved(std::size_t size) : size_(std::max<std::size_t>(size, 1)) {
    void* m = ::mmap(nullptr, size_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (m != MAP_FAILED) bytes_ = static_cast<char*>(m);
  }
  ~Reserved() {
    if (bytes_ != nullptr) ::munmap(bytes_, size_);
  }
  Reserved(const Reserved&) = delete;
  Reserved& operator=(const Reserved&) = delete;
  char* get() const { return bytes_; }

 private:
  std::size_t size_;
  char* bytes_ = nullptr;
};

std::size_t PageSize() {
  static const auto page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
  return page;
}

std::size_t RoundUp(std::size_t n, std::size_t to) { return (n + to - 1) / to * to; }

}  // namespace

// The open file and its parts: the blocks of tips, the chunks of the
// lookup, then the extra bytes. A block and the extra bytes are read into
// their own page-aligned place of one reservation the first time they are
// needed; a chunk is read into scratch memory while it is looked up.
struct Index::Parts {
  enum State : std::uint8_t { Unread, Good, Bad };

  base::UniqueFd fd;
  Header header{};
  std::uint32_t bits = 0;
  std::vector<Part> table;
  std::vector<std::size_t> at;  // where each part lies in memory
  std::unique_ptr<Reserved> memory;
  std::unique_ptr<std::atomic<std::uint8_t>[]> state;
  std::vector<View::Block> blocks;  // a block's, once it is good
  std::mutex reading;

  bool IsBlock(std::size_t i) const { return i < header.blockCount; }

  // Part i's bytes, read and checked the first time; none when it is not
  // whole.
  std::optional<std::span<const char>> Read(std::size_t i) {
    const std::span<char> bytes(memory->get() + at[i], table[i].size);
    std::uint8_t s = state[i].load(std::memory_order_acquire);
    if (s == Unread) {
      const std::lock_guard lock(reading);
      s = state[i].load(std::memory_order_relaxed);
      if (s == Unread) {
        s = Check(i, bytes) ? Good : Bad;
        state[i].store(s, std::memory_order_release);
      }
    }
    if (s != Good) return std::nullopt;
    return bytes;
  }

 private:
  bool Check(std::size_t i, std::span<char> bytes) {
    // The pages it goes to made at once, not one fault at a time as the
    // read reaches them.
    if (!bytes.empty()) (void)::madvise(bytes.data(), RoundUp(bytes.size(), PageSize()), MADV_POPULATE_WRITE);
    if (!ReadAt(fd.get(), bytes, table[i].offset) || Checksum(bytes) != table[i].checksum) return false;
    if (IsBlock(i)) {
      const auto block = BlockOf(bytes, table[i].count);
      if (!block) return false;
      blocks[i] = *block;
    }
    return true;
  }
};

Index::Index(std::unique_ptr<Parts> parts) : parts_(std::move(parts)) {}
Index::~Index() = default;

std::shared_ptr<const Index> Index::Load(const std::string& path, std::string_view key) {
  struct stat st {};
  base::UniqueFd fd = OpenTrusted(path, st);
  if (!fd) return nullptr;
  const auto size = static_cast<std::uint64_t>(st.st_size);
  // The header first: a file of another kind costs one small read
  // whatever its size. Then the key and the tables, as large as the
  // header says, which it cannot say beyond the file.
  char head[sizeof(Header)];
  std::optional<Header> h;
  if (!ReadAt(fd.get(), head, 0) || !(h = HeaderOf(head, size, key))) return nullptr;
  std::string front(TablesEnd(*h), '\0');
  if (!ReadAt(fd.get(), front, 0) || std::string_view(front).substr(h->keyOffset, h->keySize) != key ||
      std::memcmp(front.data(), head, sizeof head) != 0) {
    return nullptr;
  }
  auto table = TablesOf(*h, front);
  if (!table) return nullptr;
  table->push_back(Part{h->extraOffset, h->extraSize, 0, h->extraChecksum});
  auto parts = std::make_unique<Parts>();
  parts->fd = std::move(fd);
  parts->header = *h;
  parts->bits = static_cast<std::uint32_t>(std::countr_zero(h->chunkCount));
  parts->table = std::move(*table);
  const std::size_t page = PageSize();
  std::size_t total = 0;
  parts->at.reserve(parts->table.size());
  for (std::size_t i = 0; i < parts->table.size(); ++i) {
    parts->at.push_back(total);
    const bool chunk = i >= h->blockCount && i + 1 < parts->table.size();
    if (!chunk) total += std::max(RoundUp(parts->table[i].size, page), page);
  }
  parts->memory = std::make_unique<Reserved>(total);
  if (parts->memory->get() == nullptr) return nullptr;
  parts->state = std::make_unique<std::atomic<std::uint8_t>[]>(parts->table.size());
  parts->blocks.resize(h->blockCount);
  return std::shared_ptr<const Index>(new Index(std::move(parts)));
}

std::size_t Index::Size() const { return parts_->header.tipCount; }

std::optional<Tip> Index::Get(std::size_t i) const {
  if (i >= Size()) return std::nullopt;
  const std::size_t b = i / kTipsPerBlock;
  if (!parts_->Read(b)) return std::nullopt;
  return parts_->blocks[b][i % kTipsPerBlock];
}

std::optional<std::vector<std::size_t>> Index::WithCommand(std::string_view command) const {
  const auto found = WithCommands({&command, 1});
  if (!found) return std::nullopt;
  std::vector<std::size_t> tips;
  for (const auto& [c, tip] : *found) tips.push_back(tip);
  return tips;
}

std::optional<std::vector<std::pair<std::size_t, std::size_t>>> Index::WithCommands(
    std::span<const std::string_view> commands) const {
  const Header& h = parts_->header;
  // The commands by chunk, so that each chunk is read once, into the same
  // scratch memory: a few pages made, not the whole lookup's.
  struct Asked {
    std::uint32_t chunk;
    std::uint64_t hash;
    std::size_t place;
    auto operator<=>(const Asked&) const = default;
  };
  std::vector<Asked> asked;
  asked.reserve(commands.size());
  for (std::size_t c = 0; c < commands.size(); ++c) {
    const std::uint64_t hash = CommandHash(commands[c]);
    asked.push_back({ChunkOf(hash, parts_->bits), hash, c});
  }
  std::sort(asked.begin(), asked.end());
  std::vector<std::pair<std::size_t, std::size_t>> found;
  std::vector<Entry> scratch;
  for (std::size_t a = 0; a < asked.size();) {
    const std::uint32_t c = asked[a].chunk;
    const Part& p = parts_->table[h.blockCount + c];
    scratch.resize(p.size / sizeof(Entry));
    const std::span<char> bytes(reinterpret_cast<char*>(scratch.data()), p.size);
    if (!ReadAt(parts_->fd.get(), bytes, p.offset) || Checksum(bytes) != p.checksum ||
        !ChunkIsGood(bytes, c, parts_->bits, h.tipCount)) {
      return std::nullopt;
    }
    for (; a < asked.size() && asked[a].chunk == c; ++a) {
      for (auto it = std::lower_bound(scratch.begin(), scratch.end(), Entry{asked[a].hash, 0, 0});
           it != scratch.end() && it->hash == asked[a].hash; ++it) {
        found.emplace_back(asked[a].place, it->tip);
      }
    }
  }
  std::sort(found.begin(), found.end());
  return found;
}

std::span<const char> Index::Extra() const {
  if (parts_->table.back().size == 0) return {};
  return parts_->Read(parts_->table.size() - 1).value_or(std::span<const char>{});
}

std::string Index::WithExtra(std::string_view key, std::string_view extra) const {
  const Header& h = parts_->header;
  if (std::uint64_t{h.extraOffset} + extra.size() > kMaxFileBytes) return {};
  std::string out(h.extraOffset, '\0');
  if (!ReadAt(parts_->fd.get(), out, 0) || std::memcmp(out.data(), &h, sizeof h) != 0) return {};
  out += extra;
  Header n = h;
  n.extraSize = static_cast<std::uint32_t>(extra.size());
  n.extraChecksum = Checksum(extra);
  n.fileSize = out.size();
  std::memcpy(out.data(), &n, sizeof n);
  n.checksum = Checksum(std::span<const char>(out).first(TablesEnd(n)).subspan(kSummed));
  std::memcpy(out.data(), &n, sizeof n);
  if (!View::Open(out, key)) return {};
  return out;
}

}  // namespace tipindex
