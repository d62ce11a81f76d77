/*
 * Appends records to the history file and reads it back, refusing files and folders that fail
 * Trusted. Append encodes the record, locks the file, makes sure the path still names the locked
 * file, then writes; past the bound, compact puts a smaller file in its place. After the write the
 * summary is brought up to date from the state fstat gave under the lock. ReadTrusted and
 * ReadSmallTrusted go through openTrusted and take no lock.
 */
#include "history/store.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <utility>
#include <optional>
#include <vector>

#include "base/readfile.h"
#include "base/replacefile.h"
#include "base/safetext.h"
#include "history/summary.h"
#include "base/uniquefd.h"
#include "base/writeall.h"
#include "tipindex/key.h"

namespace history {

namespace {

std::string folderOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos || slash == 0 ? std::string("/") : path.substr(0, slash);
}

// Whether the folder, reached without following a last link, may be trusted.
bool trustedFolder(const std::string& dir) {
  struct stat st {};
  return ::lstat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode) &&
         Trusted(st.st_uid, st.st_mode, ::geteuid());
}

// Takes a state from fstat or lstat; from lstat a link shows up as a link and is refused as not
// regular.
bool trustedFile(const struct stat& st) {
  return S_ISREG(st.st_mode) && Trusted(st.st_uid, st.st_mode, ::geteuid());
}

base::Error untrusted(const std::string& what) {
  return base::Error("the history " + what + " belongs to someone else or others may write it");
}

int retryingFlock(int fd) {
  int rc;
  do {
    rc = ::flock(fd, LOCK_EX);
  } while (rc != 0 && errno == EINTR);
  return rc;
}

// The whole lines of bytes, newest last, that fit in `room` bytes, taken
// from the end; lines that Decode refuses are dropped.
std::string newestLines(std::string_view bytes, std::size_t room) {
  std::vector<std::string_view> kept;
  std::size_t size = 0;
  std::size_t end = bytes.size();
  // A last line without its line feed was cut short.
  if (end > 0 && bytes[end - 1] != '\n') end = bytes.rfind('\n', end - 1) + 1;
  while (end > 0) {
    // Searches from end - 2 to pass the line's own line feed: with two lines "a" and "b" end is 4,
    // the feed at 1 is found and the last line starts at 2.
    const std::size_t prev = end >= 2 ? bytes.rfind('\n', end - 2) : std::string_view::npos;
    const std::size_t start = prev == std::string_view::npos ? 0 : prev + 1;
    const std::string_view line = bytes.substr(start, end - start);
    end = start;
    if (!Decode(line.substr(0, line.size() - 1))) continue;
    // Stops at the first record that does not fit instead of trying older, shorter ones, so that
    // no valid record is missing between those kept.
    if (size + line.size() > room) break;
    size += line.size();
    kept.push_back(line);
  }
  std::string out;
  out.reserve(size);
  for (auto it = kept.rbegin(); it != kept.rend(); ++it) out.append(*it);
  return out;
}

// Rewrites the file held by fd (locked) at path with its newest records
// that fit in room bytes: into a new file beside it, renamed over it.
base::Status compact(int fd, const std::string& path, std::size_t room) {
  std::string bytes;
  if (::lseek(fd, 0, SEEK_SET) != 0) return base::Fail(base::SysError(errno));
  auto read = base::ReadBounded(fd, bytes, 4 * kMaxFileBytes + room, true);
  if (!read) return base::Fail(read.error());
  bytes.resize(read->size);
  // The lock must still be held here: a line appended after the read above would be lost when the
  // new file takes the name.
  return base::ReplaceFile(path, newestLines(bytes, room));
}

}  // namespace

bool Trusted(unsigned ownerUid, unsigned mode, unsigned uid) {
  // Mode 0644 passes, as 0644 & 0022 is 0; 0664 leaves 0020 and fails.
  return ownerUid == uid && (mode & (S_IWGRP | S_IWOTH)) == 0;
}

std::optional<std::string> FilePath(const char* xdgStateHome, const char* home) {
  if (xdgStateHome != nullptr && xdgStateHome[0] == '/') {
    return std::string(xdgStateHome) + "/vesk/history";
  }
  if (home != nullptr && home[0] == '/') return std::string(home) + "/.local/state/vesk/history";
  return std::nullopt;
}

base::Result<bool> TurnedOff(const char* setting) {
  if (setting == nullptr) return false;
  const std::string_view s(setting);
  // Setting bit 0x20 folds ASCII capitals: 'O' (0x4F) becomes 'o' (0x6F). The sizes are compared
  // first because std::equal is given no end for word.
  const auto is = [&](std::string_view word) {
    return s.size() == word.size() &&
           std::equal(s.begin(), s.end(), word.begin(), [](char a, char b) { return (a | 0x20) == b; });
  };
  if (s.empty() || is("on")) return false;
  if (is("off")) return true;
  return base::Fail("VESK_HISTORY must be on or off, not \"" + base::SafeText(s) + "\"");
}

