// Running one program, or a pipeline of programs, to its end and collecting
// what it writes.
//
// Nothing here knows what the programs are for. Standard input is the null
// device (for a pipeline, of its first stage). While the programs run,
// SIGINT and SIGQUIT are ignored by the caller, as a shell does (from before
// the first start until after the last wait), so Ctrl-C at the terminal ends
// the programs and the caller gets to report it; the programs themselves
// get those two and SIGPIPE at their default dispositions (unless SIGINT or
// SIGQUIT were ignored already, as under a shell's background job) and an
// empty signal mask. Output is read with poll while the programs run, so no
// program blocks on a full pipe, and kept as it came. Every child is waited
// for before these return; on any way out a child still running is killed
// and reaped.
#pragma once

#include <string>
#include <vector>

#include "base/error.h"
#include "process/buffer.h"

namespace process {

// How one program ended.
struct Ending {
  // Success, the start failure (a lookup failure included), or the ending:
  // "exit status N", "signal: NAME" (see status.h).
  base::Status result;
  // The signal that ended it; 0 when it was not ended by one.
  int signal = 0;
};

// Runs words (words[0] names the program, looked up as LookPath says) with
// its standard output and standard error into out, in the order they come.
// An empty word list fails with "empty command" and starts nothing.
Ending Run(const std::vector<std::string>& words, Buffer& out);

// Runs the stages as one pipeline: each stage's standard output is a kernel
// pipe to the next stage's standard input, the last stage's goes into out,
// and the standard error of all stages into err, each chunk read appended
// whole. Every stage is started before any is waited for; a stage that
// cannot be started (not found, say) gets its start failure as its ending
// and its neighbours see a closed pipe. Returns one ending per stage, in
// pipeline order. A stage with no words fails with "empty command".
std::vector<Ending> RunPipeline(const std::vector<std::vector<std::string>>& stages, Buffer& out,
                                Buffer& err);

}  // namespace process
