// Start-up maintenance of the local clone, and the platform name.
#pragma once

#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/error.h"
#include "pages/roots.h"

namespace config {

// The platform directory for a value of VESK_OS: linux, darwin, solaris and
// windows (any case) map to linux, osx, sunos and windows; empty gives
// linux; anything else none.
std::optional<std::string> PlatformFor(std::string_view os);

// The platform directory name from VESK_OS, read anew on every call. An
// unrecognised value fails with the notice "Operating system couldn't be
// recognized" (base::Notice: the run ends with it on standard output and
// status 1).
base::Result<std::string> OSName();

// As OSName, but an unrecognised value gives none (for shell completion,
// which must never stop on it).
std::optional<std::string> TryOSName();

// Where this run's pages are: the clone in RepoDir, the user's own pages
// in OwnPagesDir, the languages of pages::Languages and the platform of
// OSName, read from the environment now.
pages::Places PagePlaces();

// What start-up maintenance did.
struct Upkeep {
  // The line that says what was done (cloned, pulled, downloaded, no
  // changes); none when nothing was.
  std::optional<std::string> done;
  // Whether the run goes on to the page: nothing was done, or the first
  // run's download of the archives.
  bool goOn = true;
};

// Maintains the clone before a run, writing what is shown while it works
// to out: a warning when the clone is stale (unless updating), the banner
// and the progress. Clones with Clear when there is no clone or with
// clearCache, otherwise pulls with PullSource when update is set; their
// failures are returned.
//
// With VESK_ARCHIVES set the pages come from its archives instead
// (FetchArchives, in `languages`, the language list): everything when
// there are no pages or with clearCache, what changed with update. A first
// run that succeeds goes on to the page.
base::Result<Upkeep> StartUp(bool clearCache, bool update, const std::vector<std::string>& languages,
                             std::FILE* out);

// Whether path exists (following symbolic links): (true, none), (false,
// none) when it does not exist, or (true, the error) when its status
// cannot be read for another reason.
std::pair<bool, base::Status> Exists(const std::string& path);

}  // namespace config
