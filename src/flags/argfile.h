// Arguments files: the word "@path" on a command line stands for the lines
// of the file at path.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"

namespace flags {

// Arguments files are read up to this size.
inline constexpr std::size_t kMaxArgsFileBytes = std::size_t{1} << 20;

// The words of the file at path: one word per line, the line break ("\n",
// or "\r\n") removed; lines that begin with "#" are skipped; a last line
// without a line break still counts. Fails with
// "failed to open arguments file %q: %s" or
// "failed to read arguments from %q: %s" (the path quoted, the system's
// reason, or "the file is larger than 1 MiB" beyond kMaxArgsFileBytes).
base::Result<std::vector<std::string>> ReadArgsFile(const std::string& path);

// The words of a file's text, by the same rules.
std::vector<std::string> SplitArgsText(std::string_view text);

}  // namespace flags
