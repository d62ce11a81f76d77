/*
 * Turns the word index into one block of bytes and back without copying the arrays. Serialize
 * writes a header of counts and then the arrays; Open takes them off in the same order, so a
 * change to one side must be made in the other. Open first fits the arrays into the bytes, then
 * checks the values inside them, and only then builds an Index whose spans point into those bytes.
 */
#include "search/store.h"

#include <cstdint>
#include <cstring>

namespace search {

namespace {

constexpr std::uint32_t kMagic = 0x32727776;  // "vwr2" in little-endian order

struct Counts {
  std::uint32_t magic, terms, termText, tipPost, pagePost, tips, pages, languages, names;
};
// The structs are written as raw memory, so their sizes are part of the format.
static_assert(sizeof(Counts) == 36);
static_assert(sizeof(Posting) == 4 && alignof(Posting) == 4);
static_assert(sizeof(Lengths) == 2 && alignof(Lengths) == 1);

template <class T>
void put(std::string& out, std::span<const T> a) {
  out.append(reinterpret_cast<const char*>(a.data()), a.size_bytes());
  // Rounds the total up to a multiple of 4: a 36-byte header and 5 bytes of text make 41, padded
  // to 44.
  out.resize((out.size() + 3) & ~std::size_t{3}, '\0');
}

// Takes arrays off the front of the bytes, each checked to fit.
class Reader {
 public:
  explicit Reader(std::span<const char> bytes) : bytes_(bytes) {}

  template <class T>
  bool take(std::uint64_t count, std::span<const T>& out) {
    const std::uint64_t size = count * sizeof(T);
    // The count is compared before the size is relied on, so a huge count cannot pass through a
    // wrapped product. Subtracting at_ is sound because at_ never passes the end.
    if (count > bytes_.size() || size > bytes_.size() - at_) return false;
    const char* p = bytes_.data() + at_;
    if (reinterpret_cast<std::uintptr_t>(p) % alignof(T) != 0) return false;
    out = {reinterpret_cast<const T*>(p), static_cast<std::size_t>(count)};
    at_ += static_cast<std::size_t>((size + 3) & ~std::uint64_t{3});
    // The last array may lack its padding; clamping keeps at_ within the bytes and lets done()
    // hold.
    if (at_ > bytes_.size()) at_ = bytes_.size();
    return true;
  }
  bool done() const { return at_ == bytes_.size(); }

 private:
  std::span<const char> bytes_;
  std::size_t at_ = 0;
};

// Whether offsets start at 0, never go down and end at end.
bool ascending(std::span<const std::uint32_t> offsets, std::uint64_t end) {
  // One offset more than there are items, so even zero items need a single 0.
  if (offsets.empty() || offsets.front() != 0 || offsets.back() != end) return false;
  for (std::size_t i = 1; i < offsets.size(); ++i) {
    if (offsets[i] < offsets[i - 1]) return false;
  }
  return true;
}

}  // namespace

std::string Serialize(const Index& index) {
  const Arrays& a = index.Data();
  Counts c{kMagic,
           static_cast<std::uint32_t>(index.Terms()),
           static_cast<std::uint32_t>(a.termText.size()),
           static_cast<std::uint32_t>(a.tipPost.size()),
           static_cast<std::uint32_t>(a.pagePost.size()),
           static_cast<std::uint32_t>(a.tipLen.size()),
           static_cast<std::uint32_t>(a.pageLen.size()),
           static_cast<std::uint32_t>(a.languages.size()),
           static_cast<std::uint32_t>(a.names.size())};
  std::string out(reinterpret_cast<const char*>(&c), sizeof c);
  put(out, a.termText);
  put(out, a.termOff);
  put(out, a.tipStart);
  put(out, a.tipPost);
  put(out, a.pageStart);
  put(out, a.pagePost);
  put(out, a.tipLen);
  put(out, a.pageLen);
  put(out, a.firstTip);
  put(out, a.languages);
  put(out, a.names);
  put(out, a.nameOff);
  put(out, a.pageRuns);
  return out;
}

std::shared_ptr<const Index> Open(std::span<const char> bytes, std::size_t tips,
                                  std::shared_ptr<const void> storage) {
  Reader r(bytes);
  std::span<const Counts> counts;
  if (!r.take(1, counts)) return nullptr;
  const Counts c = counts[0];
  if (c.magic != kMagic || c.tips != tips) return nullptr;
  // Widened to 64 bits so that terms + 1 cannot wrap to 0.
  const std::uint64_t terms = c.terms;
  Arrays a;
  if (!r.take(c.termText, a.termText) || !r.take(terms + 1, a.termOff) ||
      !r.take(terms + 1, a.tipStart) || !r.take(c.tipPost, a.tipPost) ||
      !r.take(terms + 1, a.pageStart) || !r.take(c.pagePost, a.pagePost) ||
      !r.take(c.tips, a.tipLen) || !r.take(c.pages, a.pageLen) ||
      !r.take(std::uint64_t{c.pages} + 1, a.firstTip) || !r.take(c.languages, a.languages) ||
      !r.take(c.names, a.names) || !r.take(std::uint64_t{c.pages} + 1, a.nameOff) ||
      !r.take(c.pages, a.pageRuns) || !r.done()) {
    return nullptr;
  }
  // Must come before the loop over terms, which builds views from these offsets.
  if (!ascending(a.termOff, c.termText) || !ascending(a.tipStart, c.tipPost) ||
      !ascending(a.pageStart, c.pagePost) || !ascending(a.nameOff, c.names) ||
      !ascending(a.firstTip, c.tips)) {
    return nullptr;
  }
  // Terms sorted and distinct: the search looks them up by halving.
  for (std::size_t t = 1; t < terms; ++t) {
    const std::string_view prev(a.termText.data() + a.termOff[t - 1], a.termOff[t] - a.termOff[t - 1]);
    const std::string_view cur(a.termText.data() + a.termOff[t], a.termOff[t + 1] - a.termOff[t]);
    if (!(prev < cur)) return nullptr;
  }
  // Posting numbers index the tip and page arrays, so one equal to the count is already out of
  // range.
  for (const Posting& p : a.tipPost) {
    if (p.doc() >= c.tips) return nullptr;
  }
  for (const Posting& p : a.pagePost) {
    if (p.doc() >= c.pages) return nullptr;
  }
  return std::make_shared<const Index>(a, std::move(storage));
}

}  // namespace search
