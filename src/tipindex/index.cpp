#include "tipindex/index.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <bit>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <limits>

#include "base/uniquefd.h"

namespace tipindex {

namespace {

constexpr char kMagic[8] = {'v', 'e', 's', 'k', 't', 'i', 'p', 's'};
constexpr std::uint32_t kVersion = 1;
// Written as a number, read back the same only in the same byte order.
constexpr std::uint32_t kByteOrder = 0x01020304;

struct Header {
  char magic[8];
  std::uint32_t version;
  std::uint32_t order;
  std::uint64_t checksum;  // of every byte from fileSize on
  std::uint64_t fileSize;
  std::uint32_t keyOffset, keySize;
  std::uint32_t tipOffset, tipCount;
  std::uint32_t pieceOffset, pieceCount;
  std::uint32_t textOffset, textSize;
};
static_assert(sizeof(Header) == 64);
constexpr std::size_t kSummed = offsetof(Header, fileSize);

// The tip record of the file, as Builder::Record.
struct TipRecord {
  std::uint32_t desc, descSize, line, lineSize, firstPiece, pieceCount;
};
static_assert(sizeof(TipRecord) == 24 && alignof(TipRecord) == 4);
static_assert(sizeof(Piece) == 12 && alignof(Piece) == 4);

constexpr std::uint64_t Align4(std::uint64_t n) { return (n + 3) & ~std::uint64_t{3}; }

// Whether pieces cover command exactly, in order, each placeholder a name
// in double braces.
bool Covers(std::span<const Piece> pieces, std::string_view command) {
  std::uint64_t at = 0;
  for (const Piece& p : pieces) {
    if (p.start != at || p.length == 0 || p.placeholder > 1) return false;
    if (std::uint64_t{p.start} + p.length > command.size()) return false;
    if (p.placeholder == 1) {
      const std::string_view s = command.substr(p.start, p.length);
      if (s.size() < 4 || !s.starts_with("{{") || !s.ends_with("}}")) return false;
    }
    at += p.length;
  }
  return at == command.size();
}

std::string_view CommandOf(std::string_view line) {
  return line.size() < 2 ? std::string_view{} : line.substr(1, line.size() - 2);
}

std::uint64_t Load64(const char* p) {
  std::uint64_t w;
  std::memcpy(&w, p, sizeof w);
  return w;
}

}  // namespace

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

void Builder::Add(std::string_view desc, std::string_view line, std::span<const Piece> pieces) {
  if (line.empty() || !Covers(pieces, CommandOf(line)) ||
      text_.size() + desc.size() + line.size() > kMaxFileBytes ||
      pieces_.size() + pieces.size() > std::numeric_limits<std::uint32_t>::max()) {
    bad_ = true;
    return;
  }
  Record r{};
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

std::string Builder::Bytes() const {
  static_assert(sizeof(Record) == sizeof(TipRecord));
  Header h{};
  std::memcpy(h.magic, kMagic, sizeof kMagic);
  h.version = kVersion;
  h.order = kByteOrder;
  const std::uint64_t keyOffset = sizeof(Header);
  const std::uint64_t tipOffset = Align4(keyOffset + key_.size());
  const std::uint64_t pieceOffset = tipOffset + tips_.size() * sizeof(Record);
  const std::uint64_t textOffset = pieceOffset + pieces_.size() * sizeof(Piece);
  const std::uint64_t fileSize = textOffset + text_.size();
  if (bad_ || fileSize > kMaxFileBytes) return {};
  h.fileSize = fileSize;
  h.keyOffset = static_cast<std::uint32_t>(keyOffset);
  h.keySize = static_cast<std::uint32_t>(key_.size());
  h.tipOffset = static_cast<std::uint32_t>(tipOffset);
  h.tipCount = static_cast<std::uint32_t>(tips_.size());
  h.pieceOffset = static_cast<std::uint32_t>(pieceOffset);
  h.pieceCount = static_cast<std::uint32_t>(pieces_.size());
  h.textOffset = static_cast<std::uint32_t>(textOffset);
  h.textSize = static_cast<std::uint32_t>(text_.size());

  std::string out(static_cast<std::size_t>(fileSize), '\0');
  std::memcpy(out.data() + keyOffset, key_.data(), key_.size());
  if (!tips_.empty()) std::memcpy(out.data() + tipOffset, tips_.data(), tips_.size() * sizeof(Record));
  if (!pieces_.empty()) {
    std::memcpy(out.data() + pieceOffset, pieces_.data(), pieces_.size() * sizeof(Piece));
  }
  std::memcpy(out.data() + textOffset, text_.data(), text_.size());
  std::memcpy(out.data(), &h, sizeof h);
  h.checksum = Checksum(std::span<const char>(out).subspan(kSummed));
  std::memcpy(out.data(), &h, sizeof h);
  return out;
}

base::Status Builder::Write(const std::string& path) const {
  const std::string bytes = Bytes();
  if (bytes.empty()) return base::Fail("the tips do not fit in an index");
  std::string temp = path + ".XXXXXX";
  base::UniqueFd fd(::mkostemp(temp.data(), O_CLOEXEC));
  if (!fd) return base::Fail(base::SysError(errno));
  // Whatever goes wrong from here, the new file goes again.
  struct Remove {
    const std::string* path;
    ~Remove() {
      if (path != nullptr) ::unlink(path->c_str());
    }
  } remove{&temp};
  for (std::size_t done = 0; done < bytes.size();) {
    const ssize_t n = ::write(fd.get(), bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return base::Fail(base::SysError(errno));
    }
    done += static_cast<std::size_t>(n);
  }
  // A delayed write error (a full disk on some file systems) shows here.
  if (::close(fd.release()) != 0) return base::Fail(base::SysError(errno));
  if (::rename(temp.c_str(), path.c_str()) != 0) return base::Fail(base::SysError(errno));
  remove.path = nullptr;
  return {};
}

std::optional<View> View::Open(std::span<const char> bytes, std::string_view key) {
  if (bytes.size() < sizeof(Header) || bytes.size() > kMaxFileBytes) return std::nullopt;
  Header h;
  std::memcpy(&h, bytes.data(), sizeof h);
  if (std::memcmp(h.magic, kMagic, sizeof kMagic) != 0 || h.version != kVersion ||
      h.order != kByteOrder || h.fileSize != bytes.size()) {
    return std::nullopt;
  }
  // Every section lies after the header and inside the file; records are
  // aligned for their type.
  const auto fits = [&](std::uint64_t offset, std::uint64_t count, std::uint64_t size,
                        std::size_t align) {
    return offset >= sizeof(Header) && offset <= h.fileSize &&
           count <= (h.fileSize - offset) / size &&
           reinterpret_cast<std::uintptr_t>(bytes.data() + offset) % align == 0;
  };
  if (!fits(h.keyOffset, h.keySize, 1, 1) || !fits(h.tipOffset, h.tipCount, sizeof(TipRecord), 4) ||
      !fits(h.pieceOffset, h.pieceCount, sizeof(Piece), alignof(Piece)) ||
      !fits(h.textOffset, h.textSize, 1, 1)) {
    return std::nullopt;
  }
  if (std::string_view(bytes.data() + h.keyOffset, h.keySize) != key) return std::nullopt;
  if (Checksum(bytes.subspan(kSummed)) != h.checksum) return std::nullopt;

  View v;
  v.base_ = bytes.data();
  v.count_ = h.tipCount;
  v.tips_ = h.tipOffset;
  v.pieces_ = h.pieceOffset;
  v.text_ = h.textOffset;
  const auto* records = reinterpret_cast<const TipRecord*>(bytes.data() + h.tipOffset);
  const auto* pieces = reinterpret_cast<const Piece*>(bytes.data() + h.pieceOffset);
  const std::string_view text(bytes.data() + h.textOffset, h.textSize);
  for (std::size_t i = 0; i < v.count_; ++i) {
    const TipRecord& r = records[i];
    if (std::uint64_t{r.desc} + r.descSize > text.size() ||
        std::uint64_t{r.line} + r.lineSize > text.size() || r.lineSize == 0 ||
        std::uint64_t{r.firstPiece} + r.pieceCount > h.pieceCount) {
      return std::nullopt;
    }
    if (!Covers({pieces + r.firstPiece, r.pieceCount}, CommandOf(text.substr(r.line, r.lineSize)))) {
      return std::nullopt;
    }
  }
  return v;
}

Tip View::operator[](std::size_t i) const {
  const auto* r = reinterpret_cast<const TipRecord*>(base_ + tips_) + i;
  const auto* pieces = reinterpret_cast<const Piece*>(base_ + pieces_);
  const char* text = base_ + text_;
  return Tip{std::string_view(text + r->desc, r->descSize),
             std::string_view(text + r->line, r->lineSize),
             std::span<const Piece>(pieces + r->firstPiece, r->pieceCount)};
}

std::shared_ptr<const Index> Index::Load(const std::string& path, std::string_view key) {
  // No link is followed and nothing blocks: a FIFO opens at once and is
  // then no regular file.
  base::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (!fd) return nullptr;
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size < 0 ||
      static_cast<std::uint64_t>(st.st_size) < sizeof(Header) ||
      static_cast<std::uint64_t>(st.st_size) > kMaxFileBytes) {
    return nullptr;
  }
  const auto size = static_cast<std::size_t>(st.st_size);
  void* map = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE | MAP_POPULATE, fd.get(), 0);
  if (map == MAP_FAILED) return nullptr;
  auto view = View::Open({static_cast<const char*>(map), size}, key);
  if (!view) {
    ::munmap(map, size);
    return nullptr;
  }
  return std::shared_ptr<const Index>(new Index(map, size, *view));
}

Index::~Index() { ::munmap(map_, size_); }

}  // namespace tipindex
