#include "app/memory.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <span>
#include <system_error>
#include <unordered_map>

#include "color/color.h"
#include "history/store.h"
#include "history/summary.h"
#include "pages/pages.h"
#include "process/child.h"

namespace app {

PastRuns::Read PastRuns::read(const std::string& path, bool rank) {
  const std::int64_t now = NowSeconds();
  Read r;
  if (auto summed = history::LoadSummary(path, now)) {
    r.past = std::move(*summed);
  } else {
    r.past = history::History::Load(path);
  }
  // The views of the ranking stay valid as the history moves.
  if (rank) r.ranked = r.past.Frecent(now);
  return r;
}

PastRuns::PastRuns(std::optional<std::string> path, bool rank) : path_(std::move(path)), rank_(rank) {
  if (!path_) {
    read_.emplace();
    return;
  }
  // A promise, not std::async: its future would wait for the thread to
  // end (its stack given back and all), not just for the history.
  std::promise<Read> promise;
  reading_ = promise.get_future();
  try {
    reader_ = std::jthread([promise = std::move(promise), p = *path_, rank]() mutable {
      try {
        promise.set_value(read(p, rank));
      } catch (...) {
        promise.set_exception(std::current_exception());
      }
    });
  } catch (const std::system_error&) {
    // No thread to be had: read here, when the history is asked for.
    reading_ = {};
  }
}

const history::History& PastRuns::Get() {
  if (!read_) read_.emplace(reading_.valid() ? reading_.get() : read(*path_, rank_));
  return read_->past;
}

const std::vector<history::Ran>& PastRuns::Ranked() {
  (void)Get();
  if (!read_->ranked) read_->ranked = read_->past.Frecent(NowSeconds());
  return *read_->ranked;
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

RanTips::RanTips(std::shared_ptr<const pages::AllTips> all, const std::vector<history::Ran>& ranked)
    : all_(std::move(all)) {
  commands_.reserve(ranked.size());
  for (const history::Ran& r : ranked) commands_.push_back(r.command);
}

std::vector<std::size_t> RanTips::Next(std::size_t atLeast) {
  std::vector<std::size_t> out;
  // As many commands as tips are wanted (most commands are one tip's),
  // twice as many each further round: commands no page holds any longer
  // cost a few lookups, not one each (without an index, each is a look at
  // every tip).
  for (std::size_t batch = atLeast; out.size() < atLeast && looked_ < commands_.size(); batch *= 2) {
    const std::size_t from = looked_;
    looked_ += std::min(commands_.size() - looked_, batch);
    const auto asked = std::span(commands_).subspan(from, looked_ - from);
    // (place in asked, tip), in that order.
    for (const auto& [place, tip] : all_->WithCommands(asked)) {
      if ((*all_)[tip].command() == asked[place]) out.push_back(tip);
    }
  }
  return out;
}

std::uint32_t RanTips::Weight(std::size_t tip) {
  if (!weights_) {
    weights_.emplace();
    for (const auto& [rank, t] : all_->WithCommands(commands_)) {
      weights_->emplace(t, static_cast<std::uint32_t>(commands_.size() - rank));
    }
  }
  const auto it = weights_->find(tip);
  return it == weights_->end() ? 0u : it->second;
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
              const pages::Tip& tip, std::vector<history::Value> values, bool aside) {
  if (!path || page.empty()) return;
  const history::Record r{NowSeconds(), std::move(page), tip.cmd.command, std::move(language),
                          std::move(values)};
  const auto append = [&] { (void)history::Append(*path, r); };
  if (!aside || !process::RunAside(append)) append();
}

std::int64_t NowSeconds() {
  return std::chrono::duration_cast<std::chrono::seconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

}  // namespace app
