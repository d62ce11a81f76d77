#include "search/engine.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <mutex>

#include "search/stemmer.h"
#include "search/tokenize.h"

namespace search {

namespace {

// Field weights and length normalisation. The page's name says most about
// what a tip is for, then the tip's own description, then the page's
// description lines; the command holds option letters and placeholder
// names, which say least.
constexpr std::array<float, 4> kWeight = {2.0F, 1.0F, 3.0F, 1.5F};  // desc, command, name, page desc
constexpr std::array<float, 4> kB = {0.75F, 0.75F, 0.5F, 0.75F};
constexpr float kK1 = 1.2F;
// A word that is only a part of a page's name ("add" of "useradd") counts
// this much of a whole one.
constexpr float kNamePart = 0.6F;
// How much a page's standing counts: this times the logarithm of one more
// than the number of tips of other pages that run its program. A page run
// by 20 others starts about 1.5 ahead, a word matched in a name is worth
// 2 to 8.
constexpr float kRunWeight = 0.5F;
// Each tip of a page found after the page's best one scores this much of
// the one before it, so that the first tips shown are of several pages.
constexpr float kNextOfPage = 0.8F;
// The share of a joined word ("username") each of the two typed words it
// stands for ("user name") gets.
constexpr float kJoinedShare = 0.5F;
// What a word typed as it is a page's whole name ("mount", "tree") adds to
// that page's tips: the name says what the page is for, more than any word
// that only shares its stem ("duplicity" for "duplicate").
constexpr float kWholeName = 1.0F;

// Everyday words for the same thing, in English. Each group's words all
// meet; they are stemmed as the pages' words are.
constexpr std::array<std::array<std::string_view, 4>, 10> kEquivalents = {{
    {"folder", "directory", "dir", ""},
    {"remove", "delete", "erase", ""},
    {"show", "display", "print", "list"},
    {"search", "find", "locate", ""},
    {"extract", "unpack", "decompress", "uncompress"},
    {"download", "fetch", "", ""},
    {"computer", "machine", "system", ""},
    {"launch", "start", "", ""},
    {"modify", "change", "edit", ""},
    {"terminate", "kill", "", ""},
}};

constexpr std::uint8_t saturate(std::size_t n) {
  return static_cast<std::uint8_t>(std::min<std::size_t>(n, 255));
}

// A term's rarity among n tips, df of them holding it.
float idfOf(float df, float n) { return std::log(1.0F + (n - df + 0.5F) / (df + 0.5F)); }

float norm(std::size_t field, std::uint16_t len, float avg) {
  return 1.0F - kB[field] + kB[field] * static_cast<float>(len) / avg;
}

// A score in steps of 1e-4, rounded half away from zero as llround does,
// without its call for the scores a search makes (not negative, far
// below 2^52): the fraction x - floor(x) of a double is exact.
std::int64_t fixedPoint(float score) {
  const double x = static_cast<double>(score) * 1e4;
  if (!(x >= 0 && x < 0x1p52)) return std::llround(x);
  const auto whole = static_cast<std::int64_t>(x);
  return x - static_cast<double>(whole) >= 0.5 ? whole + 1 : whole;
}

// The bits set in x, inline (std::popcount is a call without the
// instruction set that has it).
int bitCount(std::uint32_t x) {
  x -= (x >> 1) & 0x55555555u;
  x = (x & 0x33333333u) + ((x >> 2) & 0x33333333u);
  x = (x + (x >> 4)) & 0x0f0f0f0fu;
  return static_cast<int>((x * 0x01010101u) >> 24);
}

}  // namespace

// A map from text that looks up views without making a string.
struct TextHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
};
using TextMap = std::unordered_map<std::string, std::uint32_t, TextHash, std::equal_to<>>;

// A word left out of the index.
constexpr std::uint32_t kNoTerm = 0xffffffff;

struct Builder::State {
  TextMap ids;
  // Per language: a folded word's term (or kNoTerm), so that each
  // distinct word is stemmed once.
  std::unordered_map<std::string, TextMap> wordTerms;
  TextMap* words = nullptr;
  std::vector<std::string> terms;
  std::vector<std::vector<Posting>> tipPosts;
  std::vector<std::vector<Posting>> pagePosts;
  std::vector<Lengths> tipLen;
  std::vector<Lengths> pageLen;
  std::vector<std::uint32_t> firstTip;
  std::vector<std::string> languages;
  std::string names;
  std::vector<std::uint32_t> nameOff{0};
  // Per page its name as a command runs it ("git-commit"); how many tips
  // of other pages run each program.
  std::vector<std::string> programs;
  TextMap runs;
  std::vector<std::string> ran;
  std::unordered_map<std::string, std::unique_ptr<Stemmer>> stemmers;
  Stemmer* stemmer = nullptr;
  bool english = true;
  std::string word;
  // The current document's terms, with the field each was met in.
  std::vector<std::pair<std::uint32_t, int>> met;

