// The tips index: every tip of the all-tips page in one file, so that a run
// over all tips maps one file instead of reading thousands of pages.
//
// The file is written whole into a new file in the same folder and renamed
// over the old one, so a reader sees a whole old index or a whole new one.
// It lies in the user's cache folder, where anything may have been put
// instead: a file is used only after every size, offset and count in it has
// been checked against the file's real length and its checksum matches.
// Anything else is a miss, and the caller reads the pages.
//
// Layout (native byte order, which the header names; all offsets from the
// start of the file, each section 4-byte aligned):
//   header   magic "vesktips", version, byte order, checksum of every byte
//            after the checksum field, file size, then (offset, count) of
//            the key bytes, the tip records, the piece records and the text
//   key      the bytes of the key the index was made under
//   tips     per tip: its description and its command line (backticks
//            included) as (offset, size) into the text, and its pieces as
//            (first, count) into the piece records
//   pieces   per piece of a command: where it lies in the command
//   text     the bytes the tips refer to
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"

namespace tipindex {

// One piece of a command: `length` bytes from `start` (offsets into the
// command, the text between the backticks) that are plain text or one
// placeholder, braces included. A tip's pieces cover its command exactly,
// in order.
struct Piece {
  std::uint32_t start = 0;
  std::uint32_t length = 0;
  std::uint32_t placeholder = 0;  // 1 for a placeholder, 0 for text

  friend bool operator==(const Piece&, const Piece&) = default;
};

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

  // The number of tips added.
  std::size_t Size() const { return tips_.size(); }

  // The whole file's bytes.
  std::string Bytes() const;

  // Writes the file to path: into a new file next to it, renamed over path
  // once whole. Any failure (a full disk, a read-only folder) removes the
  // new file again and leaves path as it was.
  base::Status Write(const std::string& path) const;

 private:
  struct Record {
    std::uint32_t desc, descSize, line, lineSize, firstPiece, pieceCount;
  };
  std::string key_;
  std::vector<Record> tips_;
  std::vector<Piece> pieces_;
  std::string text_;
  bool bad_ = false;
};

// The tips of index bytes that have been checked whole.
class View {
 public:
  // The tips of bytes when they are a whole index made under key (see the
  // file comment for what is checked); none otherwise. The view refers to
  // the bytes, which must outlive it and stay unchanged.
  static std::optional<View> Open(std::span<const char> bytes, std::string_view key);

  std::size_t Size() const { return count_; }
  // Tip i, for i < Size().
  Tip operator[](std::size_t i) const;

 private:
  const char* base_ = nullptr;
  std::size_t count_ = 0;
  std::size_t tips_ = 0;    // offset of the tip records
  std::size_t pieces_ = 0;  // offset of the piece records
  std::size_t text_ = 0;    // offset of the text
};

// An index file mapped into memory.
class Index {
 public:
  // The index in the file at path, when it is a regular file (no link
  // followed) holding a whole index made under key; null on a miss of any
  // kind. Never blocks on the file, never reads past it.
  static std::shared_ptr<const Index> Load(const std::string& path, std::string_view key);

  ~Index();
  Index(const Index&) = delete;
  Index& operator=(const Index&) = delete;

  const View& Tips() const { return view_; }

 private:
  Index(void* map, std::size_t size, View view) : map_(map), size_(size), view_(view) {}
  void* map_;
  std::size_t size_;
  View view_;
};

// A 64-bit checksum of bytes: four independent lanes of multiply and
// rotate over 8-byte words, folded together with the length.
std::uint64_t Checksum(std::span<const char> bytes);

}  // namespace tipindex
