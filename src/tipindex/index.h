// The tips index: every tip of the all-tips page in one file, so that a run
// over all tips reads one file instead of thousands of pages.
//
// The file is written whole into a new file in the same folder and renamed
// over the old one, so a reader sees a whole old index or a whole new one.
// It lies in the user's cache folder, where anything may have been put
// instead: a file is used only when it and its folder belong to the user
// and nobody else may write them. A load reads the header, the key and
// the tables of parts, and checks them (sizes, offsets and counts against
// the file's real length, their checksum); nothing else. The tips come in
// blocks of kTipsPerBlock, each read into memory of the process's own the
// first time one of its tips is asked for, and checked there (its
// checksum, every offset and size in it, every placeholder piece against
// its braces): a block that fails gives no tips, and the caller reads the
// pages. The descriptor stays open, so a file renamed over this one
// changes nothing read later; one written over in place fails the checks
// of the blocks not read yet.
//
// Layout (native byte order, which the header names; all offsets from the
// start of the file, each part 8-byte aligned):
//   header   magic "vesktips", version, byte order, checksum of every byte
//            after the checksum field up to the end of the tables, file
//            size, then (offset, size) of the key bytes, the tip count and
//            the tips per block, (offset, count) of the block table and of
//            the lookup table, (offset, size) and checksum of the extra
//            bytes
//   key      the bytes of the key the index was made under
//   blocks   per block of tips: (offset, size, tip count, checksum)
//   lookup   per chunk of the lookup: (offset, size, entry count, checksum)
//   a block  piece count, text size; per tip its description and its
//            command line (backticks included) as (offset, size) into the
//            block's text, and its pieces as (first, count) into the
//            block's pieces; the pieces (per piece of a command its length
//            and whether it is a placeholder); the text
//   a chunk  (hash of the command, tip) of every tip whose command's hash
//            starts with the chunk's number (the top bits of the hash),
//            sorted; the tips it names are not read to answer, so a
//            caller that shows them checks their commands
//   extra    bytes of the caller's own (the word search's index), last, with
//            a checksum of their own, read and checked only when they are
//            first asked for
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/error.h"

namespace tipindex {

// One piece of a command: the next `length()` bytes of the command (the
// text between the backticks), plain text or one placeholder, braces
// included (so at least 4 bytes). A tip's pieces cover its command
// exactly, in order, so each starts where the one before it ended.
struct Piece {
  std::uint32_t bits = 0;  // length << 1 | placeholder

  static constexpr Piece Of(std::uint32_t length, bool placeholder) {
    return Piece{length << 1 | (placeholder ? 1u : 0u)};
  }
  constexpr std::uint32_t length() const { return bits >> 1; }
  constexpr bool placeholder() const { return (bits & 1) != 0; }

  friend bool operator==(const Piece&, const Piece&) = default;
};

// The longest piece a Piece can hold.
inline constexpr std::uint32_t kMaxPieceBytes = 0x7fffffff;

// One tip as the index holds it. The views stay valid while the index (or
// the bytes checked by View::Open) lives.
struct Tip {
  std::string_view desc;
  // The command line as the page has it: "`", the command, and the byte
  // that ended the line (normally "`"). Never empty.
  std::string_view line;
  std::span<const Piece> pieces;

  // The command: the line without its first and last byte (empty for a
  // lone backtick).
  std::string_view command() const {
    return line.size() < 2 ? std::string_view{} : line.substr(1, line.size() - 2);
  }
};

// The record of one tip in the file: its description and its command
// line as (offset, size) into the text, its pieces as (first, count) into
// the piece records.
struct Record {
  std::uint32_t desc, descSize, line, lineSize, firstPiece, pieceCount;
};

class View;
class Builder;

// Where one tip stands among several builders' tips: builder `block`, its
// tip `tip`.
struct TipAt {
  std::uint32_t block = 0;
  std::uint32_t tip = 0;
};

// The bytes of one index file under key holding, in this order, the tips
// `order` names from `blocks`; each block's text and pieces are copied
// whole. Empty when a block refused a tip or the file would pass
// kMaxFileBytes.
std::string Join(std::string_view key, std::span<const Builder* const> blocks,
                 std::span<const TipAt> order, std::string_view extra = {});

// Writes bytes to path as base::ReplaceFile does; empty bytes (a Join
// that refused its tips) are a failure that changes nothing. Its callers
// ignore SIGXFSZ meanwhile, so that a file size limit is a failure and
// not a death.
base::Status WriteFile(const std::string& path, std::string_view bytes);

// Files larger than this are never taken for an index.
inline constexpr std::uint64_t kMaxFileBytes = std::uint64_t{1} << 30;

// Collects tips in order and writes them as one index file.
class Builder {
 public:
  // Tips are kept under key; only a reader with an equal key takes them.
  explicit Builder(std::string_view key);

  // Appends one tip. Its pieces must cover line's command exactly, in
  // order; a tip that does not, or that would take the file past
  // kMaxFileBytes, makes Write fail.
  void Add(std::string_view desc, std::string_view line, std::span<const Piece> pieces);