base::Status Append(const std::string& path, const Record& record, std::size_t maxBytes) {
  const std::string line = Encode(record);
  if (line.empty()) return base::Fail("the record is too large for the history");
  const std::string dir = folderOf(path);
  if (!tipindex::MakeFolders(dir)) return base::Fail("could not make the folder " + dir);
  if (!trustedFolder(dir)) return base::Fail(untrusted("folder " + dir));
  // A compaction may rename a new file over the one opened: then its lock
  // guards nothing, and the new file is opened instead.
  for (int attempt = 0; attempt < 64; ++attempt) {
    // Opened for reading too, for the last byte and for compact. O_APPEND puts each write at the
    // current end, and O_NONBLOCK keeps the open from waiting on something like a fifo, which
    // trustedFile then refuses.
    base::UniqueFd fd(::open(path.c_str(),
                             O_RDWR | O_APPEND | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY |
                                 O_CLOEXEC,
                             0600));
    if (!fd) return base::Fail(base::SysError(errno));
    if (retryingFlock(fd.get()) != 0) return base::Fail(base::SysError(errno));
    struct stat held {};
    struct stat named {};
    if (::fstat(fd.get(), &held) != 0) return base::Fail(base::SysError(errno));
    if (!trustedFile(held)) return base::Fail(untrusted("file " + path));
    // An inode number is unique only within its device, so both are compared. A name that is gone
    // also leads to another turn, where O_CREAT makes the file.
    if (::lstat(path.c_str(), &named) != 0 || named.st_ino != held.st_ino ||
        named.st_dev != held.st_dev) {
      continue;
    }
    std::string bytes;
    if (held.st_size > 0) {
      char last = '\n';
      const base::Result<std::size_t> got =
          base::ReadAt(fd.get(), {&last, 1}, static_cast<std::uint64_t>(held.st_size - 1));
      if (!got) return base::Fail(got.error());
      // The line feed goes out in the same buffer as the new line; the cut line becomes a line of
      // its own, which Decode judges later.
      if (last != '\n') bytes += '\n';
    }
    bytes += line;
    if (auto written = base::WriteAll(fd.get(), bytes); !written) return written;
    const std::int64_t now = ::time(nullptr);
    // With the default bound of 1048576, 1048500 bytes held and 100 added pass it, and compact
    // keeps at most 524288. Halving leaves room for further appends before the next rewrite.
    if (static_cast<std::size_t>(held.st_size) + bytes.size() > maxBytes) {
      base::Status compacted = compact(fd.get(), path, maxBytes / 2);
      // Passing no record makes UpdateSummary rebuild from the history, as compaction may have
      // dropped records the old summary counts.
      UpdateSummary(path, held, nullptr, now);
      return compacted;
    }
    // held is the state before this write: the new record is added to the old summary only if its
    // stamp matches that state.
    UpdateSummary(path, held, &record, now);
    return {};
  }
  return base::Fail("the history file " + path + " keeps being replaced");
}

namespace {

// The file at path opened for reading, with its state, when it and its
// folder may be trusted and it holds something; none otherwise.
std::optional<std::pair<base::UniqueFd, struct stat>> openTrusted(const std::string& path) {
  if (!trustedFolder(folderOf(path))) return std::nullopt;
  base::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (!fd) return std::nullopt;
  // Checks the opened file, not the name, which may have moved on since. An empty file gives none,
  // so callers have a size of at least 1.
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0 || !trustedFile(st) || st.st_size <= 0) return std::nullopt;
  return std::pair{std::move(fd), st};
}

}  // namespace

FileBytes ReadTrusted(const std::string& path) {
  FileBytes out;
  const auto opened = openTrusted(path);
  if (!opened) return out;
  const std::size_t limit = 2 * kMaxFileBytes;
  const auto size = static_cast<std::size_t>(opened->second.st_size);
  const std::size_t from = size > limit ? size - limit : 0;
  const std::size_t room = std::min(size, limit);
  out.data = std::make_unique_for_overwrite<char[]>(room);
  const base::Result<std::size_t> read = base::ReadAt(opened->first.get(), {out.data.get(), room}, from);
  if (!read) return {};
  const std::size_t got = *read;
  out.size = got;
  // Read from the middle: the first line is only part of one.
  if (from > 0) {
    const auto* nl = static_cast<const char*>(std::memchr(out.data.get(), '\n', got));
    // Without a line feed there is no whole line, and all that was read is dropped. The move below
    // is a memmove because the two ranges may overlap.
    const std::size_t skip = nl == nullptr ? got : static_cast<std::size_t>(nl - out.data.get()) + 1;
    std::memmove(out.data.get(), out.data.get() + skip, got - skip);
    out.size = got - skip;
  }
  return out;
}

FileBytes ReadSmallTrusted(const std::string& path, std::size_t limit) {
  FileBytes out;
  const auto opened = openTrusted(path);
  if (!opened || static_cast<std::size_t>(opened->second.st_size) > limit) return out;
  const auto size = static_cast<std::size_t>(opened->second.st_size);
  out.data = std::make_unique_for_overwrite<char[]>(size);
  const base::Result<std::size_t> got = base::ReadAt(opened->first.get(), {out.data.get(), size}, 0);
  // A short read gives nothing rather than part of a file.
  if (!got || *got != size) return {};
  out.size = size;
  return out;
}

std::optional<struct stat> TrustedState(const std::string& path) {
  struct stat st {};
  // The summary code compares the size, modification time and inode returned here with a summary's
  // stamp, or writes them into a new one.
  if (::lstat(path.c_str(), &st) != 0 || !trustedFile(st)) return std::nullopt;
  return st;
}

}  // namespace history
