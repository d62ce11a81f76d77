#include "fuzzy/fuzzy.h"

#include <utf8proc.h>

#include <algorithm>
#include <limits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "base/utf8.h"
#include "fuzzy/casefold.h"

namespace fuzzy {

namespace {

// Folds never reach these: they mark "no pattern character" past the end.
constexpr char32_t kNoChar = 0xFFFFFFFF;

constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();

std::int64_t satAdd(std::int64_t a, std::int64_t b) {
  std::int64_t r;
  if (__builtin_add_overflow(a, b, &r)) return b > 0 ? kMax : kMin;
  return r;
}

// Decodes the character at text[j]: ASCII inline, the rest by base::DecodeRune.
inline char32_t decodeAt(std::string_view text, std::size_t j, std::size_t& len) {
  const auto b = static_cast<unsigned char>(text[j]);
  if (b < 0x80) {
    len = 1;
    return b;
  }
  const base::Rune r = base::DecodeRune(text, j);
  len = r.len;
  return r.cp;
}

// ASCII folding by table: A-Z onto a-z, everything else onto itself.
constexpr struct AsciiFold {
  char32_t fold[128];
  constexpr AsciiFold() : fold() {
    for (char32_t c = 0; c < 128; ++c) fold[c] = c >= U'A' && c <= U'Z' ? c + (U'a' - U'A') : c;
  }
  constexpr char32_t operator[](char32_t c) const { return fold[c]; }
} kAsciiFold;

inline char32_t fold(char32_t c) { return c < 0x80 ? kAsciiFold[c] : SimpleFold(c); }

bool isLower(char32_t c) {
  if (c < 0x80) return c >= 'a' && c <= 'z';
  return utf8proc_category(static_cast<utf8proc_int32_t>(c)) == UTF8PROC_CATEGORY_LL;
}

bool isUpper(char32_t c) {
  if (c < 0x80) return c >= 'A' && c <= 'Z';
  return utf8proc_category(static_cast<utf8proc_int32_t>(c)) == UTF8PROC_CATEGORY_LU;
}

bool isSeparator(char32_t c) {
  return c == '/' || c == '-' || c == '_' || c == ' ' || c == '.' || c == '\\';
}

// Finding the next byte worth a look. Most bytes of a text are ASCII
// characters that are neither of the (at most two) pattern characters the
// walk waits for; a stop scanner skips them 16 at a time. A byte stops the
// scan when it is not ASCII (it may fold onto an ASCII letter, as the Kelvin
// sign does) or when its value with bit 5 set equals a wanted character's:
// that catches both cases of a letter and lets a few other bytes through,
// which the caller then tests exactly. So the scanner may stop too often,
// never too rarely.
class Stops {
 public:
  // Stops for the folded characters a and b (kNoChar for none).
  Stops(char32_t a, char32_t b) { Want(a, b); }

  void Want(char32_t a, char32_t b) {
    a_ = key(a);
    b_ = key(b);
#if defined(__SSE2__)
    va_ = _mm_set1_epi8(static_cast<char>(a_));
    vb_ = _mm_set1_epi8(static_cast<char>(b_));
#endif
  }

  // The first offset at or after j that may hold a wanted character, or n.
  std::size_t Next(const unsigned char* p, std::size_t j, std::size_t n) const {
#if defined(__SSE2__)
    while (n - j >= 16) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + j));
      if (const unsigned mask = maskOf(v)) return j + static_cast<std::size_t>(__builtin_ctz(mask));
      j += 16;
    }
    if (j < n) {
      alignas(16) unsigned char tail[16] = {};
      std::copy(p + j, p + n, tail);
      const unsigned mask =
          maskOf(_mm_load_si128(reinterpret_cast<const __m128i*>(tail))) & ((1u << (n - j)) - 1);
      return mask ? j + static_cast<std::size_t>(__builtin_ctz(mask)) : n;
    }
    return n;
#else
    for (; j < n; ++j) {
      const unsigned char c = p[j];
      if (c >= 0x80 || (c | 0x20) == a_ || (c | 0x20) == b_) return j;
    }
    return n;
#endif
  }

 private:
  // What a byte with bit 5 set is compared with: 0, which no such byte
  // equals, for a character that is not ASCII (those stop anyway).
  static unsigned char key(char32_t c) { return c < 0x80 ? static_cast<unsigned char>(c | 0x20) : 0; }

#if defined(__SSE2__)
  unsigned maskOf(__m128i v) const {
    const __m128i l = _mm_or_si128(v, _mm_set1_epi8(0x20));
    const __m128i hit = _mm_or_si128(_mm_cmpeq_epi8(l, va_), _mm_cmpeq_epi8(l, vb_));
    return static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(hit, v)));
  }
  __m128i va_, vb_;
#endif
  unsigned char a_ = 0, b_ = 0;
};

// Whether text holds the pattern's characters in order: the cheap test that
// decides a match, before any scoring.
bool holds(const char32_t* pf, std::size_t m, std::string_view text) {
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const std::size_t n = text.size();
  std::size_t k = 0;
  Stops stops(pf[0], kNoChar);
  std::size_t len;
  for (std::size_t j = stops.Next(p, 0, n); j < n; j = stops.Next(p, j + len, n)) {
    if (fold(decodeAt(text, j, len)) == pf[k]) {
      if (++k == m) return true;
      stops.Want(pf[k], kNoChar);
    }
  }
  return false;
}

}  // namespace

Pattern::Pattern(std::string_view text) {
  std::size_t len;
  for (std::size_t j = 0; j < text.size(); j += len) folds_.push_back(fold(decodeAt(text, j, len)));
  folds_.push_back(kNoChar);
  folds_.push_back(kNoChar);
}

