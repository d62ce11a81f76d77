// Running a confirmed command: one program, or a pipeline of programs when
// the command holds "|" outside quotes, with "sudo" in front of each on
// request. No shell is involved: the command is split into words as a
// shell splits them (words/words.h), and nothing is expanded, so variables,
// wildcards and redirections reach the programs as plain words. The
// programs run on the terminal: the first reads the standard input, the
// last writes to the standard output, and every one writes its errors to
// the standard error, as they go; nothing is collected.
#pragma once

#include <unistd.h>

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"

namespace app {

// Where a command's question is read from and its outcome written to, and
// the streams its programs run on. The descriptors are not owned. With the
// defaults, what stdio buffers for standard output is flushed before
// anything is written to it or a program starts.
struct Streams {
  int in = STDIN_FILENO;
  int out = STDOUT_FILENO;
  int err = STDERR_FILENO;
};

// The refusal of a command from the page that cannot run as it is shown: it
// holds a NUL byte, at which a program's argument would end. None when it
// can run.
std::optional<base::Error> RunRefusal(std::string_view command, std::string_view page);

// Runs the command: split into its stages and words, each stage with
// "sudo" in front with the sudo flag. An unterminated quote fails before
// anything starts; so does a stage with no words (and no sudo), with
// "empty command", and a word holding a NUL byte. Returns the failure of the run (see call).
// started, when given, runs once the programs have started (see
// process::RunPipeline), while they run; not when the command is refused
// before anything starts.
base::Status RunCommand(std::string_view command, bool sudo, const Streams& streams = {},
                        const std::function<void()>& started = {});

// Runs the stages (word lists, none empty) as a pipeline on the streams
// and returns its failure (see call). The terminal settings from before
// the run come back when a program was ended by a signal. When SIGTERM or
// SIGHUP reached this process during the run, it was passed on to the
// programs, and once they have ended the process ends by it.
base::Status Execute(const std::vector<std::vector<std::string>>& stages, const Streams& streams,
                     const std::function<void()>& started = {});

// Runs the stages on the streams and returns the failure of the first
// stage, in pipeline order, that could not start or ended in failure. A
// stage other than the last that was ended by SIGPIPE was cut off by its
// reader and has not failed. Every stage is waited for. `killed` is set
// to whether a program was ended by a signal, `passedOn` to the signal
// passed on to the programs (0 for none).
base::Status Call(const std::vector<std::vector<std::string>>& stages, const Streams& streams,
                  bool& killed, int& passedOn, const std::function<void()>& started = {});

}  // namespace app
