#include "cli/default.h"

#include <cstdio>

#include "cli/renderer.h"
#include "pages/pages.h"

namespace cli {

base::Status DefaultPrompt::Run(std::stop_token stop) {
  (void)stop;
  return {};
}

base::Result<DefaultPrompt> NewDefaultPrompt(const std::vector<std::string>& words,
                                             prompt::Options& opts, bool staticMode,
                                             bool random) {
  base::Result<pages::PageRef> page = random         ? pages::QueryRandom()
                                      : words.empty() ? pages::ReadAll()
                                                      : pages::Read(words);
  if (!page) return base::Fail(page.error().Wrap("could not read page: "));

  const std::string desc = sanitizeDesc((*page)->Desc);
  std::fwrite(desc.data(), 1, desc.size(), stdout);
  // Init writes to the descriptor itself: the description must be out first.
  std::fflush(stdout);

  // The list is made in static mode too, so a bad LineSize fails there as well.
  std::vector<prompt::Item> tips;
  tips.reserve((*page)->Tips.size());
  for (const pages::TipRef& tip : (*page)->Tips) tips.push_back(prompt::Item::Of(tip));
  base::Result<prompt::List> list = prompt::NewList(std::move(tips), opts.LineSize);
  if (!list) return base::Fail(list.error().Wrap("could not create list: "));

  DefaultPrompt chooser;
  chooser.list_ = std::make_unique<prompt::List>(std::move(*list));
  if (staticMode) {
    if (auto st = printStatic((*page)->Tips); !st) return base::Fail(st.error());
  }
  return chooser;
}

}  // namespace cli
