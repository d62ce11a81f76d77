// Replacing a file whole, so that a reader sees the old file or the new
// one, never a part.
#pragma once

#include <string>
#include <string_view>

#include "base/error.h"

namespace base {

// Writes bytes to path: into a new file next to it (path + ".XXXXXX", mode
// 0600, locked while it is written), renamed over path once whole. Any
// failure (a full disk, a file size limit when the caller ignores SIGXFSZ,
// a read-only folder) removes the new file again and leaves path as it
// was. New files that earlier writers left behind (they died while
// writing: no lock holds them, and nobody wrote them for a minute) are
// removed first.
Status ReplaceFile(const std::string& path, std::string_view bytes);

}  // namespace base
