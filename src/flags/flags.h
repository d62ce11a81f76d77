// A small command-line parser: boolean flags with long names, one-letter
// short forms and "--no-" negation; one optional, repeatable positional
// argument; help, version, long help, a man page and shell completion.
//
// Parse never exits and never prints: it returns what should be written and
// whether the process should end, so that tests can check every text.
#pragma once

#include <functional>
#include <span>
#include <string>
#include <vector>

namespace flags {

// What parsing decided. When exit is false the targets are filled and the
// program goes on; otherwise it writes out and err and ends with status.
struct Outcome {
  bool exit = false;
  int status = 0;
  std::string out;  // for standard output
  std::string err;  // for standard error
};

class Application {
 public:
  // name is the program name shown in usage and error lines.
  explicit Application(std::string name);

  // Declares the boolean flag --name (and -s when shortName is not 0).
  void Flag(std::string name, char shortName, std::string help, bool* target);

  // Declares the optional, repeatable positional argument: every word that
  // is not a flag is appended to target, in order.
  void Arg(std::string name, std::string help, std::vector<std::string>* target);

  // Text appended to the default usage text.
  void UsageExtension(std::string text);

  // Sets the version line and declares --version.
  void Version(std::string text);

  // Short letters for the built-in --help and for --version.
  void HelpShort(char c);
  void VersionShort(char c);

  // Completions offered for the positional argument (--completion-bash).
  void ArgCompleter(std::function<std::vector<std::string>()> completer);

  // The output width for help texts; by default COLUMNS when it parses as
  // an integer, else the width of the terminal on standard error, else 80.
  void Width(std::function<int()> width);

  // Parses the words after the program name.
  Outcome Parse(std::span<const std::string> args);

 private:
  struct FlagDecl {
    std::string name;
    char shortName = 0;
    std::string help;
    bool* target = nullptr;
    bool hidden = false;
  };

  std::string name_;
  std::vector<FlagDecl> flags_;
  std::string argName_;
  std::string argHelp_;
  std::vector<std::string>* argTarget_ = nullptr;
  std::string usageExtension_;
  std::string version_;
  char helpShort_ = 0;
  char versionShort_ = 0;
  std::function<std::vector<std::string>()> completer_;
  std::function<int()> width_;
};

}  // namespace flags
