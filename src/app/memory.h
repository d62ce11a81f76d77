// What a run takes from the history of earlier runs and gives to it: the
// history read beside the pages, the all-tips order with the tips run
// first, the mark of a tip run before, and the record of this run.
#pragma once

#include <cstddef>
#include <cstdint>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <vector>

#include "history/recall.h"
#include "history/record.h"
#include "pages/alltips.h"
#include "pages/page.h"
#include "pages/roots.h"
#include "term/cells.h"

namespace app {

// The history of earlier runs, read on a thread of its own from the start,
// so that it is read while the pages are.
class PastRuns {
 public:
  // Reads the file at path; none (history off, no home) reads nothing and
  // records nothing.
  // The reading thread is waited for when the object goes.
  // With `rank`, the commands run are put in frecency order on that thread
  // too (Ranked), for a list of all tips.
  explicit PastRuns(std::optional<std::string> path, bool rank = false);
  PastRuns(const PastRuns&) = delete;
  PastRuns& operator=(const PastRuns&) = delete;

  // The history, waiting for the read the first time: the summary when it
  // may be taken, which has no values.
  const history::History& Get();
  // The history to ask for values (History::Values): the file's bytes,
  // read now when Get gave the summary, each line looked at only when it
  // may hold the placeholder asked for.
  const history::History& Full();
  // Every command run, by frecency when it was read (History::Frecent):
  // put in order on the reading thread when the object was made to rank.
  const std::vector<history::Ran>& Ranked();
  // The file records go to, or none.
  const std::optional<std::string>& Path() const { return path_; }

 private:
  std::optional<std::string> path_;
  struct Read {
    history::History past;
    std::optional<std::vector<history::Ran>> ranked;
  };
  static Read read(const std::string& path, bool rank);

  bool rank_ = false;
  std::future<Read> reading_;  // none when no thread could be had
  std::optional<Read> read_;
  std::optional<history::History> full_;
  // Last, so that it is joined first.
  std::jthread reader_;
};

// The history file of this run's settings: none when VESK_HISTORY is off
// or not a setting (see history::TurnedOff) or no state folder can be named.
std::optional<std::string> HistoryPath(const char* setting, const char* xdgStateHome,
                                       const char* home);

// The tips of all tips whose command was run, by frecency (the tips of
// one command in their order): those the all-tips list shows first. They
// are found as far as they are asked for: a screen shows a few of them,
// and finding every one costs a look at most chunks of the index's
// lookup and the blocks of all the tips found.
class RanTips {
 public:
  // Over the commands of ranked (History::Frecent), whose history must
  // outlive this object.
  RanTips(std::shared_ptr<const pages::AllTips> all, const std::vector<history::Ran>& ranked);

  // The next tips to list first after those given so far: at least
  // `atLeast` of them while there are more, fewer once all are given (see
  // prompt::FirstItems). Each one given is read and holds the command run:
  // the lookup matches commands by a hash without reading the tips, and a
  // lookup that is wrong (or forged) puts no tip among them whose command
  // was not run.
  std::vector<std::size_t> Next(std::size_t atLeast);

  // The weight of a tip in the word search's ties: larger for a more
  // frecent command, 0 for a tip not run. The first call finds the tips of
  // every command by the lookup alone (a wrong one only reorders ties).
  std::uint32_t Weight(std::size_t tip);

 private:
  std::shared_ptr<const pages::AllTips> all_;
  std::vector<std::string_view> commands_;  // most frecent first
  std::size_t looked_ = 0;                  // commands whose tips Next has given
  std::optional<std::unordered_map<std::size_t, std::uint32_t>> weights_;
};

// The faint mark at the end of the description line of a tip run before.
void AddRanMark(term::Line& line);

// The name of the page holding a tip with exactly this command, looked up
// from its leading words (the longest run of at most three, joined with
// "-", that names such a page, in the common folders and then the
// platform's); the first word when none does.
std::string PageOfCommand(const pages::Places& places, std::string_view command);

// Appends the record of a run to the history file, when there is one: the
// page, the tip's command as the page has it and each placeholder's value
// (secret ones never written). A failure changes nothing the user sees.
// Aside, it is done by a process of its own that nobody waits for, so that
// the caller can end at once: a shell reading the caller's output goes on
// when it ends, not when the record is written. That process leaves the
// terminal's session and the caller's streams first; with no process to be
// had, the record is written here.
void Remember(const std::optional<std::string>& path, std::string page, std::string language,
              const pages::Tip& tip, std::vector<history::Value> values, bool aside = false);

// The language pages are first looked for in: that of the clone's first
// folder ("" for English).
std::string RunLanguage(const pages::Places& places);

// Now, in seconds since the epoch.
std::int64_t NowSeconds();

}  // namespace app