  std::uint32_t termOf(std::string_view stem) {
    if (auto it = ids.find(stem); it != ids.end()) return it->second;
    const auto id = static_cast<std::uint32_t>(terms.size());
    ids.emplace(std::string(stem), id);
    terms.emplace_back(stem);
    tipPosts.emplace_back();
    pagePosts.emplace_back();
    return id;
  }

  // The words of text into met under field; returns their number.
  std::size_t collect(std::string_view text, int field) {
    std::size_t n = 0;
    ForEachWord(text, word, [&](std::string_view w) {
      std::uint32_t term;
      if (auto it = words->find(w); it != words->end()) {
        term = it->second;
      } else {
        term = english && IsStopWord(w) ? kNoTerm : termOf(stemmer->Stem(w));
        words->emplace(std::string(w), term);
      }
      if (term == kNoTerm) return;
      ++n;
      met.emplace_back(term, field);
    });
    return n;
  }

  // The postings of met into posts for document doc.
  void post(std::vector<std::vector<Posting>>& posts, std::uint32_t doc) {
    std::sort(met.begin(), met.end());
    for (std::size_t i = 0; i < met.size();) {
      const std::uint32_t term = met[i].first;
      std::size_t counts[2] = {0, 0};
      for (; i < met.size() && met[i].first == term; ++i) ++counts[met[i].second];
      // Documents past the most a posting can name have no words.
      if (doc < Posting::kMaxDocs) posts[term].push_back(Posting::Of(doc, counts[0], counts[1]));
    }
    met.clear();
  }
};

Builder::Builder() : s_(std::make_unique<State>()) {}
Builder::~Builder() = default;
Builder::Builder(Builder&&) noexcept = default;
Builder& Builder::operator=(Builder&&) noexcept = default;

std::size_t Builder::Tips() const { return s_->tipLen.size(); }

void Builder::AddPage(std::string_view name, std::string_view desc, std::string_view language) {
  State& s = *s_;
  const std::string lang(language);
  auto& stemmer = s.stemmers[lang];
  if (!stemmer) {
    stemmer = std::make_unique<Stemmer>(lang);
    s.languages.push_back(lang);
  }
  s.stemmer = stemmer.get();
  s.words = &s.wordTerms[lang];
  s.english = StemmerLanguage(lang) == "en";
  const auto page = static_cast<std::uint32_t>(s.pageLen.size());
  s.firstTip.push_back(static_cast<std::uint32_t>(s.tipLen.size()));
  s.names.append(name);
  s.programs.emplace_back(ProgramName(name));
  s.nameOff.push_back(static_cast<std::uint32_t>(s.names.size()));
  Lengths len;
  len.len[0] = saturate(s.collect(name, 0));
  len.len[1] = saturate(s.collect(desc, 1));
  s.pageLen.push_back(len);
  s.post(s.pagePosts, page);
}

void Builder::AddTip(std::string_view desc, std::string_view command) {
  State& s = *s_;
  if (s.stemmer == nullptr) AddPage("", "", "");
  const auto tip = static_cast<std::uint32_t>(s.tipLen.size());
  Lengths len;
  len.len[0] = saturate(s.collect(desc, 0));
  len.len[1] = saturate(s.collect(command, 1));
  s.tipLen.push_back(len);
  s.post(s.tipPosts, tip);
  Programs(command, s.ran);
  std::sort(s.ran.begin(), s.ran.end());
  s.ran.erase(std::unique(s.ran.begin(), s.ran.end()), s.ran.end());
  // A page's own runs, and those of its subcommands' pages ("git" run by
  // git-commit's tips), say nothing of how much others need it.
  const std::string_view own = s.programs.back();
  for (const std::string& program : s.ran) {
    if (own.starts_with(program) && (own.size() == program.size() || own[program.size()] == '-')) continue;
    if (auto it = s.runs.find(program); it != s.runs.end()) {
      ++it->second;
    } else {
      s.runs.emplace(program, 1);
    }
  }
}

