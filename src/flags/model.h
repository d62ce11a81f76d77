// The declarations a command line is made of, as the help, man page and
// completion writers see them: plain data, no parsing state.
#pragma once

#include <string>
#include <vector>

namespace flags {

// One boolean flag: --name, -shortName when shortName is not 0, and the
// negation --no-name.
struct FlagInfo {
  std::string name;
  char shortName = 0;
  std::string help;
  bool hidden = false;  // left out of the usage text, the man page and completion
  bool unlisted = false;  // left out of the usage text and completion, in the man page
};

// A section of the man page after the arguments: its title and its text,
// whose paragraphs are separated by empty lines. A paragraph whose lines all
// start with two blanks is shown as it stands (an example).
struct ManSection {
  std::string title;
  std::string text;
};

// The whole declared command line.
struct AppInfo {
  std::string name;     // program name in usage and error lines
  std::string version;  // empty when no version was set
  std::string summary;  // what the program is, one line (the man page's NAME); may be empty
  std::vector<FlagInfo> flags;  // in declaration order
  bool hasArg = false;  // whether the positional argument was declared
  std::string argName;
  std::string argHelp;
  std::string usageExtension;  // appended to the usage text as it stands
  std::vector<ManSection> manSections;  // in declaration order
};

}  // namespace flags