bool Pattern::StartsWith(const Pattern& prefix) const {
  return prefix.Len() <= Len() &&
         std::equal(prefix.folds_.begin(), prefix.folds_.end() - 2, folds_.begin());
}

std::optional<std::int64_t> ScoreText(const Pattern& pattern, std::string_view text,
                                      std::vector<std::size_t>& offsets) {
  const std::size_t m = pattern.Len();
  const char32_t* pf = pattern.Folds().data();  // pf[m] and pf[m + 1] are kNoChar
  if (m == 0 || !holds(pf, m, text)) return std::nullopt;

  const std::size_t first = offsets.size();
  std::size_t k = 0;            // the pattern character being placed
  char32_t pk = pf[0];          // its fold
  char32_t pk1 = pf[1];         // the next one's, kNoChar for none
  std::int64_t best = -1;       // the score of its best candidate
  std::int64_t cand = -1;       // that candidate's offset
  std::int64_t bonus = 0;       // the run bonus, never reset
  std::int64_t total = 0;
  std::int64_t lastPlaced = -1;
  // The last non-ASCII character walked and where it ends: the character
  // before offset j is that one when it ends at j, else the ASCII byte j - 1.
  char32_t wide = 0;
  std::size_t wideStart = 0;
  std::size_t wideEnd = 0;

  Stops stops(pk, pk1);
  auto place = [&]() __attribute__((always_inline)) {
    if (offsets.size() == first) best = satAdd(best, cand >= 3 ? -15 : -5 * cand);
    total = satAdd(total, best);
    offsets.push_back(static_cast<std::size_t>(cand));
    lastPlaced = cand;
    best = -1;
    ++k;
    pk = pf[k];
    pk1 = pf[k + 1];
    stops.Want(pk, pk1);
  };

  const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
  const std::size_t n = text.size();
  std::size_t j = 0;
  while ((j = stops.Next(bytes, j, n)) < n) {
    char32_t c = bytes[j];
    std::size_t len = 1;
    char32_t f;
    if (c < 0x80) {
      f = kAsciiFold[c];
      // The scanner's stops are approximate: a byte that is neither the
      // open pattern character nor the next one needs nothing.
      if (f != pk && f != pk1) {
        ++j;
        continue;
      }
    } else {
      c = decodeAt(text, j, len);
      f = SimpleFold(c);
      if (f != pk && f != pk1) {
        wide = c;
        wideStart = j;
        wideEnd = j + len;
        j += len;
        continue;
      }
    }
    // The look-ahead of the previous character: c could start the next
    // pattern character, so the open one is placed at its best candidate.
    if (f == pk1 && cand >= 0) place();
    if (f == pk) {
      const auto off = static_cast<std::int64_t>(j);
      std::int64_t score = 0;
      if (j == 0) {
        score = 10;
      } else {
        const bool wideBefore = wideEnd == j;
        const char32_t prev = wideBefore ? wide : bytes[j - 1];
        const auto prevOff = static_cast<std::int64_t>(wideBefore ? wideStart : j - 1);
        if (isLower(prev) && isUpper(c)) score += 20;
        if (isSeparator(prev)) score += 20;
        if (offsets.size() > first && lastPlaced == prevOff) {
          const std::int64_t b = satAdd(satAdd(bonus, bonus), 5);
          bonus = satAdd(bonus, b);
          score = satAdd(score, b);
        }
      }
      if (score > best) {
        best = score;
        cand = off;
      }
    }
    if (c >= 0x80) {
      wide = c;
      wideStart = j;
      wideEnd = j + len;
    }
    j += len;
  }
  // The end of the text: the open pattern character is placed.
  if (cand >= 0 && k < m) place();
  if (k < m) {
    offsets.resize(first);
    return std::nullopt;
  }
  const auto placed = static_cast<std::int64_t>(m);
  return satAdd(total, placed - static_cast<std::int64_t>(n));
}

namespace {

void scoreOne(const Pattern& pattern, const Source& data, std::uint32_t i, Hits& out) {
  if (auto score = ScoreText(pattern, data.String(i), out.offsets)) {
    out.hits.push_back({*score, i, static_cast<std::uint32_t>(out.hits.size())});
  }
}

}  // namespace

Hits ScoreAll(const Pattern& pattern, const Source& data) {
  Hits out;
  out.stride = pattern.Len();
  const std::size_t n = data.Len();
  for (std::size_t i = 0; i < n; ++i) scoreOne(pattern, data, static_cast<std::uint32_t>(i), out);
  return out;
}

Hits Rescore(const Pattern& pattern, const Source& data, const Hits& within) {
  Hits out;
  out.stride = pattern.Len();
  for (const Hit& h : within.hits) scoreOne(pattern, data, h.index, out);
  return out;
}

std::vector<Match> Find(std::string_view pattern, const Source& data) {
  Hits found = ScoreAll(Pattern(pattern), data);
  std::sort(found.hits.begin(), found.hits.end(), Before);
  std::vector<Match> out;
  out.reserve(found.hits.size());
  for (const Hit& h : found.hits) {
    const auto offs = found.Offsets(h);
    out.push_back({h.index, std::vector<std::size_t>(offs.begin(), offs.end()), h.score});
  }
  return out;
}

std::vector<int> CharIndexes(std::string_view text, std::span<const std::size_t> offsets) {
  std::vector<int> out;
  out.reserve(offsets.size());
  std::size_t j = 0;
  int chars = 0;
  std::size_t len;
  for (const std::size_t off : offsets) {
    for (; j < off && j < text.size(); j += len, ++chars) decodeAt(text, j, len);
    out.push_back(chars);
  }
  return out;
}

}  // namespace fuzzy
