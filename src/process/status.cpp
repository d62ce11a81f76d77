/*
 * Turns the status that waitpid stores into a base::Status, using a table of signal descriptions
 * indexed by signal number.
 */
#include "process/status.h"

#include <sys/wait.h>

#include <array>
#include <string_view>

#include <fmt/format.h>

namespace process {

namespace {

// Linux signal numbers 1 to 31 and their conventional descriptions.
constexpr std::array<std::string_view, 32> kNames = {
    "",
    "hangup",
    "interrupt",
    "quit",
    "illegal instruction",
    "trace/breakpoint trap",
    "aborted",
    "bus error",
    "floating point exception",
    "killed",
    "user defined signal 1",
    "segmentation fault",
    "user defined signal 2",
    "broken pipe",
    "alarm clock",
    "terminated",
    "stack fault",
    "child exited",
    "continued",
    "stopped (signal)",
    "stopped",
    "stopped (tty input)",
    "stopped (tty output)",
    "urgent I/O condition",
    "CPU time limit exceeded",
    "file size limit exceeded",
    "virtual timer expired",
    "profiling timer expired",
    "window changed",
    "I/O possible",
    "power failure",
    "bad system call",
};

}  // namespace

std::string SignalName(int sig) {
  // Entry 0 is only a filler that keeps the index equal to the signal number, so 0 is refused
  // along with negatives. Numbers from 32 up take the numbered form: 34 gives "signal 34".
  if (sig > 0 && sig < static_cast<int>(kNames.size())) return std::string(kNames[static_cast<std::size_t>(sig)]);
  return fmt::format("signal {}", sig);
}

base::Status StatusFailure(int status) {
  if (WIFEXITED(status)) {
    if (WEXITSTATUS(status) == 0) return {};
    return base::Fail(fmt::format("exit status {}", WEXITSTATUS(status)));
  }
  if (WIFSIGNALED(status)) {
    std::string text = "signal: " + SignalName(WTERMSIG(status));
    // On Linux a status of 139 is 128 (the core flag) plus 11, which reads "signal: segmentation
    // fault (core dumped)".
    if (WCOREDUMP(status)) text += " (core dumped)";
    return base::Fail(std::move(text));
  }
  // Reached by a status that is neither an exit nor a death by signal, such as a stopped child's.
  return base::Fail(fmt::format("unknown wait status {:#x}", status));
}

}  // namespace process
