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

// A section the program adds to its man page, after the arguments: a
// title and its entries, each a paragraph, or a tagged paragraph when the
// tag is not empty (a term and its description), or an example: lines
// shown as they stand, indented.
struct ManSectionInfo {
  struct Entry {
    std::string tag;
    std::string text;
    bool example = false;  // text is lines ended by line feeds, kept as they are
  };
  std::string title;
  std::vector<Entry> entries;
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
  std::vector<ManSectionInfo> manSections;  // in declaration order
};

}  // namespace flags
