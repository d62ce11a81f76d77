// The page chooser: fetches the page, prints its description, and offers
// its tips in the list prompt (or, in static mode, prints them all).
#pragma once

#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "base/error.h"
#include "pages/page.h"
#include "prompt/list.h"
#include "prompt/prompt.h"

namespace cli {

class DefaultPrompt {
 public:
  // Whether there is a list prompt to run (none in static mode).
  bool HasPrompt() const { return hasPrompt_; }

  // Runs the list prompt until the user picks a tip or quits; returns at
  // once without a prompt.
  base::Status Run(std::stop_token stop);

  // The picked tip (the very tip object of the page), or none.
  const pages::TipRef& Selection() const { return item_; }

 private:
  friend base::Result<DefaultPrompt> NewDefaultPrompt(const std::vector<std::string>& words,
                                                      prompt::Options& opts, bool staticMode,
                                                      bool random);
  bool hasPrompt_ = false;
  pages::TipRef item_;
  // The list of the page's tips, for the list prompt, which refers to it:
  // held by pointer so that it stays put when the chooser moves.
  std::unique_ptr<prompt::List> list_;
};

// Fetches the page (random, named by the words, or all tips), writes its
// description to standard output and builds the chooser. A page that cannot
// be fetched gives "could not read page: " and the page error; a LineSize
// below 1 gives "could not create list: " and the list's size error, after
// the description.
base::Result<DefaultPrompt> NewDefaultPrompt(const std::vector<std::string>& words,
                                             prompt::Options& opts, bool staticMode,
                                             bool random);

}  // namespace cli
