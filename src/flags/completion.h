// Shell completion: the scripts that hook a program into bash and zsh, and
// the candidates for a partly typed command line, which those scripts ask
// the program for with --completion-bash.
#pragma once

#include <functional>
#include <span>
#include <string>
#include <vector>

#include "flags/model.h"

namespace flags {

// A bash script that, once sourced, completes app.name's command line by
// calling it with --completion-bash and the words typed so far.
std::string BashScript(const AppInfo& app);

// The same for zsh (after compinit).
std::string ZshScript(const AppInfo& app);

// The candidates for the last of words (the words after the program name;
// the last is the one being typed, possibly empty, and no words means one
// empty word). A word starting with "-" before any "--" completes to the
// visible long flags ("--no-" ones once the word starts with "--no-");
// otherwise, when the positional argument is declared, to the names that
// argValues returns, sorted and without repeats. Because the positional
// words are joined with "-" into one name, the earlier positional words
// narrow the names to those starting with them joined with "-", and the
// candidates are the rest of those names ("@file" words do not count).
// Names holding a line break are left out: the candidates are written one
// a line. Every candidate starts with the
// word being typed. argValues is called only when names are needed.
std::vector<std::string> Complete(const AppInfo& app, std::span<const std::string> words,
                                  const std::function<std::vector<std::string>()>& argValues);

}  // namespace flags
