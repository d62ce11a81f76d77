// How a process ended, as the text the user reads.
//
// The texts are fixed: "exit status N" for a non-zero exit, "signal: NAME"
// for an ending by a signal, with " (core dumped)" when a core was dumped.
// Signal names come from a fixed table of lower-case descriptions, so they
// read the same whatever the locale (strsignal follows it).
#pragma once

#include <string>

#include "base/error.h"

namespace process {

// The description of a signal ("interrupt", "segmentation fault"); for a
// number outside the table, "signal N".
std::string SignalName(int sig);

// Success for a wait status of exit 0; otherwise the failure with its text.
// status is what waitpid stored.
base::Status StatusFailure(int status);

}  // namespace process
