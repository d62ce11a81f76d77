// Words of a text for the word search: runs of letters and digits,
// case-folded, everything else a separator.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace search {

// Words longer than this are cut to it (at a character's end), so that a
// word's cost is bounded whatever a page holds.
inline constexpr std::size_t kMaxWordBytes = 48;

// Finds the next word of text at or after pos and puts its folded form in
// word. Returns where the word ends in text, or npos when no word is left
// (word then empty). Bytes that are not UTF-8 separate words.
std::size_t NextWord(std::string_view text, std::size_t pos, std::string& word);

// Calls fn(word) for every word of text, in order.
template <class Fn>
void ForEachWord(std::string_view text, std::string& scratch, Fn&& fn) {
  for (std::size_t pos = 0; (pos = NextWord(text, pos, scratch)) != std::string_view::npos;) {
    fn(std::string_view(scratch));
  }
}

// Whether word is a little word that says nothing of a task ("the", "to",
// "of"): left out of the search in English.
bool IsStopWord(std::string_view word);

}  // namespace search
