// Running a confirmed command: one program, or a pipeline of programs when
// the command holds "|", with "sudo" in front of each on request. No shell
// is involved: the command is split into words at white space only, so
// quotes, variables, wildcards and redirections reach the programs as plain
// words. The output is collected while the command runs and shown when it
// has ended.
#pragma once

#include <unistd.h>

#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "process/buffer.h"

namespace cli {

// Where a command's question is read from and its outcome written to. The
// descriptors are not owned. With the defaults, what stdio buffers for
// standard output is flushed before anything is written to it.
struct Streams {
  int in = STDIN_FILENO;
  int out = STDOUT_FILENO;
  int err = STDERR_FILENO;
};

// The words of text, split at runs of white space; bytes that are not
// valid UTF-8 belong to words.
std::vector<std::string> SplitWords(std::string_view text);

// Runs one program: the command's words, "sudo" in front with the sudo
// flag. Its standard output and error are collected together in arrival
// order and written to out when it has ended, whether it succeeded or not
// (so a failing program's own explanation is seen); then its failure is
// returned ("exit status 2"), or the failure to write the output. No words
// give "empty command".
base::Status runCommand(std::string_view command, bool sudo, const Streams& streams = {});

// Runs the parts as a pipeline, each split into words with its own "sudo"
// in front with the sudo flag. A part with no words (and no sudo) fails
// with "empty command" before any stage starts.
base::Status pipeCommands(const std::vector<std::string>& parts, bool sudo,
                          const Streams& streams = {});

// Runs the stages (word lists, none empty) as a pipeline: on success the
// last stage's collected output goes to out and the failure to write it is
// returned; on failure the collected standard error of all stages goes to
// err and the failure is returned.
base::Status execute(const std::vector<std::vector<std::string>>& stages, const Streams& streams);

// Runs the stages with the last one's output into out and everybody's
// errors into err; returns the failure of the first stage, in pipeline
// order, that could not start or ended in failure. A stage other than the
// last that was ended by SIGPIPE was cut off by its reader and has not
// failed. Every stage is waited for.
base::Status call(const std::vector<std::vector<std::string>>& stages, process::Buffer& out,
                  process::Buffer& err);

}  // namespace cli
