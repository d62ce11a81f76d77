// vesk: an interactive client for command-summary pages.
//
// One run: parse the command line, maintain the local clone, read the
// settings, then one page interaction (choose a page, pick a tip, fill in
// its arguments), whose outcome comes back here for the last step: confirm
// and run the command. The first error ends the process with status 1; every
// way out returns from main, so destructors run.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "app/arguments.h"
#include "app/chooser.h"
#include "app/confirm.h"
#include "app/find.h"
#include "app/memory.h"
#include "app/print.h"
#include "app/shellinit.h"
#include "base/error.h"
#include "base/safetext.h"
#include "base/signals.h"
#include "base/stdstreams.h"
#include "base/uniquefd.h"
#include "color/color.h"
#include "config/clone.h"
#include "config/configurer.h"
#include "config/settings.h"
#include "envconf/envconf.h"
#include "flags/flags.h"
#include "flags/usage.h"
#include "history/store.h"
#include "pages/keypress.h"
#include "pages/languages.h"
#include "pages/pages.h"
#include "pages/segment.h"
#include "prompt/prompt.h"
#include "term/console.h"
#include "term/window.h"
#include "words/words.h"

namespace {

constexpr const char* kVersion = "vesk++ version 1.0-alpha";
constexpr const char* kUsageExtension =
    "Environment Variables:\n"
    "  VESK_LINESIZE=<int>\n"
    "  VESK_STARTINSEARCH=<bool>\n"
    "  VESK_DISABLECOLOR=<bool>\n"
    "\n"
    "Press ? for controls while application is running.\n";

// What the man page adds to the flags: where pages come from.
std::vector<flags::ManSectionInfo> manSections() {
  return {
      {"Pages",
       {{"", "A page is looked up in the user's own pages first, then in the clone, language by "
             "language: in each, the folder of the platform before the folder common. The first "
             "page found is shown, so a page without a translation is shown in English."},
        {"", "A name found in no such folder is looked for in the folders of the other platforms "
             "(osx, windows, sunos, android, freebsd, netbsd, openbsd, then any other), and a "
             "line on standard error says which platform the page is for. Words that find no "
             "page are tried once more in lower case."},
        {"", "All tips and a random page take each page name once, in the best language that has "
             "it."}}},
      {"Environment",
       {{"VESK_LANGUAGE", "One language to show pages in (de, pt_BR), instead of LANGUAGE and LANG."},
        {"LANGUAGE, LANG",
         "Without VESK_LANGUAGE, the entries of LANGUAGE (separated by colons), then LANG, give "
         "the languages in order. C and POSIX are skipped, the encoding and modifier are dropped "
         "(de_DE.UTF-8@euro is de_DE), and ll_CC is tried before ll: pages.de_DE, then pages.de. "
         "English, the folder pages, comes last, unless an entry en puts it in its place."},
        {"VESK_OS", "The platform: linux, darwin, solaris or windows (default linux)."},
        {"VESK_LINESIZE", "The number of tips the list shows (default 5)."},
        {"VESK_STARTINSEARCH, VESK_DISABLECOLOR, VESK_VIMKEYS",
         "Booleans (true or false): start the list in search mode, draw the list without "
         "colour, take the vim keys h, j, k and l (default true)."},
        {"VESK_SEARCH", "words: start every list in word search (Ctrl-T switches between the two); "
                        "fuzzy, the default, starts in the fuzzy search."},
        {"VESK_REPOSITORY", "The address to clone the pages from instead of the built-in one."},
        {"VESK_HISTORY", "off: record no runs and use none (see FILES); on, the default, records them."},
        {"VESK_ARCHIVES",
         "A folder (https://, http:// or file://) of page archives to take the pages from instead "
         "of the git clone: pages.zip, pages.ll.zip or pages.ll_CC.zip for each translation, and "
         "sha256sums. The first run downloads the English archive and those of the languages, "
         "--update only the archives whose sum changed, --clear-cache all of them; each is "
         "checked against its sum, and the old pages stay until the new ones are complete."},
        {"NO_COLOR, TERM",
         "NO_COLOR set to a non-empty value turns colour off everywhere, as TERM=dumb does, the "
         "common convention for asking for no colour. Without colour the argument line's "
         "highlighted menu row and the visible part of its scroll bar are drawn in reverse "
         "video, so that they stay visible."},
        {"XDG_CONFIG_HOME", "Where the user's own pages are (see FILES)."}}},
      {"Files",
       {{"$XDG_CONFIG_HOME/vesk/pages",
         "The user's own pages, in common/ and the platform folders (linux/, osx/, ...), as in "
         "the clone; ~/.config/vesk/pages when XDG_CONFIG_HOME is unset or empty. They come "
         "before the clone's pages and are never touched by --update or --clear-cache."},
        {"~/.local/share/vesk",
         "The clone of the page repository, with pages/ in English and pages.ll or pages.ll_CC "
         "for each translation."},
        {"$XDG_STATE_HOME/vesk/history",
         "The runs remembered (~/.local/state/vesk/history when XDG_STATE_HOME is unset or "
         "empty): the tips run come first among all tips, and an argument line's Up and Down "
         "bring back earlier values. Values of placeholders whose name says secret (password, "
         "token, api key, private key and the like) are never written. Read only when it and "
         "its folder belong to the user and nobody else may write them."}}},
      {"Shell integration",
       {{"--print",
         "Draws the screens on the terminal (/dev/tty), whatever standard input and output are, "
         "and instead of asking and running the finished command writes it and a line feed to "
         "standard output. At the end everything drawn is erased and the cursor stands where it "
         "stood. Ctrl-C in the list or on an argument line writes nothing and ends with status "
         "130; an error ends with status 1. A tip of keys to press inside a program writes "
         "nothing, says so on standard error and ends with status 0. A termination signal "
         "erases what was drawn before it ends the run. A page command holding a control "
         "character or ending in a backslash, and a file name holding a control character, are "
         "refused. With --static, --update or --clear-cache it changes nothing."},

        {"--init-bash, --init-zsh, --init-fish",
         "Write a script that defines the widget vesk_widget and binds it to Ctrl-G in the "
         "emacs and vi-insert keymaps. The widget runs vesk --print --line with the shell's "
         "line, whose longest leading run of words that names a page chooses it (git commit -m "
         "gives git-commit; otherwise all tips are offered), and puts the command into the "
         "line, where it can be edited, run with Enter and found in the history. A command "
         "runner the line starts with (sudo, doas, env, nice, nohup, time, command, exec, "
         "xargs, watch, with its options) stays in front of the command, and the words after "
         "it choose the page. A cancel, an "
         "error or a tip of keys to press leaves the line as it was. Load the script from the shell's start-up file:"},
        {"", "eval \"$(vesk --init-bash)\"     # ~/.bashrc\n"
             "eval \"$(vesk --init-zsh)\"      # ~/.zshrc\n"
             "vesk --init-fish | source      # ~/.config/fish/config.fish\n",
         true},
        {"", "Another key is bound to the widget after the script is loaded:"},
        {"", "bind -x '\"\\C-t\": vesk_widget'  # bash\n"
             "bindkey '^T' vesk_widget       # zsh\n"
             "bind \\ct vesk_widget           # fish\n",
         true}}},
  };
}

// Writes the error and "\n" to standard error (a notice to standard output)
// and gives the exit status 1.
int report(const base::Error& error) {
  if (base::IsNotice(error)) {
    std::fputs((error.Message() + "\n").c_str(), stdout);
    (void)std::fflush(stdout);
    return 1;
  }
  (void)std::fflush(stdout);
  // Messages quote outside text (page names, paths): control characters
  // are shown as U+FFFD, line breaks of the message itself kept.
  std::fprintf(stderr, "%s\n", base::SafeText(error.Message(), true).c_str());
  return 1;
}

// The status of a print run the user cancelled.
constexpr int kCancelledStatus = 130;

// How the page interaction ended.
struct Outcome {
  // The finished command, for the last step; none when there is nothing
  // left to do (static mode, or a quit).
  std::optional<std::string> command;
  // The user quit: the list, or Ctrl-C on an argument line.
  bool quit = false;
  // The tip picked is keys to press inside a program: nothing to ask or
  // run.
  bool keys = false;
  // For the history: the page and tip the command comes from, and each
  // placeholder's value.
  std::string page;
  pages::TipRef tip;
  std::vector<history::Value> values;
};

// What a tip of keys to press says instead of asking for its arguments.
constexpr std::string_view kKeyPressNote =
    "These are keys to press inside the program, not a command to run.";

Outcome quitting() {
  Outcome o;
  o.quit = true;
  return o;
}

// Records the run in the history, when it is kept; aside, by a process of
// its own that this one does not wait for.
void remember(const app::PastRuns* past, const pages::Places& places, const Outcome& outcome,
              bool aside = false) {
  if (past && outcome.tip) {
    app::Remember(past->Path(), outcome.page, app::RunLanguage(places), *outcome.tip,
                  outcome.values, aside);
  }
}

base::Status readOptions(prompt::Options& opts) {
  std::string search;
  const envconf::Field fields[] = {
      {"LineSize", &opts.lineSize, "5"},
      {"StartInSearch", &opts.startInSearch},
      {"DisableColor", &opts.disableColor},
      {"VimKeys", &opts.vimKeys, "true"},
      {"Search", &search, ""},
  };
  if (auto st = envconf::Process("vesk", fields); !st) return st;
  if (auto history = history::TurnedOff(std::getenv("VESK_HISTORY")); !history) {
    return base::Fail(history.error());
  }
  if (search == "words") {
    opts.words = true;
  } else if (!search.empty() && search != "fuzzy") {
    return base::Fail(
        fmt::format("VESK_SEARCH must be fuzzy or words, not \"{}\"", base::SafeText(search, false)));
  }
  return {};
}

// Writes each note of a page lookup and "\n" to standard error.
void sayNotes(std::span<const std::string> notes) {
  (void)std::fflush(stdout);
  for (const std::string& note : notes) std::fprintf(stderr, "%s\n", note.c_str());
}

// One page interaction: the page, the pick, the arguments. With a print
// screen, the rows drawn are counted on it, and a command that does not
// fit a shell's line is refused.
base::Result<Outcome> run(term::Console& console, const pages::Places& places,
                          const std::vector<std::string>& words, prompt::Options& opts,
                          bool staticMode, bool random, app::PrintScreen* print,
                          app::PastRuns* past) {
  // A print run looked the page up before the screens began, and what the
  // lookup had to say was said above them, once.
  auto chooser = app::NewChooser(places, words, opts, staticMode, random, console,
                                       print ? app::Notes() : app::Notes(sayNotes), past);
  if (!chooser) return base::Fail(chooser.error());
  if (print) {
    print->DrewText(chooser->Description());
  } else {
    chooser->KeepDescription();
  }
  if (!chooser->HasPrompt()) return Outcome{};

  {
    base::Status listed = chooser->Run();
    if (print) print->Drew(static_cast<int>(chooser->Prompt()->RowsLeft()));
    if (!listed) return base::Fail(listed.error());
  }
  const pages::TipRef& picked = chooser->Selection();
  if (!picked) return quitting();
  if (pages::IsKeyPress(picked->cmd.command)) {
    if (!print) {
      std::fflush(stdout);
      (void)term::WriteAll(console.Out(), "\n" + std::string(kKeyPressNote) + "\n");
    }
    Outcome keys;
    keys.keys = true;
    return keys;
  }
  // Refused before any argument is asked for: a command the shell's line,
  // or vesk's own run, would not take as it is shown. The values are
  // checked with the finished command.
  if (auto refused = print ? app::ShellLineRefusal(picked->cmd.command, chooser->PageName())
                           : app::RunRefusal(picked->cmd.command, chooser->PageName())) {
    return base::Fail(*refused);
  }

  // The page a tip of all tips comes from is looked up from its command.
  app::ArgumentMemory memory;
  if (past && past->Path()) {
    // The earlier values are read only for a tip that asks for some.
    const std::vector<pages::Piece> pieces = pages::Segment(picked->cmd.command);
    const bool asks = std::ranges::any_of(pieces, [](const pages::Piece& p) { return p.placeholder; });
    memory.past = asks ? &past->Full() : &past->Get();
    memory.page = words.empty() && !random ? app::PageOfCommand(places, picked->cmd.command)
                                           : chooser->PageName();
  }
  std::function<void(int)> drew;
  if (print) drew = [print](int rows) { print->Drew(rows); };
  auto command = app::SuggestCommand(console, picked, drew,
                                     print ? app::Reader::ShellLine : app::Reader::Run,
                                     past ? &memory : nullptr);
  if (!command) {
    if (base::IsCancelled(command.error())) return quitting();
    return base::Fail(command.error());
  }
  if (auto refused = print ? app::ShellLineRefusal(*command, chooser->PageName())
                           : app::RunRefusal(*command, chooser->PageName())) {
    return base::Fail(*refused);
  }
  Outcome done;
  done.command = std::move(*command);
  done.page = std::move(memory.page);
  done.tip = picked;
  done.values = std::move(memory.given);
  return done;
}

// Start-up maintenance, what it shows going to standard output, or to the
// terminal of a print run (whose standard output carries the command
// alone): the exit status when it ends the run, none when the run goes on.
std::optional<int> maintain(bool clearCache, bool update, term::Console* terminal) {
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> onTerminal(nullptr, std::fclose);
  std::FILE* out = stdout;
  if (terminal) {
    const int fd = fcntl(terminal->Out().Fd(), F_DUPFD_CLOEXEC, 3);
    onTerminal.reset(fd < 0 ? nullptr : fdopen(fd, "w"));
    if (!onTerminal) {
      const int err = errno;
      if (fd >= 0) close(fd);
      return report(base::Error("could not write to the terminal: " + base::SysMessage(err)));
    }
    out = onTerminal.get();
  }
  // A reader that closed the pipe early (vesk -s tar | head -1 on a first
  // run) costs the rest of the messages, not the clone or the download.
  const base::IgnoredSignals noPipe({SIGPIPE});
  const base::Result<config::Upkeep> upkeep =
      config::StartUp(clearCache, update, pages::Languages(), out);
  if (upkeep && upkeep->done) std::fprintf(out, "%s\n", upkeep->done->c_str());
  const base::Status written = base::Flush(out, terminal ? "the terminal" : "standard output");
  if (!upkeep) return report(upkeep.error());
  if (!written) {
    if (written.error().Errno() != EPIPE) return report(written.error());
    // What comes next meets the closed pipe afresh, by its own rules.
    std::clearerr(out);
  }
  if (upkeep->goOn) return std::nullopt;
  return 0;
}

// The page words of a print run, from the words given or, with line, from
// the shell's line they make; runner gets what stays in front of the
// command, as the line spells it (the words quoted when there is no line),
// with a blank after it.
std::vector<std::string> pageOfLine(const pages::Places& places,
                                    const std::vector<std::string>& given, bool line,
                                    std::string& runner, std::vector<std::string>& notes) {
  std::string text;
  std::vector<words::LineWord> spelt;
  std::vector<std::string> words = given;
  if (line) {
    for (const std::string& w : given) text += (text.empty() ? "" : " ") + w;
    spelt = words::LineWords(text, app::kMaxRunnerWords + app::kMaxPageWords);
    words.clear();
    for (const words::LineWord& w : spelt) words.push_back(w.word);
  }
  app::LinePage found = app::PageOfLine(places, words, notes);
  if (found.runner > 0) {
    if (line) {
      runner = text.substr(spelt.front().start, spelt[found.runner - 1].end - spelt.front().start);
    } else {
      for (std::size_t i = 0; i < found.runner; ++i) {
        runner += (i == 0 ? "" : " ") + words::Quote(words[i]);
      }
    }
    runner += ' ';
    // The user's own text, but the shell's line is one line.
    if (!app::FitsShellLine(runner)) {
      runner.clear();
      notes.clear();
      found.page = app::PageWords(places, words, notes);
    }
  }
  return found.page;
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
  bool printMode = false;
  bool lineMode = false;
  bool find = false;
  bool initBash = false;
  bool initZsh = false;
  bool initFish = false;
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
  for (flags::ManSectionInfo& section : manSections()) app.ManSection(std::move(section));
  app.Version(kVersion);
  app.HelpShort('h');
  app.VersionShort('v');
  // Help goes to standard error: its terminal's width, unless COLUMNS says.
  app.Width([] {
    const auto size = term::ReadWindowSize(STDERR_FILENO);
    return flags::OutputWidth(size ? std::optional<int>(size->columns) : std::nullopt);
  });
  app.ArgCompleter([] { return pages::CompletionNames(config::PagePlaces()); });
  app.UnlistedFlag("print", "Print the finished command instead of running it, for a shell's line.",
                   &printMode);
  app.UnlistedFlag("line",
                   "With --print: the one command word is the shell's whole line, split into "
                   "words as vesk splits a command, nothing expanded.",
                   &lineMode);
  app.UnlistedFlag("find",
                   "Print the ten tips that best hold the words given instead of a page's "
                   "(vesk --find extract zip), each after its page's name.",
                   &find);
  app.UnlistedFlag("init-bash", "Write the bash script of the Ctrl-G widget.", &initBash);
  app.UnlistedFlag("init-zsh", "Write the zsh script of the Ctrl-G widget.", &initZsh);
  app.UnlistedFlag("init-fish", "Write the fish script of the Ctrl-G widget.", &initFish);

  const std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  const flags::Outcome parsed = app.Parse(args);
  if (parsed.exit) {
    std::fwrite(parsed.out.data(), 1, parsed.out.size(), stdout);
    if (auto written = base::FlushStandardOutput(); !written) return report(written.error());
    errno = 0;
    if (std::fwrite(parsed.err.data(), 1, parsed.err.size(), stderr) != parsed.err.size() ||
        std::fflush(stderr) != 0) {
      // Said where it can no longer be written, but the status tells.
      return report(base::Error("could not write to standard error: " + base::SysMessage(errno)));
    }
    return parsed.status;
  }

  if (initBash || initZsh || initFish) {
    const app::Shell shell = initBash ? app::Shell::Bash : initZsh ? app::Shell::Zsh : app::Shell::Fish;
    const std::string_view script = app::InitScript(shell);
    std::fwrite(script.data(), 1, script.size(), stdout);
    if (auto written = base::FlushStandardOutput(); !written) return report(written.error());
    return 0;
  }

  // Read from here on beside everything else a run does before its first
  // frame; static mode, a search for tips and maintenance alone neither
  // show nor record runs.
  std::optional<app::PastRuns> past;
  if (!staticMode && !find && !clearCache && !update) {
    // A list of all tips starts with the tips run, by frecency.
    past.emplace(app::HistoryPath(std::getenv("VESK_HISTORY"), std::getenv("XDG_STATE_HOME"),
                                  std::getenv("HOME")),
                 words.empty() && !random);
  }

  // Print mode draws on the terminal whatever standard input and output
  // are, and standard output carries the command alone: what maintenance
  // says goes to the terminal too. The page of static mode and explicit
  // maintenance keep standard output as ever.
  printMode = printMode && !staticMode && !clearCache && !update && !find;
  std::unique_ptr<term::Console> console;
  if (printMode) {
    auto tty = term::Console::OpenTerminal();
    if (!tty) return report(app::NoTerminal(tty.error()));
    console = std::move(*tty);
    // The shell waiting for the command could not take a stopped job back.
    console->SetStopKey(false);
  }

  if (const std::optional<int> ended = maintain(clearCache, update, console.get())) {
    // A first clone for a print run goes on to the page: the shell's
    // line is waiting for a command.
    if (!printMode || *ended != 0) return *ended;
  }

  prompt::Options opts;
  if (auto read = readOptions(opts); !read) return report(read.error());
  if (!console) console = term::Console::Standard();
  const pages::Places places = config::PagePlaces();
  if (find) {
    if (auto found = app::FindTips(places, words, *console, term::Stdout()); !found) {
      return report(found.error());
    }
    if (auto written = base::FlushStandardOutput(); !written) return report(written.error());
    return 0;
  }
  std::optional<app::PrintScreen> print;
  // A command runner of the shell's line stays in front of the command.
  std::string runner;
  if (printMode) {
    print.emplace(*console);
    std::vector<std::string> notes;
    words = pageOfLine(places, words, lineMode, runner, notes);
    sayNotes(notes);
    // All tips for a shell's line: a task can be typed at once.
    if (words.empty() && !random) {
      opts.startInSearch = true;
      opts.words = true;
    }
    print->Begin();
  }
  const base::Result<Outcome> outcome = run(*console, places, words, opts, staticMode, random,
                                            print ? &*print : nullptr, past ? &*past : nullptr);
  if (print) {
    print->End(!outcome);
    if (!outcome) return report(outcome.error());
    if (outcome->quit) return kCancelledStatus;
    if (outcome->keys) {
      // Once the screens are erased, above the shell's line; nothing for
      // the line itself.
      std::fprintf(stderr, "%s\n", kKeyPressNote.data());
      return 0;
    }
    if (outcome->command) {
      if (auto written = app::WriteCommand(runner + *outcome->command); !written) {
        return report(written.error());
      }
      // The shell's line waits for this process to end, not for the record.
      remember(past ? &*past : nullptr, places, *outcome, true);
    }
    return 0;
  }
  if (!outcome) return report(outcome.error());
  if (outcome->command) {
    const auto onYes = [&] { remember(past ? &*past : nullptr, places, *outcome); };
    if (auto ran = app::ConfirmCommand(*console, *outcome->command, {}, onYes); !ran) {
      return report(ran.error());
    }
  }
  if (auto written = base::FlushStandardOutput(); !written) return report(written.error());
  return 0;
}
