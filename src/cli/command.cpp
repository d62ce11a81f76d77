/*
 * Splits command text into words, runs it as one program or a pipeline, and shows the collected
 * output after the end. pipeCommands builds the stages for execute, which has call fill two
 * buffers and judge the endings, then shows one of them. runCommand takes a shorter path with a
 * single buffer. Both paths write through show.
 */
#include "cli/command.h"

#include <signal.h>

#include <cstdio>
#include <utility>

#include "base/signals.h"
#include "base/utf8.h"
#include "process/run.h"
#include "words/words.h"

namespace cli {

namespace {

// Writes the buffer to fd with SIGPIPE ignored, so a closed descriptor is a
// returned failure and not the end of the process.
base::Status show(const process::Buffer& buffer, int fd) {
  if (buffer.empty()) return {};
  base::IgnoredSignals noPipe({SIGPIPE});
  // Text still held by stdio must go out first, or it would appear after the buffer's bytes.
  if (fd == STDOUT_FILENO) std::fflush(stdout);
  auto written = buffer.WriteTo(fd);
  if (!written) return base::Fail(written.error().Wrap("could not write the command's output: "));
  return {};
}

std::vector<std::string> stageWords(std::string_view text, bool sudo) {
  std::vector<std::string> words = SplitWords(text);
  // With sudo the list is never empty, so the callers' "empty command" checks pass even for blank
  // text.
  if (sudo) words.insert(words.begin(), "sudo");
  return words;
}

}  // namespace

std::vector<std::string> SplitWords(std::string_view text) {
  std::vector<std::string> words;
  std::string word;
  for (std::size_t pos = 0; pos < text.size();) {
    const base::Rune r = base::DecodeRune(text, pos);
    if (r.valid && words::IsSpace(r.cp)) {
      if (!word.empty()) words.push_back(std::exchange(word, std::string()));
    } else {
      // Copies the original bytes, not r.cp, so a bad byte is not turned into U+FFFD.
      word.append(text.substr(pos, r.len));
    }
    pos += r.len;
  }
  if (!word.empty()) words.push_back(std::move(word));
  return words;
}

base::Status runCommand(std::string_view command, bool sudo, const Streams& streams) {
  const std::vector<std::string> words = stageWords(command, sudo);
  if (words.empty()) return base::Fail("empty command");
  process::Buffer out;
  const process::Ending ending = process::Run(words, out);
  auto shown = show(out, streams.out);
  // The command's own failure takes precedence over a failure to show its output.
  if (!ending.result) return ending.result;
  return shown;
}

base::Status pipeCommands(const std::vector<std::string>& parts, bool sudo, const Streams& streams) {
  std::vector<std::vector<std::string>> stages;
  stages.reserve(parts.size());
  for (const std::string& part : parts) {
    stages.push_back(stageWords(words::TrimSpace(part), sudo));
    if (stages.back().empty()) return base::Fail("empty command");
  }
  return execute(stages, streams);
}

base::Status execute(const std::vector<std::vector<std::string>>& stages, const Streams& streams) {
  process::Buffer out;
  process::Buffer err;
  auto result = call(stages, out, err);
  if (!result) {
    (void)show(err, streams.err);
    return result;
  }
  return show(out, streams.out);
}

base::Status call(const std::vector<std::vector<std::string>>& stages, process::Buffer& out,
                  process::Buffer& err) {
  const std::vector<process::Ending> endings = process::RunPipeline(stages, out, err);
  for (std::size_t i = 0; i < endings.size(); ++i) {
    // In "yes | head", head exits early and SIGPIPE ends yes, which is normal; the same signal in
    // the last stage counts as a failure.
    const bool cutOff = i + 1 < endings.size() && endings[i].signal == SIGPIPE;
    if (!endings[i].result && !cutOff) return endings[i].result;
  }
  return {};
}

}  // namespace cli
