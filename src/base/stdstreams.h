// The standard streams at the edges of a run: making sure descriptors 0, 1
// and 2 are open before anything else opens a file, and finding out at the
// end whether what was written to standard output arrived.
#pragma once

#include <cstdio>
#include <string_view>

#include "base/error.h"

namespace base {

// Opens the null device onto each of descriptors 0, 1 and 2 that is closed,
// so that no file the program opens later (a pack file, a page) takes
// their place and receives what is meant for the user. Call it first.
void OpenStandardDescriptors();

// Flushes standard output. Fails with "could not write to standard output:
// <reason>" when this flush or any earlier write to it failed; the reason
// is the system's message (asked of the descriptor again when an earlier
// failure's reason is gone, and left out when even that tells nothing);
// with a reason, the error is a System one carrying the error number.
base::Status FlushStandardOutput();

// The same for another stream, named `what` in the message ("could not
// write to <what>: <reason>").
base::Status Flush(std::FILE* stream, std::string_view what);

}  // namespace base
