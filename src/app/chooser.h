// The page chooser: fetches the page, prints its description, and offers
// its tips in the list prompt (or, in static mode, prints them all).
//
// The chooser is returned by value and may move; everything the list prompt
// and its callbacks refer to (the list, the prompt, the picked tip) is held
// by pointer, so it stays put.
#pragma once

#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "app/memory.h"
#include "base/error.h"
#include "pages/alltips.h"
#include "pages/page.h"
#include "pages/roots.h"
#include "prompt/list.h"
#include "prompt/prompt.h"
#include "term/cells.h"
#include "term/console.h"

namespace app {

// Takes the notes of a page lookup (pages::Lookup::notes) to show them.
using Notes = std::function<void(std::span<const std::string>)>;

class Chooser {
 public:
  // Whether there is a list prompt to run (none in static mode).
  bool HasPrompt() const { return prompt_ != nullptr; }

  // Runs the list prompt until the user picks a tip or quits; returns at
  // once without a prompt.
  base::Status Run();

  // The picked tip (the very tip object of the page), or none.
  const pages::TipRef& Selection() const { return picked_->tip; }

  // The list prompt, or null in static mode (tests).
  prompt::Prompt* Prompt() const { return prompt_.get(); }

  // Has the page's description drawn again above the list when the list
  // is drawn anew after a stop (not for print mode, which counts the rows
  // it erases at its end).
  void KeepDescription();

  // The page's name, and its description as written (lines ending in
  // line feeds).
  const std::string& PageName() const { return name_; }
  const std::string& Description() const { return desc_; }

 private:
  friend base::Result<Chooser> NewChooser(const pages::Places& places,
                                                      const std::vector<std::string>& words,
                                                      prompt::Options& opts, bool staticMode,
                                                      bool random, term::Console& console,
                                                      const Notes& notes, PastRuns* past);
  // All tips, when the list holds them (declared first: the list's items
  // refer into them).
  std::shared_ptr<pages::AllTips> all_;
  std::string name_;
  std::string desc_;
  std::unique_ptr<prompt::List> list_;
  std::unique_ptr<prompt::Prompt> prompt_;
  // What the selection handler needs: where to keep the tip, which prompt
  // to stop.
  struct Picked {
    pages::TipRef tip;
    prompt::Prompt* prompt = nullptr;
  };
  std::unique_ptr<Picked> picked_ = std::make_unique<Picked>();
};

// Fetches the page from places (random, named by the words, or all tips),
// hands what its lookup says to notes (when set) before anything is
// written, writes its description (to the console's screen, or in static
// mode to standard output) and builds the chooser, whose list prompt runs at the console. A
// page that cannot be fetched gives "could not read page: " and the page
// error (a notice passes unwrapped); a lineSize below 1 gives "could not
// create list: " and the list's size error, after the description. In
// static mode the tips are printed to standard output (PrintStatic) and
// the chooser has no prompt. With the history of earlier runs, the list of
// all tips starts with the tips run before (RanFirst), and in a page's
// list a tip run before from that page carries the mark (AddRanMark); the
// order of a page's list and of a search never changes.
base::Result<Chooser> NewChooser(const pages::Places& places,
                                             const std::vector<std::string>& words,
                                             prompt::Options& opts, bool staticMode, bool random,
                                             term::Console& console, const Notes& notes = {},
                                             PastRuns* past = nullptr);

// The line that follows the not-found message of the page the words name:
// "\n" and "Did you mean: " with up to three page names of places close
// to the words joined by "-", then "?"; empty when none is close.
std::string DidYouMean(const pages::Places& places, const std::vector<std::string>& words);

// The information line under every tip: "<ctrl-c> to exit, < / > to
// search." in red.
std::vector<term::Line> Information(const prompt::Item& item);

// An empty line, then the two lines of each tip of the list's window (none
// marked current): the exit message of a list that is quit.
std::vector<term::Line> DefaultExitMessage(prompt::List& list);

// The selection handler: keeps the tip in `picked`, makes the exit message
// an empty line and the tip's two lines, and stops the prompt.
base::Status Selection(prompt::Prompt& prompt, pages::TipRef& picked, const prompt::Item& item);

}  // namespace app