namespace {

// What a built index keeps its arrays in.
struct Owned {
  std::string termText;
  std::vector<std::uint32_t> termOff, tipStart, pageStart, firstTip;
  std::vector<Posting> tipPost, pagePost;
  std::vector<Lengths> tipLen, pageLen;
  std::string languages;
  std::string names;
  std::vector<std::uint32_t> nameOff;
  std::vector<std::uint8_t> pageRuns;
};

}  // namespace

std::shared_ptr<const Index> Builder::Build() {
  State& s = *s_;
  auto o = std::make_shared<Owned>();
  std::vector<std::uint32_t> order(s.terms.size());
  for (std::uint32_t i = 0; i < order.size(); ++i) order[i] = i;
  std::sort(order.begin(), order.end(),
            [&](std::uint32_t a, std::uint32_t b) { return s.terms[a] < s.terms[b]; });

  s.firstTip.push_back(static_cast<std::uint32_t>(s.tipLen.size()));
  o->termOff.push_back(0);
  o->tipStart.push_back(0);
  o->pageStart.push_back(0);
  for (const std::uint32_t t : order) {
    o->termText += s.terms[t];
    o->termOff.push_back(static_cast<std::uint32_t>(o->termText.size()));
    o->tipPost.insert(o->tipPost.end(), s.tipPosts[t].begin(), s.tipPosts[t].end());
    o->pagePost.insert(o->pagePost.end(), s.pagePosts[t].begin(), s.pagePosts[t].end());
    o->tipStart.push_back(static_cast<std::uint32_t>(o->tipPost.size()));
    o->pageStart.push_back(static_cast<std::uint32_t>(o->pagePost.size()));
  }
  o->tipLen = std::move(s.tipLen);
  o->pageLen = std::move(s.pageLen);
  o->firstTip = std::move(s.firstTip);
  for (std::size_t i = 0; i < s.languages.size(); ++i) {
    if (i > 0) o->languages += '\n';
    o->languages += s.languages[i];
  }
  o->names = std::move(s.names);
  o->nameOff = std::move(s.nameOff);
  for (const std::string& program : s.programs) {
    const auto it = s.runs.find(program);
    o->pageRuns.push_back(saturate(it == s.runs.end() ? 0 : it->second));
  }
  Arrays a{o->termText, o->termOff,  o->tipStart,  o->tipPost, o->pageStart, o->pagePost, o->tipLen,
           o->pageLen,  o->firstTip, o->languages, o->names,   o->nameOff,   o->pageRuns};
  s_ = std::make_unique<State>();
  return std::make_shared<const Index>(a, std::move(o));
}

// What one search works in: per tip, the current term's weighted
// frequency, the current word's best score, the total and the words held,
// side by side so that one tip's visit reads one cache line. Between
// searches every cell is zero: a search clears the cells it touched, so
// that the next costs what its postings cost, not what the index holds.
struct Index::Scratch {
  struct Cell {
    float tf = 0;
    float word = 0;
    float total = 0;
    std::uint32_t mask = 0;
  };
  std::vector<Cell> cell;
  std::vector<std::uint32_t> touchedTerm, touchedWord, touchedAll;
  // The tips of touchedAll that hold the most words.
  std::vector<std::uint32_t> kept;
  // Per page: its tips kept (counted as they are kept), and while its tips
  // are spread, one past its next slot in grouped.
  std::vector<std::uint32_t> pageCount, pageNext;
  std::vector<std::uint32_t> grouped;
  std::vector<std::pair<std::uint32_t, std::uint32_t>> groups;

  explicit Scratch(std::size_t tips, std::size_t pages)
      : cell(tips), pageCount(pages, 0), pageNext(pages, 0) {}

  // Back to all zero, for the next search.
  void clear() {
    for (const std::uint32_t tip : touchedAll) cell[tip] = {};
    for (const std::uint32_t tip : touchedWord) cell[tip] = {};
    for (const std::uint32_t tip : touchedTerm) cell[tip] = {};
    touchedTerm.clear();
    touchedWord.clear();
    touchedAll.clear();
    kept.clear();
  }
};

namespace {

// The stemmers and equivalents of the query side, shared by every index.
struct QueryWords {
  std::mutex mu;
  std::unordered_map<std::string, std::unique_ptr<Stemmer>> stemmers;
  // English stem -> group of kEquivalents.
  std::unordered_map<std::string, std::size_t> group;
  std::vector<std::vector<std::string>> groups;

