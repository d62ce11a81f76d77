// A small file beside the history that the first frame reads in its place:
// for each page and command run, its frecency score and its newest use.
//
// The process that appends a record rewrites it under the history's lock
// (a new file renamed over the old one): the new run added to the old
// summary, or, when that one is missing, bad, out of step with the history
// or more than a day old, the summary made again from the whole history.
// It names the history's size, modification time and inode as they were
// when it was written, and the time its scores are taken at; a reader takes
// it only when the history still matches, it is less than a day old and
// every line reads, and the file and its folder pass the history's own
// trust checks. Otherwise the reader reads the whole history.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <sys/stat.h>

#include "history/recall.h"
#include "history/record.h"
#include "history/store.h"

namespace history {

// At most this many page and command pairs are kept: the most frecent.
inline constexpr std::size_t kMaxSummaryRows = 1000;

// How long a summary's scores are taken as they are.
inline constexpr std::int64_t kSummaryFreshSeconds = 24 * 60 * 60;

// The summary of the history file at historyPath.
std::string SummaryPath(const std::string& historyPath);

// Writes the summary of the history at historyPath after `added` was
// appended (before: the history's state before the append), when the
// caller holds the history's lock. `added` may be null: the summary is then
// made from the whole history. Failures are not reported: a reader falls
// back to the whole history.
void UpdateSummary(const std::string& historyPath, const struct stat& before,
                   const Record* added, std::int64_t now);

// Makes the summary of the history at historyPath from the whole file.
void RewriteSummary(const std::string& historyPath, std::int64_t now);

// The history as its summary gives it (no values), when the summary may be
// taken at now (see the file comment); none otherwise.
std::optional<History> LoadSummary(const std::string& historyPath, std::int64_t now);

}  // namespace history
