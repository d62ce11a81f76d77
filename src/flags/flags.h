// A small command-line parser: boolean flags with long names, one-letter
// short forms and "--no-" negation; one optional, repeatable positional
// argument; help, version, long help, a man page and shell completion.
//
// Word rules: flags may stand anywhere; "--no-name" sets a boolean flag to
// false; short flags combine ("-cu" is "-c -u"); "--" ends the flags; a word
// "@path" is replaced by the lines of that file (see argfile.h), whose
// words are not expanded again, and a bare "@" is an error. Words are taken
// in order: --version acts the moment it is reached, so an error in a later
// word is not seen, while --help and the other help flags act only once
// every word has been read without error (the first of them in declaration
// order wins).
// "--completion-bash" anywhere before "--" switches to completion: the
// other words are the line being completed, taken as they stand.
//
// Parse never exits and never prints: it returns what should be written and
// whether the process should end, so that tests can check every text.
#pragma once

#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "flags/model.h"

namespace flags {

// What parsing decided. When exit is false the targets are filled and the
// program goes on; otherwise it writes out and err and ends with status.
struct Outcome {
  bool exit = false;
  int status = 0;
  std::string out;  // for standard output
  std::string err;  // for standard error

  friend bool operator==(const Outcome&, const Outcome&) = default;
};

class Application {
 public:
  // name is the program name shown in usage and error lines. Declares the
  // parser's own flags: --help, and the hidden --help-long, --help-man,
  // --completion-bash, --completion-script-bash, --completion-script-zsh.
  explicit Application(std::string name);

  // Declares the boolean flag --name (and -s when shortName is not 0).
  // Parse sets *target to false first, then as the words say.
  void Flag(std::string name, char shortName, std::string help, bool* target);

  // Declares the boolean flag --name like Flag, without a short form, left
  // out of the usage text that --help writes and out of completion; the
  // long help and the man page show it.
  void UnlistedFlag(std::string name, std::string help, bool* target);

  // Declares the optional, repeatable positional argument: Parse empties
  // target, then appends every word that is not a flag, in order.
  void Arg(std::string name, std::string help, std::vector<std::string>* target);

  // One line saying what the program is, without the program name: the
  // man page's NAME section reads "name - summary", which whatis shows.
  void Summary(std::string text);

  // Adds a section to the man page that --help-man writes, after the
  // arguments; the usage text does not show it.
  void ManSection(ManSectionInfo section);

  // Text appended as it stands to the usage text that --help writes.
  void UsageExtension(std::string text);

  // Sets the version line and declares --version after the flags so far.
  void Version(std::string text);

  // Short letters for the built-in --help and for --version.
  void HelpShort(char c);
  void VersionShort(char c);

  // Completions offered for the positional argument (--completion-bash);
  // called only while completing, and must not end the process.
  void ArgCompleter(std::function<std::vector<std::string>()> completer);

  // The output width for help texts; by default OutputWidth(std::nullopt)
  // (usage.h): COLUMNS when it parses as an integer, else 80.
  void Width(std::function<int()> width);

  // Parses the words after the program name.
  Outcome Parse(std::span<const std::string> args);

 private:
  enum class Kind { Target, Help, HelpLong, HelpMan, CompletionBash, ScriptBash, ScriptZsh, Version };
  struct Binding {
    Kind kind;
    bool* target;  // for Kind::Target
  };
  struct State;

  void declare(std::string name, char shortName, std::string help, bool hidden, Kind kind,
               bool* target);
  int findLong(std::string_view name) const;
  int findShort(char c) const;
  Outcome error(const std::string& message) const;
  // Takes one word; returns an outcome when the word ends the parse.
  std::optional<Outcome> word(const std::string& w, bool fromFile, State& state) const;
  // Sets flag i; returns an outcome when that ends the parse.
  std::optional<Outcome> set(std::size_t i, bool value, State& state) const;
  long width() const;

  AppInfo info_;
  std::vector<Binding> bindings_;  // parallel to info_.flags
  std::vector<std::string>* argTarget_ = nullptr;
  char versionShort_ = 0;
  std::function<std::vector<std::string>()> completer_;
  std::function<int()> width_;
};

}  // namespace flags
