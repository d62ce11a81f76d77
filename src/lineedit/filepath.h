// Completion of file paths: the entries of the directory that the word
// before the cursor names.
//
// The word runs from the last blank before the cursor up to it. "~/" at its
// start stands for the home directory; $NAME and ${NAME} are replaced by
// the environment's values (an unset name by nothing); the path is then
// cleaned lexically (repeated "/" collapsed, "." dropped, ".." resolved
// without looking at the disk). A word ending in "/" lists that directory;
// any other lists its parent, keeping the entries whose names begin with
// the last element. The directory is read afresh on every call, its entries
// sorted by name (bytes), hidden ones and directories included, "." and
// ".." left out. A directory that is missing or cannot be read, or a home
// directory that cannot be found, gives nothing.
//
// Cost: at most kMaxEntries entries of one directory are read, so that a
// key typed in a huge directory costs a bounded time; the rest are not
// offered.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "lineedit/editor.h"

namespace lineedit {

inline constexpr std::size_t kMaxEntries = 100'000;

// Keeps the entry with this name when it returns true.
using EntryFilter = std::function<bool(std::string_view name)>;

// One suggestion per entry kept: its bare name (no "/" added), no
// description. With ignoreCase the prefix is compared without regard to
// case (simple lower-case mapping of each code point).
std::vector<Suggestion> CompletePath(std::string_view text, std::size_t cursor, bool ignoreCase,
                                     const EntryFilter& filter = {});

// CompletePath for the word itself, which may hold blanks.
std::vector<Suggestion> CompleteWord(std::string_view word, bool ignoreCase,
                                     const EntryFilter& filter = {});

// The word's path as the completer reads it: "~/" and variables expanded,
// not cleaned. False when the home directory cannot be found.
bool ExpandWord(std::string_view word, std::string* path);

// The path cleaned lexically; "" becomes ".".
std::string CleanPath(std::string_view path);

}  // namespace lineedit
