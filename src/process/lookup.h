// Finding the program a command's first word names.
#pragma once

#include <string>
#include <string_view>

#include "base/error.h"

namespace process {

// The path to run for word: word itself when it holds a "/", otherwise the
// first "DIR/word" over the directories of PATH (an empty entry is the
// current directory; with PATH unset, the system's default path) that is a
// file other than a directory with execute permission. Failure:
// "exec: " + Quote(word) + ": executable file not found in $PATH".
base::Result<std::string> LookPath(std::string_view word);

// The failure for a program that could not be started: path quoted, then
// the system's reason (a directory reads "is a directory").
base::Error StartError(std::string_view path, int errnum);

}  // namespace process
