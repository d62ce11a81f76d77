#include "history/recall.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <set>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "base/utf8.h"

namespace history {

namespace {

constexpr std::int64_t kDay = 24 * 60 * 60;

// A cheap hash of a command: its length and its first and last eight
// bytes, which tell apart nearly all commands of real pages.
struct CommandHash {
  std::size_t operator()(std::string_view s) const {
    std::uint64_t head = 0;
    std::uint64_t tail = 0;
    std::memcpy(&head, s.data(), std::min<std::size_t>(8, s.size()));
    if (s.size() > 8) std::memcpy(&tail, s.data() + s.size() - 8, 8);
    std::uint64_t h = (head * 0x9e3779b97f4a7c15ULL) ^ (tail + s.size()) * 0xc2b2ae3d27d4eb4fULL;
    return static_cast<std::size_t>(h ^ (h >> 29));
  }
};

// A set of fields as written, open addressing on CommandHash: the fields
// of thousands of records are looked up once each.
class FieldSet {
 public:
  bool Contains(std::string_view field) const {
    if (slots_.empty()) return false;
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t at = CommandHash()(field) & mask; slots_[at].data() != nullptr; at = (at + 1) & mask) {
      if (slots_[at] == field) return true;
    }
    return false;
  }
  // Adds field (not null); false when it was there.
  bool Insert(std::string_view field) {
    if (Contains(field)) return false;
    if (slots_.size() < 2 * (size_ + 1)) {
      std::vector<std::string_view> old = std::move(slots_);
      slots_.assign(std::max<std::size_t>(64, old.size() * 2), {});
      for (std::string_view f : old) {
        if (f.data() != nullptr) place(f);
      }
    }
    place(field);
    ++size_;
    return true;
  }

 private:
  void place(std::string_view field) {
    const std::size_t mask = slots_.size() - 1;
    std::size_t at = CommandHash()(field) & mask;
    while (slots_[at].data() != nullptr) at = (at + 1) & mask;
    slots_[at] = field;
  }

  std::vector<std::string_view> slots_;  // a null view is free
  std::size_t size_ = 0;
};

// The first place of needle (at least three bytes) in [from, to), or null.
// Places are looked at sixteen at a time by their first and last two
// bytes, which tell apart nearly all of them; the rest are compared whole.
const char* findIn(const char* from, const char* to, std::string_view needle) {
  const std::size_t m = needle.size();
  const char* at = from;
#if defined(__SSE2__)
  const __m128i first = _mm_set1_epi8(needle[0]);
  const __m128i second = _mm_set1_epi8(needle[m - 2]);
  const __m128i last = _mm_set1_epi8(needle[m - 1]);
  for (; to - at >= static_cast<std::ptrdiff_t>(m + 15); at += 16) {
    const auto load = [](const char* p) {
      return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    };
    const __m128i hit =
        _mm_and_si128(_mm_and_si128(_mm_cmpeq_epi8(load(at), first), _mm_cmpeq_epi8(load(at + m - 2), second)),
                      _mm_cmpeq_epi8(load(at + m - 1), last));
    for (auto mask = static_cast<unsigned>(_mm_movemask_epi8(hit)); mask != 0; mask &= mask - 1) {
      const char* p = at + __builtin_ctz(mask);
      if (std::memcmp(p + 1, needle.data() + 1, m - 3) == 0) return p;
    }
  }
#endif
  if (to - at < static_cast<std::ptrdiff_t>(m)) return nullptr;
  return static_cast<const char*>(::memmem(at, static_cast<std::size_t>(to - at), needle.data(), m));
}

// Values given on this page, then the others', each once, at most limit.
std::vector<Value> merged(std::vector<Value>& own, std::vector<Value>& other, std::size_t limit) {
  std::set<std::pair<bool, std::string>> seen;
  std::vector<Value> out;
  for (std::vector<Value>* list : {&own, &other}) {
    for (Value& value : *list) {
      if (out.size() >= limit) return out;
      if (seen.emplace(value.typed, value.value).second) out.push_back(std::move(value));
    }
  }
  return out;
}

}  // namespace

int UseWeight(std::int64_t age) {
  if (age < 4 * kDay) return 100;
  if (age < 14 * kDay) return 70;
  if (age < 31 * kDay) return 50;
  if (age < 90 * kDay) return 30;
  return 10;
}

History History::Load(const std::string& path) { return FromBytes(ReadTrusted(path)); }

