// What a run takes from the history of earlier runs and gives to it: the
// history read beside the pages, the all-tips order with the tips run
// first, the mark of a tip run before, and the record of this run.
#pragma once

#include <cstddef>
#include <cstdint>
#include <future>
#include <optional>
#include <string>
#include <string_view>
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
  // The reading thread is waited for when the object goes (the future of
  // std::async does so).
  explicit PastRuns(std::optional<std::string> path);
  PastRuns(const PastRuns&) = delete;
  PastRuns& operator=(const PastRuns&) = delete;

  // The history, waiting for the read the first time: the summary when it
  // may be taken, which has no values.
  const history::History& Get();
  // The history to ask for values (History::Values): the file's bytes,
  // read now when Get gave the summary, each line looked at only when it
  // may hold the placeholder asked for.
  const history::History& Full();
  // The file records go to, or none.
  const std::optional<std::string>& Path() const { return path_; }

 private:
  std::optional<std::string> path_;
  std::future<history::History> reading_;
  std::optional<history::History> read_;
  std::optional<history::History> full_;
};

// The history file of this run's settings: none when VESK_HISTORY is off
// or not a setting (see history::TurnedOff) or no state folder can be named.
std::optional<std::string> HistoryPath(const char* setting, const char* xdgStateHome,
                                       const char* home);

// The tips of all tips whose command was run, by frecency at now (the tips
// of one command in their order): those to list first (List::ListFirst).
// How many of the tips RanFirst lists first are read and checked to hold
// the command run: all a terminal of 64 rows shows at once (a tip takes
// two lines at least). Each may cost a block of the index to read.
inline constexpr std::size_t kRanChecked = 32;

std::vector<std::size_t> RanFirst(const pages::AllTips& all, const history::History& past,
                                  std::int64_t now);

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
void Remember(const std::optional<std::string>& path, std::string page, std::string language,
              const pages::Tip& tip, std::vector<history::Value> values);

// Remember, done by a process of its own that nobody waits for, so that
// the caller can end at once: a shell reading the caller's output goes on
// when it ends, not when the record is written. The process leaves the
// terminal's session and the caller's streams first. Done here when no
// process can be started.
void RememberAside(const std::optional<std::string>& path, std::string page, std::string language,
                   const pages::Tip& tip, std::vector<history::Value> values);

// The language pages are first looked for in: that of the clone's first
// folder ("" for English).
std::string RunLanguage(const pages::Places& places);

// Now, in seconds since the epoch.
std::int64_t NowSeconds();

}  // namespace app