  QueryWords() {
    Stemmer en("");
    for (const auto& g : kEquivalents) {
      std::vector<std::string> stems;
      for (std::string_view w : g) {
        if (w.empty()) continue;
        stems.emplace_back(en.Stem(w));
        group.emplace(stems.back(), groups.size());
      }
      groups.push_back(std::move(stems));
    }
  }

  Stemmer& stemmer(const std::string& language) {
    auto& s = stemmers[language];
    if (!s) s = std::make_unique<Stemmer>(language);
    return *s;
  }
};

QueryWords& queryWords() {
  static QueryWords q;
  return q;
}

}  // namespace

Index::Index(const Arrays& arrays, std::shared_ptr<const void> storage)
    : a_(arrays), storage_(std::move(storage)) {
  std::string_view langs(a_.languages.data(), a_.languages.size());
  for (std::size_t pos = 0; pos <= langs.size();) {
    const std::size_t end = std::min(langs.find('\n', pos), langs.size());
    languages_.emplace_back(langs.substr(pos, end - pos));
    pos = end + 1;
  }
  double sums[4] = {0, 0, 0, 0};
  for (const Lengths& l : a_.tipLen) {
    sums[0] += l.len[0];
    sums[1] += l.len[1];
  }
  for (const Lengths& l : a_.pageLen) {
    sums[2] += l.len[0];
    sums[3] += l.len[1];
  }
  const double tips = static_cast<double>(std::max<std::size_t>(a_.tipLen.size(), 1));
  const double pages = static_cast<double>(std::max<std::size_t>(a_.pageLen.size(), 1));
  avg_[0] = static_cast<float>(std::max(sums[0] / tips, 1.0));
  avg_[1] = static_cast<float>(std::max(sums[1] / tips, 1.0));
  avg_[2] = static_cast<float>(std::max(sums[2] / pages, 1.0));
  avg_[3] = static_cast<float>(std::max(sums[3] / pages, 1.0));

  // Each term's number of tips holding it in any field, each tip once.
  df_.assign(Terms(), 0);
  std::vector<std::uint32_t> stamp(Tips(), 0);
  const std::size_t pageCount = a_.firstTip.empty() ? 0 : a_.firstTip.size() - 1;
  for (std::size_t t = 0; t < Terms(); ++t) {
    const auto mark = static_cast<std::uint32_t>(t + 1);
    std::uint32_t df = 0;
    for (std::uint32_t i = a_.tipStart[t]; i < a_.tipStart[t + 1]; ++i) {
      const std::uint32_t doc = a_.tipPost[i].doc();
      if (doc < Tips() && stamp[doc] != mark) {
        stamp[doc] = mark;
        ++df;
      }
    }
    for (std::uint32_t i = a_.pageStart[t]; i < a_.pageStart[t + 1]; ++i) {
      const std::uint32_t page = a_.pagePost[i].doc();
      if (page >= pageCount) continue;
      const std::uint32_t end = std::min<std::uint32_t>(a_.firstTip[page + 1], static_cast<std::uint32_t>(Tips()));
      for (std::uint32_t tip = a_.firstTip[page]; tip < end; ++tip) {
        if (stamp[tip] != mark) {
          stamp[tip] = mark;
          ++df;
        }
      }
    }
    df_[t] = df;
  }

  inName_.assign(Terms(), false);
  for (std::size_t t = 0; t < Terms(); ++t) {
    for (std::uint32_t i = a_.pageStart[t]; i < a_.pageStart[t + 1]; ++i) {
      if (a_.pagePost[i].tf(0) == 0) continue;
      inName_[t] = true;
      std::string r(Term(t));
      std::reverse(r.begin(), r.end());
      reversedNames_.emplace_back(std::move(r), static_cast<std::uint32_t>(t));
      break;
    }
  }
  std::sort(reversedNames_.begin(), reversedNames_.end());

  // The pages whose whole name is one word, by that word.
  for (std::size_t page = 0; page < pageCount && page + 1 < a_.nameOff.size(); ++page) {
    const std::uint32_t from = a_.nameOff[page];
    const std::uint32_t to = a_.nameOff[page + 1];
    if (from >= to || to > a_.names.size()) continue;
    std::string name = ProgramName({a_.names.data() + from, to - from});
    if (name.find('-') != std::string::npos) continue;
    wholeNames_.emplace_back(std::move(name), static_cast<std::uint32_t>(page));
  }
  std::sort(wholeNames_.begin(), wholeNames_.end());

  // A page the commands of other pages run is a tool they build on, the
  // kind a task most likely means: it starts ahead by a little.
  pagePrior_.assign(pageCount, 0);
  tipPage_.assign(Tips(), 0);
  for (std::size_t page = 0; page < pageCount; ++page) {
    if (page < a_.pageRuns.size()) {
      pagePrior_[page] = kRunWeight * std::log1p(static_cast<float>(a_.pageRuns[page]));
    }
    const std::uint32_t end =
        std::min<std::uint32_t>(a_.firstTip[page + 1], static_cast<std::uint32_t>(Tips()));
    for (std::uint32_t tip = a_.firstTip[page]; tip < end; ++tip) {
      tipPage_[tip] = static_cast<std::uint32_t>(page);
    }
  }
}