std::uint32_t History::commandIndex(std::string_view written, bool sound) {
  if (slots_.size() < 2 * (commands_.size() + 1)) {
    // Grown to twice the room, every command placed again.
    std::vector<std::uint32_t> grown(std::max<std::size_t>(1024, slots_.size() * 2), 0);
    const std::size_t mask = grown.size() - 1;
    for (std::uint32_t i = 0; i < commands_.size(); ++i) {
      std::size_t at = CommandHash()(commands_[i].written) & mask;
      while (grown[at] != 0) at = (at + 1) & mask;
      grown[at] = i + 1;
    }
    slots_ = std::move(grown);
  }
  const std::size_t mask = slots_.size() - 1;
  std::size_t at = CommandHash()(written) & mask;
  while (slots_[at] != 0) {
    if (commands_[slots_[at] - 1].written == written) return slots_[at] - 1;
    at = (at + 1) & mask;
  }
  Command c{written, {}};
  if (sound || (base::IsValidUtf8(written) && KnownEscapes(written))) {
    if (written.find('\\') == std::string_view::npos) {
      c.text = written;
    } else {
      std::string& text = texts_.emplace_back();
      (void)Unescape(written, text);
      c.text = text;
    }
  }
  commands_.push_back(c);
  slots_[at] = static_cast<std::uint32_t>(commands_.size());
  return static_cast<std::uint32_t>(commands_.size() - 1);
}

History History::Unread(FileBytes bytes) {
  History h;
  h.bytes_ = std::move(bytes);
  h.unread_ = true;
  return h;
}

History History::FromBytes(FileBytes bytes) {
  History h;
  h.bytes_ = std::move(bytes);
  const char* p = h.bytes_.data.get();
  const char* const stop = p + h.bytes_.size;
  h.records_.reserve(h.bytes_.size / 64);
  while (p < stop) {
    const auto* nl = static_cast<const char*>(std::memchr(p, '\n', static_cast<std::size_t>(stop - p)));
    // A last line without its line feed was cut short: skipped.
    if (nl == nullptr) break;
    const char* line = p;
    p = nl + 1;
    if (nl - line < 8 || line[0] != 'v' || (line[1] != '2' && line[1] != '1') || line[2] != '\t') {
      continue;
    }
    // The time: 1 to 18 digits and a tab.
    const char* q = line + 3;
    std::int64_t time = 0;
    while (q < nl && *q >= '0' && *q <= '9' && q - line < 3 + 18) time = time * 10 + (*q++ - '0');
    if (q == line + 3 || q >= nl || *q != '\t') continue;
    // The page, then the command: not empty, within their bounds.
    const char* page = q + 1;
    const char* pageEnd = page;
    while (pageEnd < nl && *pageEnd != '\t') ++pageEnd;
    if (pageEnd == page || pageEnd >= nl || static_cast<std::size_t>(pageEnd - page) > kMaxPageBytes) continue;
    const char* command = pageEnd + 1;
    const auto* commandEnd = static_cast<const char*>(
        std::memchr(command, '\t', static_cast<std::size_t>(nl - command)));
    if (commandEnd == nullptr || commandEnd == command ||
        static_cast<std::size_t>(commandEnd - command) > kMaxCommandBytes) {
      continue;
    }
    const std::uint32_t index =
        h.commandIndex({command, static_cast<std::size_t>(commandEnd - command)});
    h.records_.push_back({time, index, {page, static_cast<std::size_t>(pageEnd - page)},
                          {line, static_cast<std::size_t>(nl - line)}});
  }
  return h;
}

std::vector<Ran> History::Frecent(std::int64_t now) const {
  std::vector<Ran> by(commands_.size());
  for (const Entry& e : records_) {
    Ran& r = by[e.command];
    r.score += UseWeight(now - e.time);
    r.last = std::max(r.last, e.time);
  }
  for (const SumRow& e : summed_) {
    Ran& r = by[e.command];
    r.score += e.score;
    r.last = std::max(r.last, e.last);
  }
  std::vector<Ran> out;
  out.reserve(by.size());
  for (std::size_t i = 0; i < by.size(); ++i) {
    if (commands_[i].text.empty() || by[i].score == 0) continue;
    by[i].command = commands_[i].text;
    out.push_back(by[i]);
  }
  std::sort(out.begin(), out.end(), [](const Ran& a, const Ran& b) {
    if (a.score != b.score) return a.score > b.score;
    if (a.last != b.last) return a.last > b.last;
    return a.command < b.command;
  });
  return out;
}

bool History::onPage(std::string_view written, std::string_view page) {
  if (written.find('\\') == std::string_view::npos) return written == page;
  std::string text;
  return Unescape(written, text) && text == page;
}

