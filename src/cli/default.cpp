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
  (void)opts;
  base::Result<pages::PageRef> page = random         ? pages::QueryRandom()
                                      : words.empty() ? pages::ReadAll()
                                                      : pages::Read(words);
  if (!page) return base::Fail(page.error().Wrap("could not read page: "));

  const std::string desc = sanitizeDesc((*page)->Desc);
  std::fwrite(desc.data(), 1, desc.size(), stdout);
  // Init writes to the descriptor itself: the description must be out first.
  std::fflush(stdout);

  DefaultPrompt chooser;
  if (staticMode) {
    if (auto st = printStatic((*page)->Tips); !st) return base::Fail(st.error());
    return chooser;
  }
  return chooser;
}

}  // namespace cli
