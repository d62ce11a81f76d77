#include "app/memory.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <system_error>
#include <unordered_map>

#include "color/color.h"
#include "history/store.h"
#include "history/summary.h"
#include "pages/pages.h"
#include "process/child.h"

namespace app {

PastRuns::PastRuns(std::optional<std::string> path) : path_(std::move(path)) {
  if (!path_) {
    read_.emplace();
    return;
  }
  auto read = [p = *path_] {
    if (auto summed = history::LoadSummary(p, NowSeconds())) return std::move(*summed);
    return history::History::Load(p);
  };
  try {
    reading_ = std::async(std::launch::async, read);
  } catch (const std::system_error&) {
    // No thread to be had: read here, when the history is asked for.
    reading_ = std::async(std::launch::deferred, read);
  }
}

const history::History& PastRuns::Get() {
  if (!read_) read_.emplace(reading_.get());
  return *read_;
}

const history::History& PastRuns::Full() {
  const history::History& first = Get();
  if (!first.Summed() || !path_) return first;
  if (!full_) full_.emplace(history::History::Unread(history::ReadTrusted(*path_)));
  return *full_;
}

std::optional<std::string> HistoryPath(const char* setting, const char* xdgStateHome,
                                       const char* home) {
  const base::Result<bool> off = history::TurnedOff(setting);
  if (!off || *off) return std::nullopt;
  return history::FilePath(xdgStateHome, home);
}

std::vector<std::size_t> RanFirst(const pages::AllTips& all, const history::History& past,
                                  std::int64_t now) {
  const std::vector<history::Ran> ranked = past.Frecent(now);
  if (ranked.empty()) return {};
  std::vector<std::string_view> commands;
  commands.reserve(ranked.size());
  for (const history::Ran& r : ranked) commands.push_back(r.command);
  // (rank, tip)
  std::vector<std::pair<std::size_t, std::size_t>> ran = all.WithCommands(commands);
  std::stable_sort(ran.begin(), ran.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  // The index's lookup matches commands by a 64-bit hash without reading
  // the tips. The first screenful is read to be drawn anyway: a tip there
  // whose command is not the one run is left out, so a lookup that is
  // wrong (or forged) puts no tip the user sees at once among the ones run.
  std::vector<std::size_t> first;
  first.reserve(ran.size());
  for (const auto& [r, tip] : ran) {
    if (first.size() < kRanChecked && all[tip].command() != commands[r]) continue;
    first.push_back(tip);
  }
  return first;
}

void AddRanMark(term::Line& line) {
  term::AppendCprint(line, " \u21ba", std::vector<term::Attribute>{color::kFaint});
}

std::string PageOfCommand(const pages::Places& places, std::string_view command) {
  std::vector<std::string> words;
  for (std::size_t at = 0; at < command.size() && words.size() < 3;) {
    const std::size_t start = command.find_first_not_of(' ', at);
    if (start == std::string_view::npos) break;
    const std::size_t end = std::min(command.find(' ', start), command.size());
    const std::string_view word = command.substr(start, end - start);
    // Arguments and options name no page.
    if (word.find("{{") != std::string_view::npos || word.starts_with('-')) break;
    words.emplace_back(word);
    at = end;
  }
  for (std::size_t n = words.size(); n > 0; --n) {
    std::string name = words[0];
    for (std::size_t i = 1; i < n; ++i) name += "-" + words[i];
    for (auto* query : {&pages::QueryCommon, &pages::QueryOS}) {
      auto page = query(places, name);
      if (!page || !*page) continue;
      const auto& tips = (*page)->tips;
      if (std::any_of(tips.begin(), tips.end(),
                      [&](const pages::TipRef& t) { return t->cmd.command == command; })) {
        return name;
      }
    }
  }
  return words.empty() ? std::string() : words[0];
}

std::string RunLanguage(const pages::Places& places) {
  for (const pages::Root& root : places.roots) {
    if (!root.own) return root.language;
  }
  return "";
}

void Remember(const std::optional<std::string>& path, std::string page, std::string language,
              const pages::Tip& tip, std::vector<history::Value> values) {
  if (!path || page.empty()) return;
  history::Record r{NowSeconds(), std::move(page), tip.cmd.command, std::move(language),
                    std::move(values)};
  (void)history::Append(*path, r);
}

void RememberAside(const std::optional<std::string>& path, std::string page, std::string language,
                   const pages::Tip& tip, std::vector<history::Value> values) {
  if (!path || page.empty()) return;
  const history::Record r{NowSeconds(), std::move(page), tip.cmd.command, std::move(language),
                          std::move(values)};
  const auto append = [&] { (void)history::Append(*path, r); };
  if (!process::RunAside(append)) append();
}

std::int64_t NowSeconds() {
  return std::chrono::duration_cast<std::chrono::seconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

}  // namespace app
