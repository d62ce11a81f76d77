#include "app/chooser.h"

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <span>
#include <unordered_set>

#include "app/staticoutput.h"
#include "app/tiplines.h"
#include "base/safetext.h"
#include "base/signals.h"
#include "base/stdstreams.h"
#include "color/color.h"
#include "pages/pages.h"
#include "search/closenames.h"
#include "search/engine.h"
#include "term/escapes.h"

namespace app {

namespace {

constexpr term::Attribute kRed = color::kRed;

// Lines each ending in "\n", each given the erase of the rest of its row
// before its line feed.
std::string ClearingRows(std::string_view lines) {
  std::string out;
  out.reserve(lines.size() + 8 * term::kEraseLineEnd.size());
  for (const char c : lines) {
    if (c == '\n') out += term::kEraseLineEnd;
    out += c;
  }
  return out;
}

}  // namespace

void Chooser::KeepDescription() {
  if (prompt_ && !desc_.empty()) prompt_->SetHeader(ClearingRows(desc_));
}

base::Status Chooser::Run() {
  if (!prompt_) return {};
  base::Status st = prompt_->Run();
  // Only once the list has been shown is the index written.
  if (all_) all_->Save();
  return st;
}

namespace {

// The two lines of a list item: a tip of a page or one of all tips.
std::vector<term::Line> renderAny(const prompt::Item& item, std::span<const int> matches,
                                  bool current) {
  if (auto tip = item.As<pages::Tip>()) return RenderItem(*tip, matches, current);
  if (auto tip = item.As<pages::IndexedTip>()) return RenderItem((*tip->all)[tip->index], current);
  return {};
}

// The picked item as a record of its own.
pages::TipRef recordOf(const prompt::Item& item) {
  if (auto tip = item.As<pages::Tip>()) return tip;
  if (auto tip = item.As<pages::IndexedTip>()) return tip->all->Record(tip->index);
  return nullptr;
}

// One item per tip of all tips, made when it is first shown: a list of
// many tips is ready at once.
prompt::LazyItems itemsOf(const std::shared_ptr<pages::AllTips>& all) {
  const pages::AllTips* tips = all.get();
  return {all->Size(), [tips](std::size_t i) { return (*tips)[i].desc; },
          [tips](std::size_t i) {
            return prompt::Item::Of(std::make_shared<const pages::IndexedTip>(
                pages::IndexedTip{(*tips)[i].desc, tips, i}));
          }};
}

// The word search of the list: over all tips, or over the page's tips,
// its index made when it is first needed; ties (tips run before) breaks
// its ties.
prompt::WordSearch wordSearchOf(const std::shared_ptr<pages::AllTips>& all, pages::PageRef page,
                                search::TieBreak ties) {
  std::function<std::shared_ptr<const search::Index>()> index;
  if (all) {
    index = [all] { return all->Words(); };
  } else {
    auto made = std::make_shared<std::shared_ptr<const search::Index>>();
    index = [page = std::move(page), made] {
      if (!*made) {
        search::Builder b;
        b.AddPage(page->name, page->desc, "");
        for (const pages::TipRef& tip : page->tips) b.AddTip(tip->desc, tip->cmd.command);
        *made = b.Build();
      }
      return *made;
    };
  }
  return {[index = std::move(index), ties = std::move(ties)](std::string_view text) {
            const auto words = index();
            if (!words) return std::vector<fuzzy::Hit>{};
            return words->Search(text, true, ties).hits;
          },
          search::Before};
}

}  // namespace

std::string DidYouMean(const pages::Places& places, const std::vector<std::string>& words) {
  std::string typed;
  for (const std::string& w : words) {
    if (!typed.empty()) typed += '-';
    typed += w;
  }
  const std::vector<std::string> close = search::CloseNames(typed, pages::CompletionNames(places));
  if (close.empty()) return {};
  std::string line = "\nDid you mean: ";
  for (std::size_t i = 0; i < close.size(); ++i) {
    if (i > 0) line += ", ";
    line += base::SafeText(close[i], false);
  }
  return line + "?";
}

std::vector<term::Line> Information(const prompt::Item& item) {
  (void)item;
  return {term::Cprint("<ctrl-c> to exit, < / > to search.", kRed)};
}

namespace {

// The lines the screen keeps of items when the list ends: a blank one,
// then each item's two.
std::vector<term::Line> exitLines(std::span<const prompt::Item> items) {
  std::vector<term::Line> lines(1);
  for (const prompt::Item& item : items) {
    for (term::Line& line : renderAny(item, {}, false)) lines.push_back(std::move(line));
  }
  return lines;
}

}  // namespace

std::vector<term::Line> DefaultExitMessage(prompt::List& list) { return exitLines(list.Items().items); }

base::Status Selection(prompt::Prompt& prompt, pages::TipRef& picked, const prompt::Item& item) {
  picked = recordOf(item);
  prompt.SetExitMsg(exitLines({&item, 1}));
  prompt.Stop();
  return {};
}

base::Result<Chooser> NewChooser(const pages::Places& places,
                                             const std::vector<std::string>& words,
                                             prompt::Options& opts, bool staticMode, bool random,
                                             term::Console& console, const Notes& notes,
                                             PastRuns* past) {
  // All tips come by the index when it matches; the page of all tips has
  // no description.
  const auto failed = [](const base::Error& e) {
    return base::IsNotice(e) ? e : e.Wrap("could not read page: ");
  };
  std::shared_ptr<pages::AllTips> all;
  base::Result<pages::PageRef> page = pages::PageRef();
  std::string desc;
  if (!random && words.empty()) {
    // Static output shows no list to search: the word search's index is
    // not made for it.
    auto loaded = pages::AllTips::Load(places, staticMode ? pages::AllTips::WordIndex::Later
                                                          : pages::AllTips::WordIndex::Beside);
    if (!loaded) return base::Fail(failed(loaded.error()));
    all = std::move(*loaded);
  } else {
    pages::Lookup found = random ? pages::QueryRandom(places) : pages::Read(places, words);
    if (notes) notes(found.notes);
    page = std::move(found.page);
    if (!page && found.missing && !random) {
      const base::Error e = failed(page.error());
      return base::Fail(base::Error(e.Message() + DidYouMean(places, words), e.Kind(), e.Errno()));
    }
    if (!page) return base::Fail(failed(page.error()));
    desc = base::SafeText((*page)->desc, true);
    if (staticMode) {
      // The page goes to standard output; the switch of the terminal writes
      // to the descriptor itself, so the description must be out first. A
      // reader that closed the pipe already makes the tips' writes end the
      // output quietly, as it does there.
      const base::IgnoredSignals ignored({SIGPIPE});
      std::fwrite(desc.data(), 1, desc.size(), stdout);
      // A pipe closed before the first byte: the error flag would make the
      // run's last flush report it.
      const base::Status flushed = base::FlushStandardOutput();
      if (!flushed && flushed.error().Errno() == EPIPE) std::clearerr(stdout);
    } else {
      // Drawn where the list is, above it; on a screen, each line clears
      // what stood on its row before.
      std::fflush(stdout);
      const int fd = console.Out().Fd();
      (void)term::WriteAll(console.Out(), fd >= 0 && isatty(fd) == 1 ? ClearingRows(desc) : desc);
    }
  }

  // The list is made in static mode too, so a bad lineSize fails there as
  // well; static mode shows no list, so its list holds no items (the size
  // is checked first either way, and the items would only cost memory).
  std::vector<prompt::Item> tips;
  // The tips of the page run before from it, and the weight each tip run
  // before has in the word search's ties.
  auto ran = std::make_shared<std::unordered_set<const pages::Tip*>>();
  search::TieBreak ties;
  if (!staticMode && !all) {
    tips.reserve((*page)->tips.size());
    for (const pages::TipRef& tip : (*page)->tips) tips.push_back(prompt::Item::Of(tip));
    if (past) {
      const std::vector<std::string> commands = past->Get().CommandsOnPage((*page)->name);
      for (const pages::TipRef& tip : (*page)->tips) {
        if (std::find(commands.begin(), commands.end(), tip->cmd.command) != commands.end()) {
          ran->insert(tip.get());
        }
      }
      if (!ran->empty()) {
        ties = [ran, tips = (*page)->tips](std::size_t tip) {
          return tip < tips.size() && ran->contains(tips[tip].get()) ? 1u : 0u;
        };
      }
    }
  }
  base::Result<prompt::List> list = !staticMode && all
                                        ? prompt::NewLazyList(itemsOf(all), opts.lineSize)
                                        : prompt::NewList(std::move(tips), opts.lineSize);
  if (!list) return base::Fail(list.error().Wrap("could not create list: "));
  // The tips run before come first while nothing is searched.
  if (!staticMode && all && past) {
    if (const std::vector<history::Ran>& ranked = past->Ranked(); !ranked.empty()) {
      auto first = std::make_shared<RanTips>(all, ranked);
      list->ListFirst([first](std::size_t atLeast) { return first->Next(atLeast); });
      ties = [first](std::size_t tip) { return first->Weight(tip); };
    }
  }

  if (!staticMode) {
    list->SetWordSearch(wordSearchOf(all, all ? nullptr : *page, std::move(ties)));
    list->SetWords(opts.words);
  }

  Chooser chooser;
  chooser.all_ = all;
  // All tips are read as the page "Search All", which has no description.
  chooser.name_ = all ? std::string("Search All") : (*page)->name;
  chooser.desc_ = desc;
  chooser.list_ = std::make_unique<prompt::List>(std::move(*list));
  // The callbacks refer to the prompt and the picked tip through pointers
  // that stay valid when the chooser moves.
  Chooser::Picked* picked = chooser.picked_.get();
  chooser.prompt_ = prompt::Prompt::Create(
      "", opts, *chooser.list_,
      {prompt::WithConsole(console),
       prompt::WithItemRenderer([ran](const prompt::Item& item, std::span<const int> matches,
                                      bool current) {
         std::vector<term::Line> lines = renderAny(item, matches, current);
         if (auto tip = item.As<pages::Tip>(); tip && !lines.empty() && ran->contains(tip.get())) {
           AddRanMark(lines.front());
         }
         return lines;
       }),
       prompt::WithInformation(Information),
       prompt::WithSelectionHandler([picked](const prompt::Item& item) {
         return Selection(*picked->prompt, picked->tip, item);
       })});
  picked->prompt = chooser.prompt_.get();
  chooser.prompt_->SetExitMsg(DefaultExitMessage(*chooser.list_));

  if (staticMode) {
    chooser.prompt_.reset();
    if (all) {
      if (auto st = PrintStaticAll(*all, console, term::Stdout()); !st) return base::Fail(st.error());
      // The tips are out: only now is the index written.
      all->Save();
    } else if (auto st = PrintStatic((*page)->tips, console, term::Stdout()); !st) {
      return base::Fail(st.error());
    }
  }
  return chooser;
}

}  // namespace app
