// The word search: which tips hold the words typed, ranked by BM25F.
//
// A tip's words come from four fields: its description, its command, its
// page's name (split at "-" and blanks) and its page's description lines.
// Words are case-folded and stemmed in the page's language (stemmer.h); a
// handful of everyday equivalents ("folder" and "directory") meet too.
//
// Ranking is BM25F: each field's term frequency is normalised by the
// field's length against its average, weighted (the page's name and the
// tip's description count most, the command least), summed, and saturated;
// rarer words weigh more by their inverse document frequency over tips.
// When no tip holds every word, the tips holding the most words are the
// result, so a search finds something while any word matches.
//
// The index is flat arrays of numbers and bytes (terms sorted, postings by
// term), so that it can be built once and read from a file as it is.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "fuzzy/fuzzy.h"

namespace search {

// A term's occurrences in one document (a tip, or a page for the page
// fields): the document and the counts in its two fields, saturated at 15,
// in 32 bits.
struct Posting {
  std::uint32_t bits = 0;  // doc << 8 | tf0 << 4 | tf1

  static constexpr std::uint32_t kMaxDocs = 1u << 24;
  static constexpr Posting Of(std::uint32_t doc, std::size_t tf0, std::size_t tf1) {
    return {doc << 8 | static_cast<std::uint32_t>(tf0 < 15 ? tf0 : 15) << 4 |
            static_cast<std::uint32_t>(tf1 < 15 ? tf1 : 15)};
  }
  constexpr std::uint32_t doc() const { return bits >> 8; }
  constexpr std::uint32_t tf(int field) const { return field == 0 ? (bits >> 4) & 15 : bits & 15; }
};

// Field lengths in words of one document, saturated at 255.
struct Lengths {
  std::uint8_t len[2] = {0, 0};
};

// The arrays of an index. Terms are sorted by bytes; term i's text is
// termText[termOff[i] .. termOff[i+1]), its tip postings
// tipPost[tipStart[i] .. tipStart[i+1]) (fields: description, command),
// its page postings pagePost[pageStart[i] .. pageStart[i+1]) (fields:
// name, description lines).
// Pages own consecutive tips: page p's are firstTip[p] .. firstTip[p+1).
struct Arrays {
  std::span<const char> termText;
  std::span<const std::uint32_t> termOff;
  std::span<const std::uint32_t> tipStart;
  std::span<const Posting> tipPost;
  std::span<const std::uint32_t> pageStart;
  std::span<const Posting> pagePost;
  std::span<const Lengths> tipLen;
  std::span<const Lengths> pageLen;
  std::span<const std::uint32_t> firstTip;
  // The page folders' languages of the tips ("" English), joined by "\n".
  std::span<const char> languages;
  // Page p's name is names[nameOff[p] .. nameOff[p+1]).
  std::span<const char> names;
  std::span<const std::uint32_t> nameOff;
  // Per page, how many tips of other pages run its program, saturated at
  // 255.
  std::span<const std::uint8_t> pageRuns;
};

class Index;

// Collects pages and their tips, in order, and builds the index.
class Builder {
 public:
  Builder();
  ~Builder();
  Builder(Builder&&) noexcept;
  Builder& operator=(Builder&&) noexcept;

  // Starts a page: the tips added next are its. name is the page's name
  // ("git-commit" or "git commit"), desc its description lines, language
  // its folder's ("" for English).
  void AddPage(std::string_view name, std::string_view desc, std::string_view language);
  // Adds a tip of the last page started (a page without a name first, if
  // none was).
  void AddTip(std::string_view desc, std::string_view command);

  std::size_t Tips() const;

  // The index of everything added; the builder is left empty.
  std::shared_ptr<const Index> Build();

