#include "cli/default.h"

#include <cstdio>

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
  (void)staticMode;
  base::Result<pages::PageRef> page = random         ? pages::QueryRandom()
                                      : words.empty() ? pages::ReadAll()
                                                      : pages::Read(words);
  if (!page) return base::Fail(page.error().Wrap("could not read page: "));

  std::fwrite((*page)->Desc.data(), 1, (*page)->Desc.size(), stdout);

  DefaultPrompt chooser;
  return chooser;
}

}  // namespace cli
