// Where the local clone of the page repository lives.
#pragma once

#include <string>

namespace config {

// $HOME followed by "/.local/share"; an unset HOME counts as empty. Reads the
// environment on every call.
std::string DataDir();

// DataDir() + "/vesk", computed at the first call and fixed for the rest of
// the process (main calls it before anything else).
const std::string& RepoDir();

}  // namespace config
