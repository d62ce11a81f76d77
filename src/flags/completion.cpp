#include "flags/completion.h"

#include <algorithm>

#include "base/safetext.h"

namespace flags {

namespace {

// The program name as part of a shell function name.
std::string identifier(const std::string& name) {
  std::string id;
  for (const char c : name) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    // Works byte by byte, so "my-app" becomes "my_app" and each byte of a non-ASCII character
    // becomes its own underscore.
    id += ok ? c : '_';
  }
  return id;
}

// The text as one single-quoted shell word.
std::string shellQuote(const std::string& text) {
  std::string out = "'";
  for (const char c : text) {
    if (c == '\'') {
      // A single quote cannot appear inside single quotes, so the word is closed, an escaped quote
      // added, and the word reopened: it's becomes 'it'\''s'.
      out += "'\\''";
    } else {
      out += c;
    }
  }
  return out + "'";
}

}  // namespace

std::string BashScript(const AppInfo& app) {
  const std::string fn = "_" + identifier(app.name) + "_complete";
  // The slice starts after the program name and ends at the cursor's word, so words to the right
  // of the cursor are not passed. mapfile makes each output line one candidate.
  return "# bash completion for " + app.name + "; load it with:\n"
         "#   source <(" + app.name + " --completion-script-bash)\n" +
         fn + "() {\n"
         "  mapfile -t COMPREPLY < <(\"${COMP_WORDS[0]}\" --completion-bash "
         "\"${COMP_WORDS[@]:1:COMP_CWORD}\" 2>/dev/null)\n"
         "}\n"
         "complete -F " + fn + " " + shellQuote(app.name) + "\n";
}

std::string ZshScript(const AppInfo& app) {
  const std::string fn = "_" + identifier(app.name) + "_complete";
  // The (f) flag splits the output at line breaks, and (@) inside the quotes keeps empty words, so
  // an empty word at the cursor still arrives. The compdef test lets the script load quietly when
  // compinit has not run.
  return "# zsh completion for " + app.name + "; load it after compinit with:\n"
         "#   source <(" + app.name + " --completion-script-zsh)\n" +
         fn + "() {\n"
         "  local -a matches\n"
         "  matches=(${(f)\"$(\"${words[1]}\" --completion-bash \"${(@)words[2,CURRENT]}\" "
         "2>/dev/null)\"})\n"
         "  compadd -a matches\n"
         "}\n"
         "if (( $+functions[compdef] )); then\n"
         "  compdef " + fn + " " + shellQuote(app.name) + "\n"
         "fi\n";
}

std::vector<std::string> Complete(const AppInfo& app, std::span<const std::string> words,
                                  const std::function<std::vector<std::string>()>& argValues) {
  const std::string cur = words.empty() ? std::string() : words.back();
  const std::span<const std::string> before = words.empty() ? words : words.first(words.size() - 1);

  bool flagsEnded = false;
  std::string prefix;  // the earlier positional words, each followed by "-"
  for (const std::string& w : before) {
    if (!flagsEnded && w == "--") {
      flagsEnded = true;
    } else if (flagsEnded || ((w.size() < 2 || w[0] != '-') && !w.starts_with('@'))) {
      prefix += w + "-";
    }
  }

  std::vector<std::string> out;
  if (!flagsEnded && cur.starts_with("-")) {
    const bool negated = cur.starts_with("--no-");
    for (const FlagInfo& f : app.flags) {
      if (f.hidden || f.unlisted) continue;
      const std::string candidate = (negated ? "--no-" : "--") + f.name;
      if (candidate.starts_with(cur)) out.push_back(candidate);
    }
    return out;
  }
  if (!app.hasArg || !argValues) return out;

  std::vector<std::string> names = argValues();
  std::sort(names.begin(), names.end());
  names.erase(std::unique(names.begin(), names.end()), names.end());
  const std::string typed = prefix + cur;
  for (const std::string& name : names) {
    // One candidate a line, shown by the shell as it is: a name with a
    // line break or any other control, or that is not UTF-8, cannot be
    // offered.
    if (base::SafeText(name) != name) continue;
    if (name.size() > prefix.size() && name.starts_with(typed)) out.push_back(name.substr(prefix.size()));
  }
  return out;
}

}  // namespace flags
