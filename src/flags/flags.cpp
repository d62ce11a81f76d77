// Temporary minimal parser; the full one replaces it.
#include "flags/flags.h"

namespace flags {

Application::Application(std::string name) : name_(std::move(name)) {}

void Application::Flag(std::string name, char shortName, std::string help, bool* target) {
  flags_.push_back({std::move(name), shortName, std::move(help), target, false});
}
void Application::Arg(std::string name, std::string help, std::vector<std::string>* target) {
  argName_ = std::move(name);
  argHelp_ = std::move(help);
  argTarget_ = target;
}
void Application::UsageExtension(std::string text) { usageExtension_ = std::move(text); }
void Application::Version(std::string text) { version_ = std::move(text); }
void Application::HelpShort(char c) { helpShort_ = c; }
void Application::VersionShort(char c) { versionShort_ = c; }
void Application::ArgCompleter(std::function<std::vector<std::string>()> c) { completer_ = std::move(c); }
void Application::Width(std::function<int()> w) { width_ = std::move(w); }

Outcome Application::Parse(std::span<const std::string> args) {
  for (const std::string& a : args) {
    if (a == "--version" || (a.size() == 2 && a[0] == '-' && a[1] == versionShort_)) {
      return {true, 0, "", version_ + "\n"};
    }
    bool matched = false;
    for (const FlagDecl& f : flags_) {
      if (a == "--" + f.name || (a.size() == 2 && a[0] == '-' && a[1] == f.shortName)) {
        *f.target = true;
        matched = true;
      }
    }
    if (!matched && argTarget_) argTarget_->push_back(a);
  }
  return {};
}

}  // namespace flags
