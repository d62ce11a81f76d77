// Running a pipeline of programs on the caller's streams, to its end.
//
// Nothing here knows what the programs are for, and nothing of what they
// write passes through here: the first stage reads the given input, the
// last writes to the given output, every stage writes its errors to the
// given error stream, and kernel pipes join the stages. While the programs
// run, SIGINT and SIGQUIT are ignored by the caller, as a shell does (from
// before the first start until after the last wait), so Ctrl-C at the
// terminal ends the programs and the caller gets to report it; the
// programs themselves get those two and SIGPIPE at their default
// dispositions (unless SIGINT or SIGQUIT were ignored already, as under a
// shell's background job) and an empty signal mask. SIGTERM or SIGHUP sent
// to the caller meanwhile is passed on to every program still running (a
// signal ignored on entry stays ignored), and the run goes on until all
// have ended. Every child is waited for before RunPipeline returns; on any
// way out a child still running is killed and reaped.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "base/error.h"
#include "process/child.h"

namespace process {

// How one program ended.
struct Ending {
  // Success, the start failure (a lookup failure included), or the ending:
  // "exit status N", "signal: NAME" (see status.h).
  base::Status result;
  // The signal that ended it; 0 when it was not ended by one.
  int signal = 0;
};

// How a whole run ended.
struct Endings {
  std::vector<Ending> stages;  // one per stage, in pipeline order
  // SIGTERM or SIGHUP that reached the caller during the run and was passed
  // on to the programs; 0 when none did. The caller is expected to end by
  // it, as it would have without the run.
  int passedOn = 0;
};

// Runs the stages (words[0] names each program, looked up as LookPath
// says) as one pipeline on stdio: the first stage's standard input is
// stdio.in (-1: the null device), the last one's standard output
// stdio.out, and every stage's standard error stdio.err. Every stage is
// started before any is waited for; a stage that cannot be started (not
// found, say) gets its start failure as its ending and its neighbours see
// a closed pipe. A stage with no words fails with "empty command" and
// starts nothing. started, when given, runs once every stage has been
// started (or could not be), before any is waited for: work that need not
// hold the programs back.
Endings RunPipeline(const std::vector<std::vector<std::string>>& stages, const Stdio& stdio,
                    const std::function<void()>& started = {});

}  // namespace process
