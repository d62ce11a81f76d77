// The user's folders: vesk's folder under each XDG base directory, and a
// folder made together with the folders above it.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <string_view>

#include "base/error.h"

namespace base {

// vesk's folder under an XDG base directory, without a final "/":
// $<variable>/vesk when the variable holds an absolute path, otherwise
// $HOME/<fallback>/vesk when HOME is an absolute path, otherwise none (a
// relative path is no setting: it would depend on the directory vesk runs
// in). Trailing slashes of either are dropped. UserFolder("XDG_CACHE_HOME",
// ".cache") is ~/.cache/vesk by default. Reads the environment on every
// call.
std::optional<std::string> UserFolder(const char* variable, std::string_view fallback);

// Makes dir and the folders above it that are missing, each with mode (less
// the umask); folders that exist are left as they are. Fails with "could
// not make the directory <path>: <reason>", naming the folder that could
// not be made (shown safely), also when dir is something else than a
// folder afterwards.
Status MakeFolders(const std::string& dir, mode_t mode);

}  // namespace base