  // Room for about this many tips, pieces and bytes of text, so that
  // adding them copies nothing.
  void Reserve(std::size_t tips, std::size_t pieces, std::size_t text);

  // The number of tips added.
  std::size_t Size() const { return tips_.size(); }

  // The whole file's bytes; empty when a tip was refused.
  std::string Bytes() const;

  // The tips added so far, valid until the next Add.
  View Tips() const;

  // Writes the file to path as WriteFile does.
  base::Status Write(const std::string& path) const;

 private:
  friend std::string Join(std::string_view, std::span<const Builder* const>, std::span<const TipAt>,
                          std::string_view);
  std::string key_;
  std::vector<Record> tips_;
  std::vector<Piece> pieces_;
  std::string text_;
  bool bad_ = false;
};

// Tips per block of the file: the first frame of all tips reads one.
inline constexpr std::uint32_t kTipsPerBlock = 256;

// The hash of a command that the file's lookup is sorted by.
std::uint64_t CommandHash(std::string_view command);

// The tips of index bytes that have been checked whole.
class View {
 public:
  // The tips of bytes when they are a whole index made under key (see the
  // file comment for what is checked: every block, every chunk of the
  // lookup and the extra bytes included); none otherwise. The view refers
  // to the bytes, which must outlive it and stay unchanged.
  static std::optional<View> Open(std::span<const char> bytes, std::string_view key);

  std::size_t Size() const { return count_; }
  // Tip i, for i < Size().
  Tip operator[](std::size_t i) const { return blocks_[i / perBlock_][i % perBlock_]; }

  // The extra bytes the file was joined with (8-byte aligned); empty for
  // a builder's tips.
  std::span<const char> Extra() const { return extra_; }

  // The tips of one block of a file, checked.
  struct Block {
    const Record* records = nullptr;
    const Piece* pieces = nullptr;
    const char* text = nullptr;

    // Its tip r.
    Tip operator[](std::size_t r) const {
      const Record& x = records[r];
      return Tip{std::string_view(text + x.desc, x.descSize), std::string_view(text + x.line, x.lineSize),
                 std::span<const Piece>(pieces + x.firstPiece, x.pieceCount)};
    }
  };

 private:
  friend class Builder;
  std::vector<Block> blocks_;
  std::size_t perBlock_ = 1;
  std::size_t count_ = 0;
  std::span<const char> extra_;
};

// An index file, its blocks read into memory of the process's own as
// they are first needed.
class Index {
 public:
  // The index in the file at path, when it is a regular file (no link
  // followed) whose header, key and tables are those of an index made
  // under key, and it and its folder belong to the user (or root) and are
  // writable by nobody else; null on a miss of any kind. Never blocks on
  // the file and never reads past it.
  static std::shared_ptr<const Index> Load(const std::string& path, std::string_view key);

  ~Index();
  Index(const Index&) = delete;
  Index& operator=(const Index&) = delete;

  std::size_t Size() const;

  // Tip i, for i < Size(): none when its block is not whole (changed or
  // cut short since the load, or never good). Its views live as long as
  // the index. Safe to call from several threads.
  std::optional<Tip> Get(std::size_t i) const;

  // Every tip whose command hashes as command's does, in order, by the
  // lookup's 64-bit hashes alone (the tips named are not read, so a caller
  // that shows them checks their commands): none when the lookup's chunk
  // cannot be read or is not whole. Costs a look at that chunk, not at
  // every tip.
  std::optional<std::vector<std::size_t>> WithCommand(std::string_view command) const;

  // The same for several commands at once: (its place in commands, the
  // tip), in the order of commands, the tips of one command in their
  // order. Each chunk of the lookup is read once.
  std::optional<std::vector<std::pair<std::size_t, std::size_t>>> WithCommands(
      std::span<const std::string_view> commands) const;

  // The extra bytes the file was joined with (8-byte aligned), read into
  // memory of the process's own on the first call and checked against
  // their checksum; empty when there are none, or when they do not match.
  // Safe to call from several threads.
  std::span<const char> Extra() const;

  // The bytes of this index file under key with extra as its extra bytes
  // in place of its own: everything before them read from the file again
  // and the whole checked as a reader checks it. Empty when the file is no
  // longer whole or would grow past kMaxFileBytes.
  std::string WithExtra(std::string_view key, std::string_view extra) const;

 private:
  struct Parts;
  explicit Index(std::unique_ptr<Parts> parts);
  std::unique_ptr<Parts> parts_;
};

// The folder of path (up to its last "/", kept) when an index there may be
// trusted, as Index::Load asks; none otherwise.
std::optional<std::string> TrustedFolder(const std::string& path);

// A 64-bit checksum of bytes: four independent lanes of multiply and
// rotate over 8-byte words, folded together with the length.
std::uint64_t Checksum(std::span<const char> bytes);

}  // namespace tipindex