void Index::nameParts(std::string_view w, std::vector<std::uint32_t>& out) const {
  // Compound names: "useradd" holds "user" and "add", "hexdump" "dump".
  if (w.size() < 3) return;
  for (std::size_t t = lowerBound(w); t < Terms() && Term(t).starts_with(w); ++t) {
    if (inName_[t] && Term(t).size() > w.size() && Find(Term(t).substr(w.size())) >= 0)
      out.push_back(static_cast<std::uint32_t>(t));
  }
  std::string r(w);
  std::reverse(r.begin(), r.end());
  auto it = std::lower_bound(reversedNames_.begin(), reversedNames_.end(),
                             std::pair<std::string, std::uint32_t>(r, 0));
  for (; it != reversedNames_.end() && it->first.starts_with(r); ++it) {
    if (it->first.size() > r.size() &&
        Find(Term(it->second).substr(0, it->first.size() - r.size())) >= 0)
      out.push_back(it->second);
  }
}

void Index::wordTerms(std::string_view w, std::vector<std::uint32_t>& out) const {
  const auto add = [&](std::string_view t) {
    if (const std::int64_t id = Find(t); id >= 0) out.push_back(static_cast<std::uint32_t>(id));
  };
  // The pages' terms are stems: the word as typed is one only where no
  // language's stem is ("files" is the stem of "filesize", not of "files").
  const std::size_t before = out.size();
  QueryWords& q = queryWords();
  {
    const std::lock_guard lock(q.mu);
    for (const std::string& lang : languages_) add(q.stemmer(lang).Stem(w));
  }
  if (out.size() == before) add(w);
}

bool Index::known(std::string_view w) const {
  std::vector<std::uint32_t> terms;
  wordTerms(w, terms);
  return !terms.empty();
}

bool Index::splitWord(std::string& w, std::string& tail) const {
  // Compounds are short: a longer word is not tried, which bounds the cost
  // of a typed word the pages do not hold.
  constexpr std::size_t kPart = 2;
  constexpr std::size_t kLongest = 24;
  if (w.size() < 2 * kPart || w.size() > kLongest || known(w)) return false;
  // The longest first part that leaves a word too.
  for (std::size_t at = w.size() - kPart; at >= kPart; --at) {
    const std::string_view head(w.data(), at);
    const std::string_view rest(w.data() + at, w.size() - at);
    if (IsStopWord(head) || IsStopWord(rest) || !known(head) || !known(rest)) continue;
    tail.assign(rest);
    w.resize(at);
    return true;
  }
  return false;
}

std::string_view Index::PageName(std::size_t tip) const {
  if (a_.firstTip.size() < 2) return {};
  // The last page whose first tip is at or before tip.
  const auto it = std::upper_bound(a_.firstTip.begin(), a_.firstTip.end() - 1, tip);
  if (it == a_.firstTip.begin()) return {};
  const auto page = static_cast<std::size_t>(it - a_.firstTip.begin() - 1);
  if (page + 1 >= a_.nameOff.size()) return {};
  const std::uint32_t from = a_.nameOff[page];
  const std::uint32_t to = a_.nameOff[page + 1];
  if (from > to || to > a_.names.size()) return {};
  return {a_.names.data() + from, to - from};
}

std::int64_t Index::Find(std::string_view text) const {
  const std::size_t at = lowerBound(text);
  return at < Terms() && Term(at) == text ? static_cast<std::int64_t>(at) : -1;
}

