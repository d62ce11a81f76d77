#include "cli/default.h"

#include <cstdio>

#include "base/safetext.h"
#include "cli/renderer.h"
#include "pages/pages.h"

namespace cli {

namespace {
constexpr term::Attribute kRed = 31;
}  // namespace

base::Status DefaultPrompt::Run(std::stop_token stop) {
  if (!prompt_) return {};
  return prompt_->Run(std::move(stop));
}

std::vector<term::Line> information(const prompt::Item& item) {
  (void)item;
  return {term::Cprint("<ctrl-c> to exit, < / > to search.", kRed)};
}

std::vector<term::Line> defaultExitMessage(prompt::List& list) {
  std::vector<term::Line> lines(1);
  for (const prompt::Item& item : list.Items().items) {
    if (auto tip = item.As<pages::Tip>()) {
      for (term::Line& line : renderItem(*tip, {}, false)) lines.push_back(std::move(line));
    }
  }
  return lines;
}

base::Status selection(prompt::Prompt& prompt, pages::TipRef& picked, const prompt::Item& item) {
  picked = item.As<pages::Tip>();
  std::vector<term::Line> lines(1);
  if (picked) {
    for (term::Line& line : renderItem(*picked, {}, false)) lines.push_back(std::move(line));
  }
  prompt.SetExitMsg(std::move(lines));
  prompt.Stop();
  return {};
}

base::Result<DefaultPrompt> NewDefaultPrompt(const std::vector<std::string>& words,
                                             prompt::Options& opts, bool staticMode, bool random,
                                             term::Console& console) {
  base::Result<pages::PageRef> page = random         ? pages::QueryRandom()
                                      : words.empty() ? pages::ReadAll()
                                                      : pages::Read(words);
  if (!page) {
    if (base::IsNotice(page.error())) return base::Fail(page.error());
    return base::Fail(page.error().Wrap("could not read page: "));
  }

  const std::string desc = base::SafeText((*page)->Desc, true);
  if (staticMode) {
    // The page goes to standard output; the switch of the terminal writes
    // to the descriptor itself, so the description must be out first.
    std::fwrite(desc.data(), 1, desc.size(), stdout);
    std::fflush(stdout);
  } else {
    // Drawn where the list is, above it.
    std::fflush(stdout);
    (void)term::WriteAll(console.Out(), desc);
  }

  // The list is made in static mode too, so a bad LineSize fails there as
  // well; static mode shows no list, so its list holds no items (the size
  // is checked first either way, and the items would only cost memory).
  std::vector<prompt::Item> tips;
  if (!staticMode) {
    tips.reserve((*page)->Tips.size());
    for (const pages::TipRef& tip : (*page)->Tips) tips.push_back(prompt::Item::Of(tip));
  }
  base::Result<prompt::List> list = prompt::NewList(std::move(tips), opts.LineSize);
  if (!list) return base::Fail(list.error().Wrap("could not create list: "));

  DefaultPrompt chooser;
  chooser.name_ = (*page)->Name;
  chooser.desc_ = desc;
  chooser.list_ = std::make_unique<prompt::List>(std::move(*list));
  // The callbacks refer to the prompt and the picked tip through pointers
  // that stay valid when the chooser moves.
  DefaultPrompt::Picked* picked = chooser.picked_.get();
  chooser.prompt_ = prompt::Prompt::Create(
      "", opts, *chooser.list_,
      {prompt::WithConsole(console),
       prompt::WithItemRenderer([](const prompt::Item& item, std::span<const int> matches,
                                   bool current) -> std::vector<term::Line> {
         auto tip = item.As<pages::Tip>();
         if (!tip) return {};
         return renderItem(*tip, matches, current);
       }),
       prompt::WithInformation(information),
       prompt::WithSelectionHandler([picked](const prompt::Item& item) {
         return selection(*picked->prompt, picked->tip, item);
       })});
  picked->prompt = chooser.prompt_.get();
  chooser.prompt_->SetExitMsg(defaultExitMessage(*chooser.list_));

  if (staticMode) {
    chooser.prompt_.reset();
    if (auto st = printStatic((*page)->Tips, console, term::Stdout()); !st) return base::Fail(st.error());
  }
  return chooser;
}

}  // namespace cli
