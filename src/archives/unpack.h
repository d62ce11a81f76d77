// Unpacking a page archive (zip) into a folder, trusting nothing in it.
//
// Only regular files laid out as "<folder>/<name>.md" (common/tar.md) are
// taken; other regular files and folders are passed over. A name that is
// absolute or climbs out with "..", a link (symbolic or hard), a device or
// other special file, a name given twice, and going over a limit fail the
// whole archive. Sizes are counted while the data is read, whatever the
// archive claims, so a small archive that inflates without end costs no
// more than the limits.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "base/error.h"

namespace archives {

struct Limits {
  std::uint64_t page = std::uint64_t{1} << 20;     // bytes of one page
  std::uint64_t total = std::uint64_t{128} << 20;  // bytes of all pages
  std::size_t entries = 50'000;                    // entries of any kind
};

struct Unpacked {
  std::size_t pages = 0;
  std::uint64_t bytes = 0;
};

// Unpacks the zip archive open at zipFd into dir, an empty folder. On
// failure dir may hold part of the pages: the caller removes it. Names in
// messages are shown safely.
base::Result<Unpacked> Unpack(int zipFd, const std::string& dir, const Limits& limits = {});

}  // namespace archives
