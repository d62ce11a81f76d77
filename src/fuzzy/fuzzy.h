// The fuzzy matcher: which texts hold a pattern's characters in order, where,
// and how well.
//
// Why the scores work as they do: a person typing a few letters usually
// means the starts of words, so a matched character earns 10 at the start of
// the text, 20 after a separator ("/", "-", "_", " ", ".", "\") and 20 at a
// lower-to-upper case step; a run of adjacent matches earns a bonus that
// grows by powers of three (5, 15, 45, ...), so one unbroken run outranks
// scattered hits. A late first match costs up to 15 and every unmatched byte
// costs 1, so shorter texts with earlier matches rank higher.
//
// Each text is walked once. A pattern character stays open while the walk
// looks for its best occurrence; it is placed, at its best candidate so far,
// as soon as the next text character could start the next pattern character
// (the last one only at the end of the text). Placement is therefore as
// early as a greedy subsequence search would go, and a text matches exactly
// when it holds the pattern's characters in order.
//
// Characters compare by simple case fold (fuzzy/casefold.h); lower and upper
// case are the Unicode categories Ll and Lu. Offsets and lengths count bytes
// of UTF-8; a byte that does not start a valid sequence is one character
// U+FFFD. Scores are 64-bit and saturate instead of overflowing: the run bonus
// of 40 adjacent matches would exceed 64 bits.
//
// The matcher knows nothing of what the texts belong to: it sees a Source.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace fuzzy {

// The texts searched, by index. Fewer than 2^32 texts.
class Source {
 public:
  virtual ~Source() = default;
  // The number of texts.
  virtual std::size_t Len() const = 0;
  // Text i, 0 <= i < Len(); it stays valid during the search.
  virtual std::string_view String(std::size_t i) const = 0;
};

// A pattern, decoded and case-folded once for many texts.
class Pattern {
 public:
  explicit Pattern(std::string_view text);

  // The number of characters.
  std::size_t Len() const { return folds_.size() - 2; }

  // Whether this pattern's characters begin with all of prefix's (by case
  // fold). Every text that matches this pattern then matches prefix too.
  bool StartsWith(const Pattern& prefix) const;

  // The folded characters, followed by two values that equal no character.
  const std::vector<char32_t>& Folds() const { return folds_; }

 private:
  std::vector<char32_t> folds_;
};

// Scores one text. When it holds every character of a non-empty pattern in
// order, returns the score and appends one byte offset per pattern
// character (ascending) to offsets; otherwise returns none and leaves
// offsets alone. An empty pattern matches nothing.
std::optional<std::int64_t> ScoreText(const Pattern& pattern, std::string_view text,
                                      std::vector<std::size_t>& offsets);

// One matching text.
struct Hit {
  std::int64_t score;
  std::uint32_t index;  // of the text in the Source
  std::uint32_t slot;   // which run of Hits::offsets holds its offsets
};

// The matcher's order: higher score first; among equal scores the text with
// the higher index first.
inline bool Before(const Hit& a, const Hit& b) {
  return a.score != b.score ? a.score > b.score : a.index > b.index;
}

// The matches of one search, in source order (not yet in the matcher's
// order, so that callers can order only as many as they show).
struct Hits {
  std::vector<Hit> hits;
  std::vector<std::size_t> offsets;  // pattern-length runs, one per slot
  std::size_t stride = 0;            // the pattern's length

  // The byte offsets of a hit's matched characters.
  std::span<const std::size_t> Offsets(const Hit& h) const {
    return {offsets.data() + std::size_t{h.slot} * stride, stride};
  }
};

// Scores every text of data.
Hits ScoreAll(const Pattern& pattern, const Source& data);

// Scores only the texts that hit in `within`, the result of a search for a
// pattern that this one starts with (Pattern::StartsWith): the same result as
// ScoreAll, since no other text can match.
Hits Rescore(const Pattern& pattern, const Source& data, const Hits& within);

// One match of Find.
struct Match {
  std::size_t index;                 // of the text in the Source
  std::vector<std::size_t> offsets;  // byte offsets, one per pattern character
  std::int64_t score;
};

// Every matching text of data, in the matcher's order.
std::vector<Match> Find(std::string_view pattern, const Source& data);

// The character indexes of ascending byte offsets into text: the number of
// characters before each.
std::vector<int> CharIndexes(std::string_view text, std::span<const std::size_t> offsets);

}  // namespace fuzzy
