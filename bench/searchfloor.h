// The floor of a fuzzy search: one pass per text, ASCII case folded, no
// scoring beyond the first match's place, then a sort by that simple score.
// Shared by the matcher's and the prompt's benchmarks.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace benchtree {

struct FloorHit {
  std::int64_t score;
  std::uint32_t index;
};

// The texts holding pattern as a subsequence, best first; returns how many.
inline std::size_t FloorSearch(const std::vector<std::string>& texts, std::string_view pattern,
                               std::vector<FloorHit>& hits) {
  hits.clear();
  for (std::uint32_t i = 0; i < texts.size(); ++i) {
    const std::string& t = texts[i];
    std::size_t k = 0;
    std::size_t first = 0;
    for (std::size_t j = 0; j < t.size() && k < pattern.size(); ++j) {
      unsigned char c = static_cast<unsigned char>(t[j]);
      if (c >= 'A' && c <= 'Z') c += 'a' - 'A';
      if (c == static_cast<unsigned char>(pattern[k]) && k++ == 0) first = j;
    }
    if (k == pattern.size()) hits.push_back({-static_cast<std::int64_t>(first + t.size()), i});
  }
  std::sort(hits.begin(), hits.end(), [](const FloorHit& a, const FloorHit& b) {
    return a.score != b.score ? a.score > b.score : a.index > b.index;
  });
  return hits.size();
}

}  // namespace benchtree
