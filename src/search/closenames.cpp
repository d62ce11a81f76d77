/*
 * Ranks listed names by their edit distance to a typed one. CloseNames compares lower-case copies
 * but returns the names as listed, and it drops by length what cannot be close before it runs
 * EditDistance, whose cost grows with the product of both lengths. Nothing is kept between calls.
 */
#include "search/closenames.h"

#include <algorithm>
#include <utility>

namespace search {

namespace {

std::string lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  }
  return out;
}

std::size_t allowed(std::size_t length) { return length <= 4 ? 1 : length <= 8 ? 2 : 3; }

}  // namespace

std::size_t EditDistance(std::string_view a, std::string_view b) {
  // Three rows of the optimal string alignment table.
  std::vector<std::size_t> prev2(b.size() + 1), prev(b.size() + 1), cur(b.size() + 1);
  for (std::size_t j = 0; j <= b.size(); ++j) prev[j] = j;
  for (std::size_t i = 1; i <= a.size(); ++i) {
    cur[0] = i;
    for (std::size_t j = 1; j <= b.size(); ++j) {
      const std::size_t cost = a[i - 1] == b[j - 1] ? 0 : 1;
      cur[j] = std::min({prev[j] + 1, cur[j - 1] + 1, prev[j - 1] + cost});
      // Two neighbours swapped: for "sl" and "ls" at i = j = 2 this takes prev2[0] + 1 = 1, where
      // the step above gives 2.
      if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1]) {
        cur[j] = std::min(cur[j], prev2[j - 2] + 1);
      }
    }
    // Rows i - 1 and i become prev2 and prev; the oldest is overwritten next, so the result ends
    // in prev.
    std::swap(prev2, prev);
    std::swap(prev, cur);
  }
  return prev[b.size()];
}

std::vector<std::string> CloseNames(std::string_view typed, std::span<const std::string> names,
                                    std::size_t most) {
  std::vector<std::string> out;
  if (typed.empty() || typed.size() > kMaxCloseNameBytes || most == 0) return out;
  const std::string want = lower(typed);
  // Set by the typed name's length, not the listed one's.
  const std::size_t limit = allowed(want.size());
  std::vector<std::pair<std::size_t, std::string>> close;
  for (const std::string& name : names) {
    if (name.size() > kMaxCloseNameBytes) continue;
    // Each byte of difference in length costs at least one edit.
    const std::size_t gap = name.size() > want.size() ? name.size() - want.size() : want.size() - name.size();
    if (gap > limit) continue;
    const std::string folded = lower(name);
    if (folded == want) continue;
    const std::size_t d = EditDistance(want, folded);
    // A name that shares no character with what was typed is no guess
    // at it ("m" for "n", or any one-letter name for a blank).
    if (d <= limit && d < want.size()) close.emplace_back(d, name);
  }
  std::sort(close.begin(), close.end());
  for (auto& [d, name] : close) {
    if (out.size() == most) break;
    if (std::find(out.begin(), out.end(), name) == out.end()) out.push_back(std::move(name));
  }
  return out;
}

}  // namespace search