std::size_t Index::lowerBound(std::string_view text) const {
  std::size_t lo = 0;
  std::size_t hi = Terms();
  while (lo < hi) {
    const std::size_t mid = lo + (hi - lo) / 2;
    if (Term(mid) < text) {
      lo = mid + 1;
    } else {
      hi = mid;
    }
  }
  return lo;
}

void Index::addTerm(std::uint32_t term, Scratch& s, float scale, float cap, bool nameOnly) const {
  const float n = static_cast<float>(Tips());
  const float df = static_cast<float>(df_[term]);
  const float idf = scale * std::min(idfOf(df, n), cap);
  for (std::uint32_t i = a_.tipStart[term]; !nameOnly && i < a_.tipStart[term + 1]; ++i) {
    const Posting p = a_.tipPost[i];
    const std::uint32_t doc = p.doc();
    if (doc >= Tips()) continue;
    const Lengths& l = a_.tipLen[doc];
    const float v = kWeight[0] * static_cast<float>(p.tf(0)) / norm(0, l.len[0], avg_[0]) +
                    kWeight[1] * static_cast<float>(p.tf(1)) / norm(1, l.len[1], avg_[1]);
    if (v == 0) continue;
    float& tf = s.cell[doc].tf;
    if (tf == 0) s.touchedTerm.push_back(doc);
    tf += v;
  }
  for (std::uint32_t i = a_.pageStart[term]; i < a_.pageStart[term + 1]; ++i) {
    const Posting p = a_.pagePost[i];
    const std::uint32_t page = p.doc();
    if (page + 1 >= a_.firstTip.size() || page >= a_.pageLen.size()) continue;
    const Lengths& l = a_.pageLen[page];
    const float name = kWeight[2] * static_cast<float>(p.tf(0)) / norm(2, l.len[0], avg_[2]);
    const float v = nameOnly ? kNamePart * name
                             : name + kWeight[3] * static_cast<float>(p.tf(1)) / norm(3, l.len[1], avg_[3]);
    if (v == 0) continue;
    const std::uint32_t end = std::min<std::uint32_t>(a_.firstTip[page + 1], static_cast<std::uint32_t>(Tips()));
    for (std::uint32_t tip = a_.firstTip[page]; tip < end; ++tip) {
      float& tf = s.cell[tip].tf;
      if (tf == 0) s.touchedTerm.push_back(tip);
      tf += v;
    }
  }
  for (const std::uint32_t tip : s.touchedTerm) {
    Scratch::Cell& c = s.cell[tip];
    const float score = idf * c.tf / (kK1 + c.tf);
    if (c.word == 0) s.touchedWord.push_back(tip);
    c.word = std::max(c.word, score);
    c.tf = 0;
  }
  s.touchedTerm.clear();
}

