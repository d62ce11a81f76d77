// The history file: records appended one line each, under a lock, and read
// back as outside input.
//
// Several vesk processes may append at once: each takes an exclusive lock
// on the file (flock) and writes its whole line with one write, so lines
// never mix. A file that has grown past its bound is compacted by the
// process holding the lock: the newest whole records that fit in half the
// bound are written to a new file, which is renamed over the old one; a
// process that then gets the old file's lock sees that the name has moved
// on and opens the new file.
//
// The file and its folder are taken only when they belong to the user and
// nobody else may write them, the file is a regular file reached without a
// link, and every line is checked (Decode): a bad line is skipped.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <sys/stat.h>

#include "base/error.h"
#include "history/record.h"

namespace history {

// The file's bound: past it, an append compacts the file to half of it.
// About 10,000 records of an ordinary size.
inline constexpr std::size_t kMaxFileBytes = 1 << 20;

// The history file: $XDG_STATE_HOME/vesk/history, or
// $HOME/.local/state/vesk/history when xdgStateHome is null, empty or not
// an absolute path; none when home is not an absolute path either.
std::optional<std::string> FilePath(const char* xdgStateHome, const char* home);

// Whether the setting VESK_HISTORY (null when unset) turns the history
// off: "off" does, "on", an empty value or none does not, in any case;
// any other value is an error.
base::Result<bool> TurnedOff(const char* setting);

// Appends the record (Encode) to the file at path, made with mode 0600 in
// a folder made with mode 0700 when missing, under the file's lock. A line
// cut short by a process that died while writing is ended first, so that
// the new record stays whole. Past maxBytes the file is compacted. Fails
// when the record cannot be encoded, the folder or the file is not the
// user's alone (see the file comment), or a system call fails; the file is
// then left as it was.
base::Status Append(const std::string& path, const Record& record,
                    std::size_t maxBytes = kMaxFileBytes);

// Bytes read from a file, not set to anything first.
struct FileBytes {
  std::unique_ptr<char[]> data;
  std::size_t size = 0;

  std::string_view View() const { return {data.get(), size}; }
};

// The file's bytes when it and its folder may be trusted (see the file
// comment): at most the last 2 * kMaxFileBytes of it, starting at a line.
// Empty when the file is missing or may not be trusted.
FileBytes ReadTrusted(const std::string& path);

// The whole file at path when it and its folder may be trusted (as for
// ReadTrusted) and it holds at most limit bytes; empty otherwise.
FileBytes ReadSmallTrusted(const std::string& path, std::size_t limit);

// The state of the file at path, reached without a link, when it is a
// regular file that may be trusted; none otherwise.
std::optional<struct stat> TrustedState(const std::string& path);

// Whether a file's owner and mode let it be trusted by the user uid: owned
// by uid, writable by nobody else (no group or other write bit).
bool Trusted(unsigned ownerUid, unsigned mode, unsigned uid);

}  // namespace history
