/*
 * Collects flag declarations, then turns command words into writes through the caller's pointers
 * or into an Outcome that ends the program. Declaring fills two parallel vectors, info_.flags for
 * the text writers and bindings_ for what a flag does, and one index serves both. Parse first
 * clears the targets, then looks for a completion request, then hands the words one by one to
 * word, which calls set for flags. Help, man page and script requests are only noted in State and
 * answered after the last word. Target pointers are kept as given, so they must still be valid
 * when Parse runs.
 */
#include "flags/flags.h"

#include <algorithm>

#include "base/utf8.h"
#include "flags/argfile.h"
#include "flags/completion.h"
#include "flags/man.h"
#include "flags/usage.h"

namespace flags {

// What one Parse has seen so far.
struct Application::State {
  bool flagsEnded = false;       // after "--"
  std::vector<bool> requested;   // per flag, for the help flags
};

Application::Application(std::string name) {
  info_.name = std::move(name);
  // Declared before anything the program adds, so the built-in flags head the listings and --help
  // comes first when Parse looks for requests.
  declare("help", 0, "Show context-sensitive help (also try --help-long and --help-man).", false,
          Kind::Help, nullptr);
  declare("help-long", 0, "Generate long help.", true, Kind::HelpLong, nullptr);
  declare("help-man", 0, "Generate a man page.", true, Kind::HelpMan, nullptr);
  declare("completion-bash", 0, "Output possible completions for the given args.", true,
          Kind::CompletionBash, nullptr);
  declare("completion-script-bash", 0, "Generate completion script for bash.", true,
          Kind::ScriptBash, nullptr);
  declare("completion-script-zsh", 0, "Generate completion script for ZSH.", true, Kind::ScriptZsh,
          nullptr);
}

// The one place where both vectors grow. Adding to just one of them would shift every later index
// and tie flags to the wrong action.
void Application::declare(std::string name, char shortName, std::string help, bool hidden,
                          Kind kind, bool* target) {
  info_.flags.push_back({std::move(name), shortName, std::move(help), hidden});
  bindings_.push_back({kind, target});
}

// target must not be null: set writes through it without a test.
void Application::Flag(std::string name, char shortName, std::string help, bool* target) {
  declare(std::move(name), shortName, std::move(help), false, Kind::Target, target);
}

void Application::UnlistedFlag(std::string name, std::string help, bool* target) {
  declare(std::move(name), 0, std::move(help), false, Kind::Target, target);
  // declare has just appended this flag, so it is the last one.
  info_.flags.back().unlisted = true;
}

void Application::Arg(std::string name, std::string help, std::vector<std::string>* target) {
  info_.hasArg = true;
  info_.argName = std::move(name);
  info_.argHelp = std::move(help);
  argTarget_ = target;
}

void Application::Summary(std::string text) { info_.summary = std::move(text); }

void Application::UsageExtension(std::string text) { info_.usageExtension = std::move(text); }

void Application::ManSection(ManSectionInfo section) {
  info_.manSections.push_back(std::move(section));
}

void Application::Version(std::string text) {
  info_.version = std::move(text);
  // A repeated call replaces the text but does not declare the flag twice.
  if (findLong("version") < 0) {
    declare("version", versionShort_, "Show application version.", false, Kind::Version, nullptr);
  }
}

void Application::HelpShort(char c) {
  for (std::size_t i = 0; i < bindings_.size(); ++i) {
    if (bindings_[i].kind == Kind::Help) info_.flags[i].shortName = c;
  }
}

void Application::VersionShort(char c) {
  // Kept for a Version call still to come; the loop serves one already made, so the two calls may
  // come in either order.
  versionShort_ = c;
  for (std::size_t i = 0; i < bindings_.size(); ++i) {
    if (bindings_[i].kind == Kind::Version) info_.flags[i].shortName = c;
  }
}

void Application::ArgCompleter(std::function<std::vector<std::string>()> completer) {
  completer_ = std::move(completer);
}

void Application::Width(std::function<int()> width) { width_ = std::move(width); }

// Called only when a help text is laid out, so an ordinary parse never runs the width callback.
long Application::width() const { return width_ ? width_() : OutputWidth(std::nullopt); }

int Application::findLong(std::string_view name) const {
  for (std::size_t i = 0; i < info_.flags.size(); ++i) {
    if (info_.flags[i].name == name) return static_cast<int>(i);
  }
  return -1;
}

int Application::findShort(char c) const {
  for (std::size_t i = 0; i < info_.flags.size(); ++i) {
    // Flags without a short form store 0, so without the first test a NUL byte in a word would
    // match one of them.
    if (c != 0 && info_.flags[i].shortName == c) return static_cast<int>(i);
  }
  return -1;
}

Outcome Application::error(const std::string& message) const {
  return {true, 1, "", info_.name + ": error: " + message + ", try --help\n"};
}

// Targets are written at once, so they keep their values even when a later word fails. The help
// kinds are only recorded, and the last word wins: "--help --no-help" requests nothing.
// "--no-version" has no effect.
std::optional<Outcome> Application::set(std::size_t i, bool value, State& state) const {
  const Binding& b = bindings_[i];
  if (b.kind == Kind::Target) {
    *b.target = value;
  } else if (b.kind == Kind::Version) {
    if (value) return Outcome{true, 0, "", info_.version + "\n"};
  } else {
    state.requested[i] = value;
  }
  return std::nullopt;
}

// The order of the tests matters: "--" must be caught before the long flags, whose prefix it
// shares. A lone "-" matches no flag branch and becomes an argument, as does an "@path" line read
// from a file.
std::optional<Outcome> Application::word(const std::string& w, bool fromFile, State& state) const {
  if (state.flagsEnded) {
    // Falls through to the positional argument below.
  } else if (w == "--") {
    state.flagsEnded = true;
    return std::nullopt;
  } else if (w.starts_with('@') && !fromFile) {
    if (w.size() == 1) return error("expected @ file to expand arguments from");
    auto lines = ReadArgsFile(w.substr(1));
    if (!lines) return error(lines.error().Message());
    // The lines share state with the command line, so a "--" in the file also ends the flags for
    // the words after it. Passing true limits the recursion to one level.
    for (const std::string& line : *lines) {
      if (auto end = word(line, true, state)) return end;
    }
    return std::nullopt;
  } else if (w.starts_with("--")) {
    const std::string_view name = std::string_view(w).substr(2);
    // The full name is tried before the negation, so a declared flag "no-color" is found as
    // itself; otherwise "--no-color" sets "color" to false.
    if (const int i = findLong(name); i >= 0) return set(static_cast<std::size_t>(i), true, state);
    if (name.starts_with("no-")) {
      if (const int i = findLong(name.substr(3)); i >= 0) {
        return set(static_cast<std::size_t>(i), false, state);
      }
    }
    return error("unknown long flag '" + w + "'");
  } else if (w.size() > 1 && w[0] == '-') {
    for (std::size_t pos = 1; pos < w.size();) {
      // The length is at least 1 so that the loop advances. Only a one-byte character can be a
      // short flag; a longer one is decoded whole so that the error message does not cut it.
      const std::size_t len = std::max<std::size_t>(base::DecodeRune(w, pos).len, 1);
      const int i = len == 1 ? findShort(w[pos]) : -1;
      if (i < 0) return error("unknown short flag '-" + w.substr(pos, len) + "'");
      // Letters take effect from left to right: in "-cx" with x unknown, c is already set when the
      // error is returned.
      if (auto end = set(static_cast<std::size_t>(i), true, state)) return end;
      pos += len;
    }
    return std::nullopt;
  }
  if (argTarget_ == nullptr) return error("unexpected argument '" + w + "'");
  argTarget_->push_back(w);
  return std::nullopt;
}

Outcome Application::Parse(std::span<const std::string> args) {
  // Reset first, so that a second Parse does not inherit values from the one before. Built-in
  // flags have no target.
  for (const Binding& b : bindings_) {
    if (b.target != nullptr) *b.target = false;
  }
  if (argTarget_ != nullptr) argTarget_->clear();

  // Completion takes the other words as they stand, errors and all.
  for (std::size_t i = 0; i < args.size() && args[i] != "--"; ++i) {
    if (args[i] != "--completion-bash") continue;
    // Joins what stands before and after the switch: "-c --completion-bash fi" completes the words
    // "-c" and "fi". A "--" after the switch stays among them.
    std::vector<std::string> words(args.begin(), args.begin() + static_cast<std::ptrdiff_t>(i));
    words.insert(words.end(), args.begin() + static_cast<std::ptrdiff_t>(i) + 1, args.end());
    std::string out;
    for (const std::string& c : Complete(info_, words, completer_)) out += c + "\n";
    return {true, 0, out, ""};
  }

  State state;
  // One entry per declared flag, so the index given to set is valid here too.
  state.requested.assign(info_.flags.size(), false);
  for (const std::string& w : args) {
    if (auto end = word(w, false, state)) return *end;
  }

  // Goes by declaration order, not word order: "--help-man --help" shows the usage text.
  for (std::size_t i = 0; i < bindings_.size(); ++i) {
    if (!state.requested[i]) continue;
    switch (bindings_[i].kind) {
      case Kind::Help:
        // Alone among these requests, the usage text goes to standard error, still with status 0.
        return {true, 0, "", UsageText(info_, width())};
      case Kind::HelpLong:
        return {true, 0, LongHelpText(info_, width()), ""};
      case Kind::HelpMan:
        return {true, 0, ManPage(info_), ""};
      case Kind::ScriptBash:
        return {true, 0, BashScript(info_), ""};
      case Kind::ScriptZsh:
        return {true, 0, ZshScript(info_), ""};
      case Kind::CompletionBash:  // only from an arguments file, where it does nothing
      case Kind::Target:
      case Kind::Version:
        break;
    }
  }
  return {};
}

}  // namespace flags
