/*
 * Turns a command line into running programs and one result. RunCommand splits the text into
 * stages, runStages adds sudo and checks each word, Execute guards the terminal around the run,
 * and Call starts the pipeline and reduces its endings to a single status. Checks come before the
 * first start, so a bad last stage leaves the earlier ones unstarted too. Execute may not return:
 * a signal passed on to the programs ends this process as well.
 */
#include "app/command.h"

#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <optional>
#include <utility>

#include "base/safetext.h"
#include "base/signals.h"
#include "process/run.h"
#include "words/words.h"

namespace app {

namespace {

// The settings of the terminal the programs run on, as they were before
// the run, for putting back after a program that was killed left it in
// whatever mode it had switched to, as shells do for a killed job.
class TerminalSettings {
 public:
  explicit TerminalSettings(const Streams& streams) {
    for (int fd : {streams.in, streams.out, streams.err}) {
      // The first stream that is a terminal is saved, even when the others are redirected; with
      // none, fd_ stays -1 and Restore does nothing.
      if (fd >= 0 && isatty(fd) == 1 && tcgetattr(fd, &saved_) == 0) {
        fd_ = fd;
        return;
      }
    }
  }
  void Restore() const {
    // TCSADRAIN lets output already written drain before the mode changes.
    if (fd_ >= 0) (void)tcsetattr(fd_, TCSADRAIN, &saved_);
  }

 private:
  int fd_ = -1;
  termios saved_{};
};

// The stage's words, "sudo" in front with the sudo flag.
std::vector<std::string> withSudo(words::Stage words, bool sudo) {
  if (sudo) words.insert(words.begin(), "sudo");
  return words;
}

base::Status runStages(std::vector<words::Stage> stages, bool sudo, const Streams& streams,
                       const std::function<void()>& started) {
  for (words::Stage& stage : stages) {
    stage = withSudo(std::move(stage), sudo);
    // Tested after sudo is added: an empty stage then holds one word and passes.
    if (stage.empty()) return base::Fail("empty command");
    for (const std::string& word : stage) {
      if (word.find('\0') != std::string::npos) {
        return base::Fail("a word of the command holds a NUL byte: " + base::SafeText(word));
      }
    }
  }
  return Execute(stages, streams, started);
}

}  // namespace

std::optional<base::Error> RunRefusal(std::string_view command, std::string_view page) {
  if (command.find('\0') == std::string_view::npos) return std::nullopt;
  return base::Error("the command from the page " + base::SafeText(page) +
                     " holds a NUL byte, at which the program's words would be cut: it is not "
                     "run");
}

base::Status RunCommand(std::string_view command, bool sudo, const Streams& streams,
                        const std::function<void()>& started) {
  auto stages = words::Split(command);
  if (!stages) return base::Fail(stages.error());
  return runStages(std::move(*stages), sudo, streams, started);
}

base::Status Execute(const std::vector<std::vector<std::string>>& stages, const Streams& streams,
                     const std::function<void()>& started) {
  // Text still buffered here would otherwise appear after the programs' own output.
  if (streams.out == STDOUT_FILENO || streams.err == STDERR_FILENO) std::fflush(stdout);
  const TerminalSettings before(streams);
  bool killed = false;
  int passedOn = 0;
  base::Status result = Call(stages, streams, killed, passedOn, started);
  if (killed) before.Restore();
  // Comes after Restore, since DieBy ends the process; the flush is needed because death by a
  // signal skips stdio's own.
  if (passedOn != 0) {
    std::fflush(stdout);
    base::DieBy(passedOn);
  }
  return result;
}

base::Status Call(const std::vector<std::vector<std::string>>& stages, const Streams& streams,
                  bool& killed, int& passedOn, const std::function<void()>& started) {
  const process::Endings endings =
      process::RunPipeline(stages, process::Stdio{streams.in, streams.out, streams.err}, started);
  killed = false;
  passedOn = endings.passedOn;
  std::optional<base::Status> first;
  for (std::size_t i = 0; i < endings.stages.size(); ++i) {
    const process::Ending& e = endings.stages[i];
    if (e.signal != 0) killed = true;
    // In "yes | head", stage 0 of 2 may end by SIGPIPE once head exits: 0 + 1 < 2, so it is no
    // failure, yet killed is still set.
    const bool cutOff = i + 1 < endings.stages.size() && e.signal == SIGPIPE;
    if (!e.result && !cutOff && !first) first = e.result;
  }
  return first ? *first : base::Status{};
}

}  // namespace app
