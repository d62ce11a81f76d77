// A word search from the command line: the best tips of all tips for the
// words, as static output.
#pragma once

#include <string>
#include <vector>

#include "base/error.h"
#include "pages/roots.h"
#include "term/console.h"
#include "term/io.h"

namespace app {

// How many tips FindTips prints at most.
inline constexpr std::size_t kFindTips = 10;

// Prints the best kFindTips tips of all tips for the words, in rank order,
// each after its page's name (static output, see PrintFound). Fails with
// "no tip holds the words: WORDS" when nothing matches, and with a usage
// message when there are no words.
base::Status FindTips(const pages::Places& places, const std::vector<std::string>& words,
                      term::Console& console, term::Writer& out);

}  // namespace app
