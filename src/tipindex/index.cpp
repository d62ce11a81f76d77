#include "tipindex/index.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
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

#include "base/uniquefd.h"
#include "base/writeall.h"

namespace tipindex {

namespace {

constexpr char kMagic[8] = {'v', 'e', 's', 'k', 't', 'i', 'p', 's'};
constexpr std::uint32_t kVersion = 3;
// Written as a number, read back the same only in the same byte order.
constexpr std::uint32_t kByteOrder = 0x01020304;

struct Header {
  char magic[8];
  std::uint32_t version;
  std::uint32_t order;
  std::uint64_t checksum;  // of every byte from fileSize on up to the extra bytes
  std::uint64_t fileSize;
  std::uint32_t keyOffset, keySize;
  std::uint32_t tipOffset, tipCount;
  std::uint32_t pieceOffset, pieceCount;
  std::uint32_t textOffset, textSize;
  std::uint32_t extraOffset, extraSize;
  std::uint64_t extraChecksum;
};
static_assert(sizeof(Header) == 80);
constexpr std::size_t kSummed = offsetof(Header, fileSize);

using TipRecord = Record;
static_assert(sizeof(TipRecord) == 24 && alignof(TipRecord) == 4);
static_assert(sizeof(Piece) == 4 && alignof(Piece) == 4);

constexpr std::uint64_t Align4(std::uint64_t n) { return (n + 3) & ~std::uint64_t{3}; }

// Whether pieces cover command exactly, in order, each placeholder
// opening with "{{" and closing with "}}" (so at least 4 bytes long).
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

void Builder::Reserve(std::size_t tips, std::size_t pieces, std::size_t text) {
  tips_.reserve(tips);
  pieces_.reserve(pieces);
  text_.reserve(text);
}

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

std::string Join(std::string_view key, std::span<const Builder* const> blocks,
                 std::span<const TipAt> order, std::string_view extra) {
  std::uint64_t tips = order.size();
  std::uint64_t pieces = 0;
  std::uint64_t text = 0;
  // Where each block's pieces and text begin in the file's.
  std::vector<std::uint64_t> pieceBase, textBase;
  for (const Builder* b : blocks) {
    if (b->bad_) return {};
    pieceBase.push_back(pieces);
    textBase.push_back(text);
    pieces += b->pieces_.size();
    text += b->text_.size();
  }
  Header h{};
  std::memcpy(h.magic, kMagic, sizeof kMagic);
  h.version = kVersion;
  h.order = kByteOrder;
  const std::uint64_t keyOffset = sizeof(Header);
  const std::uint64_t tipOffset = Align4(keyOffset + key.size());
  const std::uint64_t pieceOffset = tipOffset + tips * sizeof(Record);
  const std::uint64_t textOffset = pieceOffset + pieces * sizeof(Piece);
  // The text padded with zero bytes to 4, and the extra bytes last, so
  // that a reader may leave them for later.
  const std::uint64_t textSize = Align4(text);
  const std::uint64_t extraOffset = textOffset + textSize;
  const std::uint64_t fileSize = extraOffset + extra.size();
  if (fileSize > kMaxFileBytes) return {};
  h.fileSize = fileSize;
  h.keyOffset = static_cast<std::uint32_t>(keyOffset);
  h.keySize = static_cast<std::uint32_t>(key.size());
  h.tipOffset = static_cast<std::uint32_t>(tipOffset);
  h.tipCount = static_cast<std::uint32_t>(tips);
  h.pieceOffset = static_cast<std::uint32_t>(pieceOffset);
  h.pieceCount = static_cast<std::uint32_t>(pieces);
  h.textOffset = static_cast<std::uint32_t>(textOffset);
  h.textSize = static_cast<std::uint32_t>(textSize);
  h.extraOffset = static_cast<std::uint32_t>(extraOffset);
  h.extraSize = static_cast<std::uint32_t>(extra.size());

  std::string out(static_cast<std::size_t>(fileSize), '\0');
  std::memcpy(out.data() + keyOffset, key.data(), key.size());
  char* record = out.data() + tipOffset;
  for (const TipAt& at : order) {
    if (at.block >= blocks.size() || at.tip >= blocks[at.block]->tips_.size()) return {};
    Record r = blocks[at.block]->tips_[at.tip];
    r.desc = static_cast<std::uint32_t>(r.desc + textBase[at.block]);
    r.line = static_cast<std::uint32_t>(r.line + textBase[at.block]);
    r.firstPiece = static_cast<std::uint32_t>(r.firstPiece + pieceBase[at.block]);
    std::memcpy(record, &r, sizeof r);
    record += sizeof r;
  }
  for (std::size_t b = 0; b < blocks.size(); ++b) {
    const auto& p = blocks[b]->pieces_;
    if (!p.empty()) std::memcpy(out.data() + pieceOffset + pieceBase[b] * sizeof(Piece), p.data(), p.size() * sizeof(Piece));
    const std::string& t = blocks[b]->text_;
    std::memcpy(out.data() + textOffset + textBase[b], t.data(), t.size());
  }
  if (!extra.empty()) std::memcpy(out.data() + extraOffset, extra.data(), extra.size());
  h.extraChecksum = Checksum(extra);
  std::memcpy(out.data(), &h, sizeof h);
  h.checksum = Checksum(std::span<const char>(out).first(extraOffset).subspan(kSummed));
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

namespace {

// Whether name is a new file WriteFile makes for an index named base:
// base, ".", and the six letters or digits mkostemp puts in.
bool IsNewFileOf(std::string_view name, std::string_view base) {
  if (name.size() != base.size() + 7 || !name.starts_with(base) || name[base.size()] != '.') {
    return false;
  }
  for (const char c : name.substr(base.size() + 1)) {
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))) return false;
  }
  return true;
}

// A new file untouched for this long, and not locked, was left by a
// writer that died: a live writer writes it through, then renames it.
constexpr time_t kLeftoverSeconds = 60;

// Removes the new files of earlier writers of path that no writer holds
// any more: a writer locks its file while it writes it, so a file whose
// lock can be had and that nobody wrote for a while (a writer between
// making its file and locking it, or between closing and renaming it, is
// in the middle of its work) was left by a writer that died. Only regular
// files of the user's own are touched.
void RemoveLeftovers(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return;
  const std::string_view base = std::string_view(path).substr(slash + 1);
  base::DirStream d(::opendir(path.substr(0, slash + 1).c_str()));
  if (!d) return;
  const int dir = ::dirfd(d.get());
  while (const dirent* e = ::readdir(d.get())) {
    if (!IsNewFileOf(e->d_name, base)) continue;
    base::UniqueFd fd(::openat(dir, e->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    struct stat st {};
    if (!fd || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid() ||
        st.st_mtime > ::time(nullptr) - kLeftoverSeconds || ::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) {
      continue;
    }
    // Still the file locked (not renamed or replaced since it was opened)?
    struct stat now {};
    if (::fstatat(dir, e->d_name, &now, AT_SYMLINK_NOFOLLOW) == 0 && now.st_ino == st.st_ino &&
        now.st_dev == st.st_dev) {
      (void)::unlinkat(dir, e->d_name, 0);
    }
  }
}

}  // namespace

base::Status WriteFile(const std::string& path, std::string_view bytes) {
  if (bytes.empty()) return base::Fail("the tips do not fit in an index");
  RemoveLeftovers(path);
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
  // Held until the file is closed: while it is, no other writer takes the
  // file for a leftover.
  if (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) return base::Fail(base::SysError(errno));
  if (auto written = base::WriteAll(fd.get(), bytes); !written) return written;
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
  if (h.extraOffset > bytes.size()) return std::nullopt;
  Rest rest;
  std::optional<View> v = OpenPart(bytes.first(h.extraOffset), bytes.size(), key, &rest);
  if (!v) return std::nullopt;
  const auto extra = bytes.subspan(rest.offset, rest.size);
  if (Checksum(extra) != rest.checksum) return std::nullopt;
  v->extra_ = extra;
  return v;
}

std::optional<View> View::OpenPart(std::span<const char> part, std::uint64_t fileSize,
                                   std::string_view key, Rest* rest) {
  if (part.size() < sizeof(Header) || fileSize > kMaxFileBytes) return std::nullopt;
  Header h;
  std::memcpy(&h, part.data(), sizeof h);
  if (std::memcmp(h.magic, kMagic, sizeof kMagic) != 0 || h.version != kVersion ||
      h.order != kByteOrder || h.fileSize != fileSize || h.extraOffset != part.size() ||
      h.extraOffset % 4 != 0 || std::uint64_t{h.extraOffset} + h.extraSize != fileSize) {
    return std::nullopt;
  }
  // Every section lies after the header and inside the part; records are
  // aligned for their type.
  const std::uint64_t end = part.size();
  const auto fits = [&](std::uint64_t offset, std::uint64_t count, std::uint64_t size,
                        std::size_t align) {
    return offset >= sizeof(Header) && offset <= end && count <= (end - offset) / size &&
           reinterpret_cast<std::uintptr_t>(part.data() + offset) % align == 0;
  };
  if (!fits(h.keyOffset, h.keySize, 1, 1) || !fits(h.tipOffset, h.tipCount, sizeof(TipRecord), 4) ||
      !fits(h.pieceOffset, h.pieceCount, sizeof(Piece), alignof(Piece)) ||
      !fits(h.textOffset, h.textSize, 1, 1) || std::uint64_t{h.textOffset} + h.textSize != end) {
    return std::nullopt;
  }
  if (std::string_view(part.data() + h.keyOffset, h.keySize) != key) return std::nullopt;
  if (Checksum(part.subspan(kSummed)) != h.checksum) return std::nullopt;

  const auto* records = reinterpret_cast<const TipRecord*>(part.data() + h.tipOffset);
  const auto* pieces = reinterpret_cast<const Piece*>(part.data() + h.pieceOffset);
  const std::string_view text(part.data() + h.textOffset, h.textSize);
  View v;
  v.records_ = records;
  v.pieces_ = pieces;
  v.text_ = text.data();
  v.count_ = h.tipCount;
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
  *rest = Rest{h.extraOffset, h.extraSize, h.extraChecksum};
  return v;
}

Tip View::operator[](std::size_t i) const {
  const Record& r = records_[i];
  return Tip{std::string_view(text_ + r.desc, r.descSize), std::string_view(text_ + r.line, r.lineSize),
             std::span<const Piece>(pieces_ + r.firstPiece, r.pieceCount)};
}

View Builder::Tips() const {
  View v;
  v.records_ = tips_.data();
  v.pieces_ = pieces_.data();
  v.text_ = text_.data();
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
  std::size_t got = 0;
  while (got < bytes.size()) {
    const ssize_t n = ::pread(fd, bytes.data() + got, bytes.size() - got,
                              static_cast<off_t>(offset + got));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    got += static_cast<std::size_t>(n);
  }
  return true;
}

// The header of bytes when it may begin an index of `size` bytes under
// key: magic, version, byte order, size and the key's place. Nothing
// after the header is looked at.
std::optional<Header> HeaderOf(std::span<const char> bytes, std::uint64_t size, std::string_view key) {
  if (bytes.size() < sizeof(Header)) return std::nullopt;
  Header h;
  std::memcpy(&h, bytes.data(), sizeof h);
  if (std::memcmp(h.magic, kMagic, sizeof kMagic) != 0 || h.version != kVersion ||
      h.order != kByteOrder || h.fileSize != size || size > kMaxFileBytes ||
      h.keyOffset != sizeof(Header) || h.keySize != key.size() ||
      std::uint64_t{h.keyOffset} + h.keySize > size || h.extraOffset < sizeof(Header) ||
      std::uint64_t{h.extraOffset} + h.extraSize != size) {
    return std::nullopt;
  }
  return h;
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

std::shared_ptr<const Index> Index::Load(const std::string& path, std::string_view key) {
  struct stat st {};
  base::UniqueFd fd = OpenTrusted(path, st);
  if (!fd) return nullptr;
  const auto size = static_cast<std::size_t>(st.st_size);
  // The header and the key first: a file of another kind, or an index
  // made under another key, costs two small reads whatever its size.
  char head[sizeof(Header)];
  std::optional<Header> h;
  if (!ReadAt(fd.get(), head, 0) || !(h = HeaderOf(head, size, key))) return nullptr;
  std::string keyBytes(key.size(), '\0');
  if (!ReadAt(fd.get(), keyBytes, sizeof(Header)) || keyBytes != key) return nullptr;
  // The file up to its extra bytes into memory of this process's own:
  // whatever another process does to the file from now on (truncate it,
  // write over it) cannot reach the tips checked below. None is a miss
  // too.
  const std::size_t part = h->extraOffset;
  PrivateBytes copy(part);
  if (copy.bytes == nullptr) return nullptr;
  std::optional<View> view;
  View::Rest rest;
  if (ReadAt(fd.get(), {copy.bytes, part}, 0)) view = View::OpenPart({copy.bytes, part}, size, key, &rest);
  if (!view || ::mprotect(copy.map, copy.mapped, PROT_READ) != 0) return nullptr;
  return std::shared_ptr<const Index>(new Index(std::move(copy), *view, path, rest, st.st_dev, st.st_ino));
}

std::span<const char> Index::Extra() const {
  std::call_once(extraOnce_, [this] {
    if (rest_.size == 0) return;
    // The same file as at the load, still whole, read into memory of the
    // process's own and checked there; anything else is a miss.
    struct stat st {};
    const base::UniqueFd fd = OpenTrusted(path_, st);
    if (!fd || st.st_dev != dev_ || st.st_ino != ino_ ||
        static_cast<std::uint64_t>(st.st_size) != rest_.offset + rest_.size) {
      return;
    }
    auto copy = std::make_unique<PrivateBytes>(static_cast<std::size_t>(rest_.size));
    if (copy->bytes == nullptr) return;
    const std::span<char> bytes(copy->bytes, static_cast<std::size_t>(rest_.size));
    if (!ReadAt(fd.get(), bytes, rest_.offset) || Checksum(bytes) != rest_.checksum ||
        ::mprotect(copy->map, copy->mapped, PROT_READ) != 0) {
      return;
    }
    extra_ = bytes;
    extraBytes_ = std::move(copy);
  });
  return extra_;
}

PrivateBytes::PrivateBytes(std::size_t size) {
  // Mapped at a huge page's boundary, the whole huge pages of it in huge
  // pages where the system has them (a few faults instead of one per
  // page), the rest in small pages so that no more is resident than the
  // bytes need; populated at once; page-aligned, so aligned for the
  // records.
  constexpr std::size_t kHuge = std::size_t{2} << 20;
  const auto page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
  const std::size_t used = std::max<std::size_t>((size + page - 1) / page * page, page);
  const std::size_t reserved = (used + kHuge - 1) / kHuge * kHuge + kHuge;
  void* m = ::mmap(nullptr, reserved, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (m == MAP_FAILED) return;
  auto* start = static_cast<char*>(m);
  auto* aligned = reinterpret_cast<char*>((reinterpret_cast<std::uintptr_t>(start) + kHuge - 1) / kHuge * kHuge);
  // The room before and after the part used goes back at once.
  if (aligned > start) ::munmap(start, static_cast<std::size_t>(aligned - start));
  const std::size_t after = static_cast<std::size_t>(start + reserved - (aligned + used));
  if (after > 0) ::munmap(aligned + used, after);
  if (const std::size_t huge = used / kHuge * kHuge; huge > 0) (void)::madvise(aligned, huge, MADV_HUGEPAGE);
  (void)::madvise(aligned, used, MADV_POPULATE_WRITE);
  map = aligned;
  mapped = used;
  bytes = aligned;
}

PrivateBytes::~PrivateBytes() {
  if (map != nullptr) ::munmap(map, mapped);
}

PrivateBytes::PrivateBytes(PrivateBytes&& o) noexcept
    : map(std::exchange(o.map, nullptr)), mapped(o.mapped), bytes(std::exchange(o.bytes, nullptr)) {}

}  // namespace tipindex
