/*
 * Joins the words into one query, ranks the hits of the word index over all tips, and prints the
 * best of them.
 */
#include "app/find.h"

#include "app/staticoutput.h"
#include "base/safetext.h"
#include "pages/alltips.h"
#include "search/engine.h"

namespace app {

base::Status FindTips(const pages::Places& places, const std::vector<std::string>& words,
                      term::Console& console, term::Writer& out) {
  std::string text;
  for (const std::string& w : words) {
    if (!text.empty()) text += ' ';
    text += w;
  }
  // Catches both no words and words that are empty or only spaces.
  if (text.find_first_not_of(' ') == std::string::npos) {
    return base::Fail("--find needs words to search for: vesk --find extract zip");
  }
  auto all = pages::AllTips::Load(places);
  if (!all) {
    const base::Error& e = all.error();
    return base::Fail(base::IsNotice(e) ? e : e.Wrap("could not read page: "));
  }
  const auto index = (*all)->Words();
  std::vector<std::size_t> best;
  // Without an index, best stays empty and the search fails just as one without a match does.
  if (index) {
    for (const fuzzy::Hit& h : search::Ranked(index->Search(text, false))) {
      if (best.size() == kFindTips) break;
      best.push_back(h.index);
    }
  }
  if (best.empty()) return base::Fail("no tip holds the words: " + base::SafeText(text, false));
  base::Status printed = PrintFound(**all, best, console, out);
  // The pages were read: the next run takes them from the index.
  (*all)->Save();
  // Saving waits until the tips are printed, and its outcome leaves the returned status alone.
  return printed;
}

}  // namespace app
