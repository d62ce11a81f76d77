// The command line as a manual page in roff (man macros), for
// `prog --help-man | man -l -`.
#pragma once

#include <string>

#include "flags/model.h"

namespace flags {

// A section 1 page: name, synopsis, the parser's word rules, the visible
// flags and the positional argument. Text is escaped for roff.
std::string ManPage(const AppInfo& app);

}  // namespace flags