Found Index::Search(std::string_view text, bool prefix, const TieBreak& tieBreak) const {
  Found found;
  // The words, little ones left out unless there is nothing else.
  struct Word {
    std::string text;
    bool stop;
    // Terms of this word joined with the one before or after it.
    std::vector<std::uint32_t> joined;
  };
  std::vector<Word> words;
  std::string scratch;
  ForEachWord(text, scratch, [&](std::string_view w) {
    if (words.size() < 32) words.push_back({std::string(w), IsStopWord(w) || IsFiller(w), {}});
  });
  const bool typing = prefix && !text.empty() && text.back() != ' ' && !words.empty() &&
                      !words.back().stop;
  // English writes many compounds either way, "user name" and "username",
  // "log in" and "login": two typed words also meet their joined word.
  for (std::size_t i = 0; i + 1 < words.size(); ++i) {
    if (words[i].text.size() < 2 || words[i + 1].text.size() < 2) continue;
    std::vector<std::uint32_t> joined;
    wordTerms(words[i].text + words[i + 1].text, joined);
    words[i].joined.insert(words[i].joined.end(), joined.begin(), joined.end());
    words[i + 1].joined.insert(words[i + 1].joined.end(), joined.begin(), joined.end());
  }
  if (std::any_of(words.begin(), words.end(), [](const Word& w) { return !w.stop; })) {
    std::erase_if(words, [](const Word& w) { return w.stop; });
  }
  // A word the pages never use may be two of their words run together
  // ("lookup", "filesystem" for "look up", "file system").
  // The two stand for one typed word: a tip holds it only when it holds both.
  std::vector<std::uint32_t> splits;
  for (std::size_t i = 0; i < words.size() && words.size() < 32; ++i) {
    if (typing && i + 1 == words.size()) break;
    std::string tail;
    if (!splitWord(words[i].text, tail)) continue;
    words.insert(words.begin() + static_cast<std::ptrdiff_t>(i) + 1,
                 Word{std::move(tail), false, {}});
    splits.push_back(std::uint32_t{3} << i);
    ++i;
  }
  found.words = words.size();
  if (words.empty() || Tips() == 0) return found;

  std::unique_ptr<Scratch> held = takeScratch();
  Scratch& s = *held;

  QueryWords& q = queryWords();
  std::vector<std::uint32_t> terms;
  std::vector<std::uint32_t> parts;
  std::vector<std::uint32_t> grown;
  for (std::size_t wi = 0; wi < words.size(); ++wi) {
    const std::string& w = words[wi].text;
    terms.clear();
    wordTerms(w, terms);
    {
      const std::lock_guard lock(q.mu);
      const std::string en(q.stemmer("").Stem(w));
      if (auto g = q.group.find(en); g != q.group.end()) {
        for (const std::string& t : q.groups[g->second]) {
          if (const std::int64_t id = Find(t); id >= 0)
            terms.push_back(static_cast<std::uint32_t>(id));
        }
      }
    }
    std::sort(terms.begin(), terms.end());
    terms.erase(std::unique(terms.begin(), terms.end()), terms.end());
    for (const std::uint32_t t : terms) addTerm(t, s);
    // Terms that stand in for the word (the words it begins while typed, the
    // compound names it is part of) count no rarer than the word itself, or
    // than the commonest of them when the pages never use the word: a rare
    // "filesize" must not outweigh the "files" typed.
    const float tips = static_cast<float>(Tips());
    const auto commonest = [&](const std::vector<std::uint32_t>& ts) {
      float idf = std::numeric_limits<float>::infinity();
      for (const std::uint32_t t : ts) idf = std::min(idf, idfOf(static_cast<float>(df_[t]), tips));
      return idf;
    };
    const float own = commonest(terms);
    if (typing && wi + 1 == words.size()) {
      // Every term the word begins.
      grown.clear();
      for (std::size_t t = lowerBound(w); t < Terms() && Term(t).starts_with(w); ++t) {
        if (!std::binary_search(terms.begin(), terms.end(), static_cast<std::uint32_t>(t)))
          grown.push_back(static_cast<std::uint32_t>(t));
      }
      const float cap = std::min(own, commonest(grown));
      for (const std::uint32_t t : grown) addTerm(t, s, 1, cap);
    }
    // A joined word stands for two typed words: each counts half of it.
    auto& joined = words[wi].joined;
    std::sort(joined.begin(), joined.end());
    joined.erase(std::unique(joined.begin(), joined.end()), joined.end());
    for (const std::uint32_t t : joined) {
      if (!std::binary_search(terms.begin(), terms.end(), t)) addTerm(t, s, kJoinedShare);
    }
    parts.clear();
    nameParts(w, parts);
    std::sort(parts.begin(), parts.end());
    parts.erase(std::unique(parts.begin(), parts.end()), parts.end());
    const float partsCap = std::isfinite(own) ? own : commonest(parts);
    for (const std::uint32_t t : parts) {
      if (!std::binary_search(terms.begin(), terms.end(), t)) addTerm(t, s, 1, partsCap, true);
    }
    const auto named = std::equal_range(wholeNames_.begin(), wholeNames_.end(),
                                        std::pair<std::string, std::uint32_t>(w, 0),
                                        [](const auto& x, const auto& y) { return x.first < y.first; });
    for (auto it = named.first; it != named.second; ++it) {
      const std::uint32_t page = it->second;
      const std::uint32_t end =
          std::min<std::uint32_t>(a_.firstTip[page + 1], static_cast<std::uint32_t>(Tips()));
      for (std::uint32_t tip = a_.firstTip[page]; tip < end; ++tip) {
        if (s.cell[tip].word > 0) s.cell[tip].word += kWholeName;
      }
    }
    const std::uint32_t bit = std::uint32_t{1} << wi;
    for (const std::uint32_t tip : s.touchedWord) {
      Scratch::Cell& c = s.cell[tip];
      if (c.mask == 0) s.touchedAll.push_back(tip);
      c.total += c.word;
      c.mask |= bit;
      c.word = 0;
    }
    s.touchedWord.clear();
  }
  // The tips holding the most words are the result, with their page's
  // standing added and counted for their page; mask holds their tie-break
  // from here on.
  int best = 0;
  const bool prior = !pagePrior_.empty();
  for (const std::uint32_t tip : s.touchedAll) {
    Scratch::Cell& c = s.cell[tip];
    // A word split in two counts only where both its parts are.
    for (const std::uint32_t both : splits) {
      if ((c.mask & both) != both) c.mask &= ~both;
    }
    const int n = bitCount(c.mask);
    if (n > best) {
      best = n;
      if (prior) {
        for (const std::uint32_t was : s.kept) s.pageCount[tipPage_[was]] = 0;
      }
      s.kept.clear();
    }
    if (n != best || n == 0) continue;
    s.kept.push_back(tip);
    if (prior) {
      const std::uint32_t page = tipPage_[tip];
      c.total += pagePrior_[page];
      ++s.pageCount[page];
    }
    if (!tieBreak) c.mask = 0;
  }
  found.held = static_cast<std::size_t>(best);
  if (tieBreak) {
    for (const std::uint32_t tip : s.kept) s.cell[tip].mask = std::min<std::uint32_t>(tieBreak(tip), 0xffff);
  }
  spreadPages(s);
  found.hits.reserve(s.kept.size());
  // The hits, each cell left zero on the way.
  for (const std::uint32_t tip : s.kept) {
    Scratch::Cell& c = s.cell[tip];
    found.hits.push_back({fixedPoint(c.total) * 0x10000 + c.mask, tip, 0});
    c = {};
    if (prior) {
      s.pageCount[tipPage_[tip]] = 0;
      s.pageNext[tipPage_[tip]] = 0;
    }
  }
  if (s.kept.size() == s.touchedAll.size()) s.touchedAll.clear();
  s.clear();
  giveBack(std::move(held));
  return found;
}