std::vector<History::Row> History::Rows(std::int64_t now) const {
  std::map<std::pair<std::string_view, std::uint32_t>, Row> by;
  for (const Entry& e : records_) {
    if (commands_[e.command].text.empty() || !whole(e)) continue;
    Row& r = by[{e.page, e.command}];
    r.page = e.page;
    r.command = commands_[e.command].written;
    r.score += UseWeight(now - e.time);
    r.last = std::max(r.last, e.time);
  }
  std::vector<Row> out;
  out.reserve(by.size());
  for (const auto& [key, row] : by) out.push_back(row);
  std::stable_sort(out.begin(), out.end(), [](const Row& a, const Row& b) {
    if (a.score != b.score) return a.score > b.score;
    return a.last > b.last;
  });
  return out;
}

bool History::RanOnPage(std::string_view page, std::string_view command) const {
  return std::any_of(records_.begin(), records_.end(),
                     [&](const Entry& e) {
                       return commands_[e.command].text == command && onPage(e.page, page) &&
                              whole(e);
                     }) ||
         std::any_of(summed_.begin(), summed_.end(), [&](const SumRow& e) {
           return commands_[e.command].text == command && onPage(e.page, page);
         });
}

std::vector<std::string> History::CommandsOnPage(std::string_view page) const {
  std::vector<bool> taken(commands_.size());
  std::vector<std::string> out;
  for (const Entry& e : records_) {
    if (taken[e.command] || commands_[e.command].text.empty() || !onPage(e.page, page) ||
        !whole(e)) {
      continue;
    }
    taken[e.command] = true;
    out.emplace_back(commands_[e.command].text);
  }
  for (const SumRow& e : summed_) {
    if (taken[e.command] || commands_[e.command].text.empty() || !onPage(e.page, page)) continue;
    taken[e.command] = true;
    out.emplace_back(commands_[e.command].text);
  }
  return out;
}

std::vector<Value> History::Values(std::string_view page, std::string_view name,
                                   std::size_t limit) const {
  if (name.empty()) return {};
  // A name or a page is written one way only (Escape) unless it holds a
  // carriage return or a NUL byte, which a field may also hold as they
  // are: then each field is read to compare it.
  const auto oneWay = [](std::string_view text) {
    return text.find_first_of(std::string_view("\r\0", 2)) == std::string_view::npos;
  };
  if (unread_) {
    if (oneWay(page) && oneWay(name)) return unreadValues(page, name, limit);
    // Read whole, from a copy of the bytes.
    FileBytes copy{std::make_unique_for_overwrite<char[]>(bytes_.size), bytes_.size};
    if (bytes_.size != 0) std::memcpy(copy.data.get(), bytes_.data.get(), bytes_.size);
    return FromBytes(std::move(copy)).Values(page, name, limit);
  }
  std::string written;
  Escape(name, written);
  const std::string needle = '\t' + written + '\t';
  std::string writtenPage;
  Escape(page, writtenPage);
  const bool pageOneWay = oneWay(page);
  const bool nameOneWay = oneWay(name);
  std::string n;
  const auto named = [&](std::string_view rawName) {
    if (nameOneWay) return rawName == written;
    n.clear();
    return Unescape(rawName, n) && n == name;
  };
  // Value fields taken already, as written, by list (this page or others)
  // and by form (with kinds or not): a record whose fields for the name
  // were all taken adds nothing and is not checked again.
  FieldSet taken[2][2];
  std::vector<Value> own;
  std::vector<Value> other;
  for (auto it = records_.rbegin(); it != records_.rend(); ++it) {
    const std::string_view line = it->line;
    // The page is compared once a field of the name is found.
    bool same = false;
    FieldSet* seen = nullptr;
    const auto seenHere = [&]() -> FieldSet& {
      if (seen == nullptr) {
        same = pageOneWay ? it->page == writtenPage : onPage(it->page, page);
        seen = &taken[same][line[1] == '2'];
      }
      return *seen;
    };
    // Past the page and the command (both known), then the language, then
    // name and value fields, up to one not taken yet.
    const char* q = it->page.data() + it->page.size() + 1 + commands_[it->command].written.size() + 1;
    const char* const end = line.data() + line.size();
    const auto field = [&] {
      const char* from = q;
      const void* tab = std::memchr(q, '\t', static_cast<std::size_t>(end - q));
      q = tab == nullptr ? end : static_cast<const char*>(tab);
      const std::string_view f(from, static_cast<std::size_t>(q - from));
      ++q;
      return f;
    };
    // The name's field is looked for at each name's start: most fields
    // are told apart by their first bytes, without a search for their end.
    const auto isName = [&] {
      if (nameOneWay && static_cast<std::size_t>(end - q) > written.size() &&
          std::memcmp(q, written.data(), written.size()) == 0 && q[written.size()] == '\t') {
        q += written.size() + 1;
        return true;
      }
      return named(field());
    };
    bool fresh = false;
    if (q < end && *q == '\t') {
      ++q;  // no language: English
    } else if (q < end) {
      (void)field();
    }
    while (!fresh && q < end) {
      const bool ofName = isName();
      if (q > end) break;
      const std::string_view rawValue = field();
      if (!ofName) continue;
      fresh = !seenHere().Contains(rawValue);
      // Another field of the name further on starts at a tab (the one
      // before q) and ends at one: when that is nowhere, the line is done.
      const auto rest = static_cast<std::size_t>(end - q + 1);
      if (!fresh && nameOneWay &&
          (rest < needle.size() || ::memmem(q - 1, rest, needle.data(), needle.size()) == nullptr)) {
        break;
      }
    }
    if (!fresh) continue;
    const std::optional<Fields> f = whole(*it);
    if (!f) continue;
    ForEachValue(f->values, [&](std::string_view rawName, std::string_view rawValue) {
      if (!named(rawName) || !seenHere().Insert(rawValue)) return;
      Value v = ReadValue(rawValue, f->kinds);
      if (v.value.empty()) return;
      v.name = name;
      (same ? own : other).push_back(std::move(v));
    });
  }
  return merged(own, other, limit);
}

