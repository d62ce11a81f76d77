// Start-up maintenance of the local clone, and the platform name.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace config {

// The platform directory for a value of VESK_OS: linux, darwin, solaris and
// windows (any case) map to linux, osx, sunos and windows; empty gives
// linux; anything else none.
std::optional<std::string> PlatformFor(std::string_view os);

// The platform directory name from VESK_OS, read anew on every call. An
// unrecognised value writes "Operating system couldn't be recognized" to
// standard output and ends the process with status 1.
std::string OSName();

// As OSName, but an unrecognised value gives none instead of ending the
// process (for shell completion, which must never exit on it).
std::optional<std::string> TryOSName();

// Maintains the clone before a run: clones on a first run or with
// clearCache, pulls with update; those paths end the process.
void StartUp(bool clearCache, bool update);

}  // namespace config
