//
// Random patterns and texts through the fuzzy matcher: no crash; offsets
// ascending, inside the text and at character boundaries; the same match,
// score and offsets as a plain transcription of the scoring walk over
// decoded characters; the matcher's order; and narrowing a search by a
// longer pattern gives the fresh result. Links with -lutf8proc.
//
// Input: the first byte's low 3 bits give the pattern's length in bytes
// (1 to 8), then the pattern, then the texts separated by "\n".
#include <utf8proc.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/utf8.h"
#include "fuzzy/casefold.h"
#include "fuzzy/fuzzy.h"
#include "../support/fuzzy_model.h"

namespace {

void check(bool ok) {
  if (!ok) std::abort();
}

class Texts : public fuzzy::Source {
 public:
  std::vector<std::string_view> texts;
  std::size_t Len() const override { return texts.size(); }
  std::string_view String(std::size_t i) const override { return texts[i]; }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  const std::string_view in(reinterpret_cast<const char*>(data), size);
  const std::size_t plen = std::min<std::size_t>((data[0] & 7) + 1, size - 1);
  const std::string_view pattern = in.substr(1, plen);
  const std::string_view rest = in.substr(1 + plen);

  Texts texts;
  for (std::size_t start = 0;;) {
    const std::size_t nl = rest.find('\n', start);
    texts.texts.push_back(rest.substr(start, nl == std::string_view::npos ? nl : nl - start));
    if (nl == std::string_view::npos) break;
    start = nl + 1;
  }

  const fuzzy::Pattern p(pattern);
  for (const std::string_view text : texts.texts) {
    std::vector<std::size_t> offsets;
    const auto score = fuzzy::ScoreText(p, text, offsets);
    const fuzzymodel::Result ref = fuzzymodel::Score(pattern, text);
    check(score == ref.score);
    if (!score) {
      check(offsets.empty());
      continue;
    }
    check(offsets == ref.offsets);
    check(offsets.size() == p.Len());
    std::vector<bool> boundary(text.size() + 1, false);
    for (const auto& [cp, off] : fuzzymodel::Decode(text)) boundary[off] = true;
    for (std::size_t i = 0; i < offsets.size(); ++i) {
      check(offsets[i] < text.size());
      check(boundary[offsets[i]]);
      if (i > 0) check(offsets[i - 1] < offsets[i]);
    }
    const std::vector<int> chars = fuzzy::CharIndexes(text, offsets);
    for (std::size_t i = 0; i < offsets.size(); ++i) {
      int before = 0;
      for (const auto& [cp, off] : fuzzymodel::Decode(text)) before += off < offsets[i];
      check(chars[i] == before);
    }
  }

  // The order of Find, and narrowing from the pattern's first character.
  const std::vector<fuzzy::Match> found = fuzzy::Find(pattern, texts);
  for (std::size_t i = 1; i < found.size(); ++i) {
    const auto& a = found[i - 1];
    const auto& b = found[i];
    check(a.score > b.score || (a.score == b.score && a.index > b.index));
  }
  const std::size_t firstLen = base::DecodeRune(pattern).len;
  const fuzzy::Pattern head(pattern.substr(0, firstLen));
  check(p.StartsWith(head));
  const fuzzy::Hits fresh = fuzzy::ScoreAll(p, texts);
  const fuzzy::Hits narrowed = fuzzy::Rescore(p, texts, fuzzy::ScoreAll(head, texts));
  check(fresh.hits.size() == narrowed.hits.size() && fresh.hits.size() == found.size());
  for (std::size_t i = 0; i < fresh.hits.size(); ++i) {
    check(fresh.hits[i].index == narrowed.hits[i].index);
    check(fresh.hits[i].score == narrowed.hits[i].score);
    const auto x = fresh.Offsets(fresh.hits[i]);
    const auto y = narrowed.Offsets(narrowed.hits[i]);
    check(std::equal(x.begin(), x.end(), y.begin(), y.end()));
  }
  return 0;
}
