// Words of a text for the word search: runs of letters and digits,
// case-folded, everything else a separator.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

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

// Whether word only frames a question or a quantity ("where", "which",
// "all", "many"): left out of a search of other words, but kept in the
// index, where it can be a page's name ("who", "which").
bool IsFiller(std::string_view word);

// A page's name as a command line runs it: "git commit" is "git-commit".
std::string ProgramName(std::string_view pageName);

// The programs a command line runs, into out (cleared first): the first
// word of each part between "|", ";", "&", "(", ")" and "`", past "sudo" and
// variable settings, and with its next word as a subcommand ("git-commit"
// of "git commit -m x"). Placeholders ("{{file}}") run nothing.
void Programs(std::string_view command, std::vector<std::string>& out);

}  // namespace search
