// Pages from zip archives instead of the git clone: when VESK_ARCHIVES
// names a folder (https://, http:// or file://) holding pages.zip,
// pages.<language>.zip and sha256sums, the pages are unpacked into RepoDir
// in the clone's layout (pages/, pages.de/, ...), beside a small state file
// (pages::kArchiveStateFile) that records the sums they came from, in the
// format of sha256sums.
//
// Every fetch builds a complete new RepoDir in a temporary directory beside
// it: the archives that changed are downloaded, checked against their sums
// and unpacked there, the trees that did not change are linked over from
// the pages in place, and the result replaces RepoDir in one exchange. Any
// failure or termination signal leaves RepoDir exactly as it was.
#pragma once

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "base/error.h"

namespace config {

// VESK_ARCHIVES when it is set and not empty, otherwise none. Reads the
// environment on every call.
std::optional<std::string> ArchivesAddress();

// Fetches the pages from the archive folder at address into RepoDir: the
// English archive and those of `languages` (the language list) that are
// published, and those fetched before. With everything, all of them (the
// banner first, as for a first clone); otherwise only those whose sum
// changed or that the language list newly needs, and when there are none, says so after one
// small request. A progress line per download goes to out; returns
// "Successfully downloaded into: " and RepoDir, or "No changes at
// vesk-pages repository.". A termination signal removes what was fetched
// and ends the process by that signal.
base::Result<std::string> FetchArchives(const std::string& address,
                                        const std::vector<std::string>& languages, bool everything,
                                        std::FILE* out);

}  // namespace config
