// vesk: an interactive client for command-summary pages.
//
// One run: parse the command line, maintain the local clone, read the
// settings, then one page interaction (choose a page, pick a tip, fill in
// its arguments, confirm and run it). The first error ends the process with
// status 1.
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <stop_token>
#include <string>
#include <vector>

#include "base/error.h"
#include "base/safetext.h"
#include "base/stdstreams.h"
#include "cli/confirm.h"
#include "cli/default.h"
#include "cli/suggest.h"
#include "color/color.h"
#include "config/configurer.h"
#include "config/settings.h"
#include "config/source.h"
#include "envconf/envconf.h"
#include "flags/flags.h"
#include "pages/pages.h"
#include "prompt/prompt.h"
#include "term/console.h"

namespace {

constexpr const char* kVersion = "vesk++ version 1.0-alpha";
constexpr const char* kUsageExtension =
    "Environment Variables:\n"
    "  VESK_LINESIZE=<int>\n"
    "  VESK_STARTINSEARCH=<bool>\n"
    "  VESK_DISABLECOLOR=<bool>\n"
    "\n"
    "Press ? for controls while application is running.\n";

// Writes the error and "\n" to standard error and ends with status 1; does
// nothing for success.
void exitIfError(const base::Status& status) {
  if (status) return;
  (void)std::fflush(stdout);
  // Messages quote outside text (page names, paths): control characters
  // are shown as U+FFFD, line breaks of the message itself kept.
  std::fprintf(stderr, "%s\n", base::SafeText(status.error().Message(), true).c_str());
  std::exit(1);
}

base::Status readOptions(prompt::Options& opts) {
  const envconf::Field fields[] = {
      {"LineSize", &opts.LineSize, "5"},
      {"StartInSearch", &opts.StartInSearch},
      {"DisableColor", &opts.DisableColor},
      {"VimKeys", &opts.VimKeys, "true"},
  };
  return envconf::Process("vesk", fields);
}

// Page names in the local clone, offered when completing the command word.
std::vector<std::string> completePageNames() {
  std::vector<std::string> names;
  if (auto common = pages::ListPageNames(pages::CommonDir())) names = *common;
  if (auto platform = config::TryOSName()) {
    if (auto os = pages::ListPageNames(pages::PlatformDir(*platform))) {
      names.insert(names.end(), os->begin(), os->end());
    }
  }
  return names;
}

base::Status run(term::Console& console, const std::vector<std::string>& words,
                 prompt::Options& opts, bool staticMode, bool random) {
  auto chooser = cli::NewDefaultPrompt(words, opts, staticMode, random, console);
  if (!chooser) return base::Fail(chooser.error());

  // Cancelled on every way out of run.
  std::stop_source stop;
  struct StopOnExit {
    std::stop_source& s;
    ~StopOnExit() { s.request_stop(); }
  } stopOnExit{stop};

  if (chooser->HasPrompt()) {
    if (auto status = chooser->Run(stop.get_token()); !status) return status;
  }
  const pages::TipRef& picked = chooser->Selection();
  if (!picked) return {};

  // After the pick: argument filling, then confirmation and execution.
  auto command = cli::SuggestCommand(console, picked);
  if (!command) return base::Fail(command.error());
  return cli::ConfirmCommand(console, *command);
}

std::string programName(const char* argv0) {
  std::string name = argv0 ? argv0 : "vesk";
  if (const auto slash = name.rfind('/'); slash != std::string::npos) name.erase(0, slash + 1);
  return name;
}

}  // namespace

int main(int argc, char** argv) {
  // Before anything opens a file that could take the place of one of them.
  base::OpenStandardDescriptors();
  // Fixed once at start, before anything can change the environment.
  (void)config::RepoDir();
  (void)color::Enabled();

  bool clearCache = false;
  bool update = false;
  bool staticMode = false;
  bool random = false;
  std::vector<std::string> words;

  flags::Application app(programName(argv[0]));
  app.Flag("clear-cache", 'c', "Clear local repository then clone " + config::HelpAddress(),
           &clearCache);
  app.Flag("update", 'u', "Pulls the latest commits from " + config::HelpAddress(), &update);
  app.Flag("static", 's', "Static mode, application behaves like a conventional vesk client.",
           &staticMode);
  app.Flag("random", 'r', "Random page for testing purposes.", &random);
  app.Arg("command", "Name of the command. (e.g. vesk grep)", &words);
  app.Summary("interactive terminal client for community command-summary pages");
  app.UsageExtension(kUsageExtension);
  app.Version(kVersion);
  app.HelpShort('h');
  app.VersionShort('v');
  app.ArgCompleter(completePageNames);

  const std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  const flags::Outcome outcome = app.Parse(args);
  if (outcome.exit) {
    std::fwrite(outcome.out.data(), 1, outcome.out.size(), stdout);
    exitIfError(base::FlushStandardOutput());
    errno = 0;
    if (std::fwrite(outcome.err.data(), 1, outcome.err.size(), stderr) != outcome.err.size() ||
        std::fflush(stderr) != 0) {
      // Said where it can no longer be written, but the status tells.
      exitIfError(base::Fail("could not write to standard error: " + base::SysMessage(errno)));
    }
    return outcome.status;
  }

  config::StartUp(clearCache, update);

  prompt::Options opts;
  exitIfError(readOptions(opts));
  const std::unique_ptr<term::Console> console = term::Console::Standard();
  exitIfError(run(*console, words, opts, staticMode, random));
  exitIfError(base::FlushStandardOutput());
  return 0;
}
