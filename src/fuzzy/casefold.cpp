/*
 * Maps a code point to its case fold, by arithmetic for ASCII and by table search beyond it.
 */
#include "fuzzy/casefold.h"

#include <algorithm>
#include <iterator>

namespace fuzzy {

namespace {

struct Fold {
  char32_t from;
  char32_t to;
};

constexpr Fold kFolds[] = {
#include "fuzzy/casefold_table.inc"
};

}  // namespace

char32_t SimpleFold(char32_t cp) {
  if (cp < 0x80) return cp >= 'A' && cp <= 'Z' ? cp + ('a' - 'A') : cp;
  if (cp < kFolds[0].from) return cp;
  // The search needs kFolds ascending by from; a miss returns cp itself.
  const Fold* it = std::lower_bound(std::begin(kFolds), std::end(kFolds), cp,
                                    [](const Fold& f, char32_t c) { return f.from < c; });
  return it != std::end(kFolds) && it->from == cp ? it->to : cp;
}

}  // namespace fuzzy