void Index::spreadPages(Scratch& s) const {
  const std::vector<std::uint32_t>& tips = s.kept;
  if (pagePrior_.empty() || tips.size() < 2) return;
  // The found tips of each page with more than one, gathered page by page
  // (a counting sort: a search finds tens of thousands of tips).
  std::vector<std::uint32_t>& count = s.pageCount;
  // One past the page's next free slot in grouped; 0 while it has none.
  std::vector<std::uint32_t>& next = s.pageNext;
  s.groups.clear();
  s.grouped.resize(tips.size());
  std::uint32_t used = 0;
  for (const std::uint32_t tip : tips) {
    const std::uint32_t page = tipPage_[tip];
    if (count[page] < 2) continue;
    if (next[page] == 0) {
      s.groups.emplace_back(used, used + count[page]);
      next[page] = used + 1;
      used += count[page];
    }
    s.grouped[next[page]++ - 1] = tip;
  }
  const auto better = [&](std::uint32_t x, std::uint32_t y) {
    const Scratch::Cell& a = s.cell[x];
    const Scratch::Cell& b = s.cell[y];
    if (a.total != b.total) return a.total > b.total;
    return a.mask != b.mask ? a.mask > b.mask : x < y;
  };
  for (const auto& [from, to] : s.groups) {
    // The page's best tip keeps its score, the next one less, and so on.
    const auto first = s.grouped.begin() + from;
    const auto last = s.grouped.begin() + to;
    std::sort(first, last, better);
    float f = 1.0F;
    for (auto it = first; it != last; ++it, f *= kNextOfPage) s.cell[*it].total *= f;
  }
}

std::unique_ptr<Index::Scratch> Index::takeScratch() const {
  {
    const std::lock_guard lock(spareMu_);
    if (spare_) return std::move(spare_);
  }
  return std::make_unique<Scratch>(Tips(), pagePrior_.size());
}

void Index::giveBack(std::unique_ptr<Scratch> s) const {
  const std::lock_guard lock(spareMu_);
  spare_ = std::move(s);
}

Index::~Index() = default;

bool Before(const fuzzy::Hit& a, const fuzzy::Hit& b) {
  return a.score != b.score ? a.score > b.score : a.index < b.index;
}

std::vector<fuzzy::Hit> Ranked(Found found) {
  std::sort(found.hits.begin(), found.hits.end(), Before);
  return std::move(found.hits);
}

}  // namespace search