 private:
  struct State;
  std::unique_ptr<State> s_;
};

// A tie-break among tips of equal relevance: a larger value first (for
// example tips the user has run before). Before the Part's order.
using TieBreak = std::function<std::uint32_t(std::size_t tip)>;

// The outcome of one search.
struct Found {
  // The tips found, unordered: Before orders them best first (relevance,
  // then the tie-break, then the list's own order).
  std::vector<fuzzy::Hit> hits;
  // The number of words searched for, and how many the tips found hold.
  std::size_t words = 0;
  std::size_t held = 0;
};

class Index {
 public:
  // An index over arrays that outlive it (a mapped file, checked whole),
  // or over the storage of its builder.
  explicit Index(const Arrays& arrays, std::shared_ptr<const void> storage = nullptr);
  ~Index();
  Index(const Index&) = delete;
  Index& operator=(const Index&) = delete;

  std::size_t Tips() const { return a_.tipLen.size(); }
  std::size_t Terms() const { return a_.termOff.empty() ? 0 : a_.termOff.size() - 1; }
  const Arrays& Data() const { return a_; }

  // The tips holding the words of text. With prefix, the last word also
  // matches every word it begins, as while it is being typed (unless text
  // ends in a blank). Little words ("the", "to") are left out unless the
  // text holds nothing else.
  Found Search(std::string_view text, bool prefix, const TieBreak& tieBreak = {}) const;

  // Term i's text.
  std::string_view Term(std::size_t i) const {
    return {a_.termText.data() + a_.termOff[i], a_.termOff[i + 1] - a_.termOff[i]};
  }
  // The name of tip's page, as it was added.
  std::string_view PageName(std::size_t tip) const;

  // The term of text, or -1.
  std::int64_t Find(std::string_view text) const;

 private:
  struct Scratch;
  // Adds term's scores to the current word's, its rarity taken as at most
  // cap (a term that stands in for the typed word counts no rarer than it)
  // and multiplied by scale; with nameOnly only its occurrences in page
  // names count, weighed as a part of a name.
  void addTerm(std::uint32_t term, Scratch& s, float scale = 1,
               float cap = std::numeric_limits<float>::infinity(), bool nameOnly = false) const;
  // The first term not before text in byte order.
  std::size_t lowerBound(std::string_view text) const;
  // Lowers the score of each page's found tips after its best (by score,
  // then tie, then order), so that the first tips found are of different
  // pages. The tips are s.kept, counted per page in s.pageCount.
  void spreadPages(Scratch& s) const;
  // A zeroed scratch sized for this index: the one the last search left, or
  // a new one while another search holds that; and back.
  std::unique_ptr<Scratch> takeScratch() const;
  void giveBack(std::unique_ptr<Scratch> s) const;
  // The terms w stands for, those the index holds, into out: its stem in
  // each of the index's languages, or w itself when no stem is a term.
  void wordTerms(std::string_view w, std::vector<std::uint32_t>& out) const;
  // Whether w stands for a term.
  bool known(std::string_view w) const;
  // Splits w, when it is not a term but two terms run together, into
  // w and tail ("filesystem": "file", "system").
  bool splitWord(std::string& w, std::string& tail) const;
  // The terms of page names that begin or end with w, longer than w, whose
  // rest is a term too ("useradd" for "add", not "openocd" for "open").
  void nameParts(std::string_view w, std::vector<std::uint32_t>& out) const;

  Arrays a_;
  std::shared_ptr<const void> storage_;
  std::vector<std::string> languages_;
  float avg_[4] = {1, 1, 1, 1};
  // Whether term i occurs in a page's name; the name terms reversed, sorted,
  // with their term.
  std::vector<bool> inName_;
  // Term i's number of tips, whichever field holds it.
  std::vector<std::uint32_t> df_;
  std::vector<std::pair<std::string, std::uint32_t>> reversedNames_;
  // The pages named by one word (folded as a command runs it), by name.
  std::vector<std::pair<std::string, std::uint32_t>> wholeNames_;
  // Each page's standing before any word, and each tip's page.
  std::vector<float> pagePrior_;
  std::vector<std::uint32_t> tipPage_;
  mutable std::mutex spareMu_;
  mutable std::unique_ptr<Scratch> spare_;
};

// The word search's order: higher relevance first, then the tips in the
// list's own order.
bool Before(const fuzzy::Hit& a, const fuzzy::Hit& b);

// The hits of found in order, best first (for a caller that wants them
// all at once).
std::vector<fuzzy::Hit> Ranked(Found found);

}  // namespace search