std::vector<Value> History::unreadValues(std::string_view page, std::string_view name,
                                         std::size_t limit) const {
  std::string written;
  Escape(name, written);
  const std::string needle = '\t' + written + '\t';
  std::string writtenPage;
  Escape(page, writtenPage);
  // Whole lines only: a last one without its line feed was cut short.
  const char* const base = bytes_.data.get();
  const char* stop = base;
  if (bytes_.size != 0) {
    const void* last = ::memrchr(base, '\n', bytes_.size);
    if (last != nullptr) stop = static_cast<const char*>(last) + 1;
  }
  // Every place the name's field may be, oldest first: the start of its
  // line and the value field after it. A field cannot hold a tab or a line
  // feed, so a line without the needle holds no field of the name; a hit
  // that is not a name field (a value that reads like the name) only makes
  // its line checked whole, which adds nothing that is not a value of it.
  struct Hit {
    const char* line;
    const char* end;  // its line feed
    std::string_view value;
  };
  std::vector<Hit> hits;
  hits.reserve(bytes_.size / 128);
  const char* lineStart = nullptr;
  const char* lineEnd = base;
  for (const char* at = base; at < stop;) {
    const char* const h = findIn(at, stop, needle);
    if (h == nullptr) break;
    if (h >= lineEnd) {
      const void* nl = ::memrchr(base, '\n', static_cast<std::size_t>(h - base));
      lineStart = nl == nullptr ? base : static_cast<const char*>(nl) + 1;
      lineEnd = static_cast<const char*>(std::memchr(h, '\n', static_cast<std::size_t>(stop - h)));
    }
    const char* v = h + needle.size();
    const char* e = v;
    while (e < lineEnd && *e != '\t') ++e;
    hits.push_back({lineStart, lineEnd, {v, static_cast<std::size_t>(e - v)}});
    // The name's tab closing this field may open the next one.
    at = h + needle.size() - 1;
  }
  FieldSet taken[2][2];
  std::vector<Value> own;
  std::vector<Value> other;
  for (std::size_t i = hits.size(); i > 0;) {
    const char* const line = hits[i - 1].line;
    // The list and the form a line's values go to: past "vN\t" and the
    // time, the page compared as written.
    const char* const end = hits[i - 1].end;
    const auto size = static_cast<std::size_t>(end - line);
    bool same = false;
    if (size > 3) {
      const void* t = std::memchr(line + 3, '\t', size - 3);
      const char* p = t == nullptr ? end : static_cast<const char*>(t) + 1;
      same = static_cast<std::size_t>(end - p) > writtenPage.size() &&
             std::memcmp(p, writtenPage.data(), writtenPage.size()) == 0 &&
             p[writtenPage.size()] == '\t';
    }
    FieldSet& seen = taken[same][size > 1 && line[1] == '2'];
    bool fresh = false;
    for (; i > 0 && hits[i - 1].line == line; --i) {
      fresh = fresh || !seen.Contains(hits[i - 1].value);
    }
    if (!fresh) continue;
    const std::optional<Fields> f = Check({line, size});
    if (!f) continue;
    ForEachValue(f->values, [&](std::string_view rawName, std::string_view rawValue) {
      if (rawName != written || !seen.Insert(rawValue)) return;
      Value v = ReadValue(rawValue, f->kinds);
      if (v.value.empty()) return;
      v.name = name;
      (same ? own : other).push_back(std::move(v));
    });
  }
  return merged(own, other, limit);
}

}  // namespace history
