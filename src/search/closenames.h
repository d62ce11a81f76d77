// "Did you mean": the page names close to a name that found no page.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace search {

// Names longer than this (in bytes), typed or listed, are never compared:
// the cost of one comparison stays bounded.
inline constexpr std::size_t kMaxCloseNameBytes = 64;

// The edit distance of a and b: insertions, deletions, substitutions and
// swaps of two neighbours, each 1, counted in bytes.
std::size_t EditDistance(std::string_view a, std::string_view b);

// Up to `most` names of `names` close to typed (case ignored in ASCII),
// closest first, then in byte order, each once. Close: at most 1 edit for
// a name of up to 4 bytes, 2 up to 8, 3 beyond. typed itself is never
// among them.
std::vector<std::string> CloseNames(std::string_view typed, std::span<const std::string> names,
                                    std::size_t most = 3);

}  // namespace search
