#include "prompt/list.h"

#include <fmt/format.h>

#include <algorithm>

namespace prompt {

base::Result<List> NewList(std::vector<Item> items, std::int64_t size) {
  if (size < 1) return base::Fail(fmt::format("list size {} must be greater than 0", size));
  return List(std::move(items), {}, size);
}

base::Result<List> NewLazyList(LazyItems items, std::int64_t size) {
  if (size < 1) return base::Fail(fmt::format("list size {} must be greater than 0", size));
  if (!items.make || !items.text) items.count = 0;
  return List({}, std::move(items), size);
}

List::List(std::vector<Item> items, LazyItems lazy, std::int64_t size)
    : items_(std::move(items)), lazy_(std::move(lazy)), size_(size) {
  count_ = lazy_.make ? lazy_.count : items_.size();
}

const Item& List::itemAt(std::size_t i) {
  if (!lazy_.make) return items_[i];
  auto [it, fresh] = made_.try_emplace(i);
  if (fresh) {
    it->second = lazy_.make(i);
    firstIndex_.emplace(it->second.Identity(), i);
  }
  return it->second;
}

void List::indexIdentities() {
  if (indexed_) return;
  indexed_ = true;
  slotOfIndex_.assign(count_, -1);
  if (lazy_.make) return;
  firstIndex_.reserve(items_.size());
  firstOf_.reserve(items_.size());
  for (std::size_t i = 0; i < items_.size(); ++i) {
    firstOf_.push_back(firstIndex_.emplace(items_[i].Identity(), i).first->second);
  }
}

std::int64_t List::scopeLen() const {
  return static_cast<std::int64_t>(searched_ ? order_.size() : count_);
}

const Item& List::scopeAt(std::int64_t i) {
  if (!searched_) return itemAt(unsearchedAt(static_cast<std::size_t>(i)));
  const auto need = static_cast<std::size_t>(i) + 1;
  if (need > ordered_) {
    // Order a growing prefix: the window's worth at first, twice as much at
    // each further step, so scrolling through all matches stays linear
    // after the first full pass.
    const auto before = wordHits_ && wordSearch_.before != nullptr ? wordSearch_.before : fuzzy::Before;
    const auto rest = order_.begin() + static_cast<std::ptrdiff_t>(ordered_);
    std::size_t target = std::max({need, 2 * ordered_, std::size_t{64}});
    if (target >= order_.size() || 4 * (target - ordered_) > order_.size() - ordered_) {
      std::sort(rest, order_.end(), before);
      ordered_ = order_.size();
    } else {
      const auto mid = order_.begin() + static_cast<std::ptrdiff_t>(target);
      std::nth_element(rest, mid, order_.end(), before);
      std::sort(rest, mid, before);
      ordered_ = target;
    }
  }
  return itemAt(order_[static_cast<std::size_t>(i)].index);
}

void List::Search(std::string_view text) {
  // The word search sees the blank behind a finished word.
  const std::string_view raw = text;
  const auto first = text.find_first_not_of(' ');
  text = first == std::string_view::npos ? std::string_view{}
                                         : text.substr(first, text.find_last_not_of(' ') - first + 1);
  cursor_ = 0;
  start_ = 0;
  find_ = std::string(text);
  if (text.empty()) {
    clearMatches();
    return;
  }

  indexIdentities();
  if (words_) {
    // The fuzzy matches are dropped: the next fuzzy search starts afresh.
    for (const fuzzy::Hit& h : hits_.hits) slotOfIndex_[firstOf(h.index)] = -1;
    hits_ = {};
    pattern_ = fuzzy::Pattern("");
    order_ = wordSearch_.find(raw);
    std::erase_if(order_, [&](const fuzzy::Hit& h) { return h.index >= count_; });
    ordered_ = 0;
    searched_ = true;
    wordHits_ = true;
    return;
  }
  wordHits_ = false;
  fuzzy::Pattern pattern(text);
  const ItemTexts source(*this);
  // A pattern that extends the last one can only match texts that matched
  // it; the scores are computed afresh either way.
  fuzzy::Hits hits = pattern_.Len() > 0 && pattern.StartsWith(pattern_)
                         ? fuzzy::Rescore(pattern, source, hits_)
                         : fuzzy::ScoreAll(pattern, source);
  // Equal items share one entry of the matches: the first item's.
  for (const fuzzy::Hit& h : hits_.hits) slotOfIndex_[firstOf(h.index)] = -1;
  for (const fuzzy::Hit& h : hits.hits) {
    auto& slot = slotOfIndex_[firstOf(h.index)];
    if (slot < 0) slot = h.slot;
  }
  hits_ = std::move(hits);
  pattern_ = std::move(pattern);
  order_ = hits_.hits;
  ordered_ = 0;
  searched_ = true;
}

void List::clearMatches() {
  searched_ = false;
  wordHits_ = false;
  order_.clear();
  ordered_ = 0;
}

void List::ListFirst(FirstItems next) {
  first_.clear();
  firstTaken_.clear();
  firstSorted_.clear();
  firstNext_ = std::move(next);
}

void List::takeFirst(std::size_t need) {
  while (firstNext_ && first_.size() < need) {
    // At least as many as are there already: a long walk down the list
    // asks a few times, not once an item.
    const std::size_t want = std::max(need - first_.size(), first_.size());
    const std::vector<std::size_t> got = firstNext_(want);
    const std::size_t before = first_.size();
    if (firstTaken_.empty()) firstTaken_.assign(count_, false);
    for (const std::size_t i : got) {
      if (i < count_ && !firstTaken_[i]) {
        firstTaken_[i] = true;
        first_.push_back(i);
      }
    }
    // An ask that adds nothing ends it too, whatever it gave.
    if (got.size() < want || first_.size() == before) {
      firstNext_ = nullptr;
      firstSorted_ = first_;
      std::sort(firstSorted_.begin(), firstSorted_.end());
    }
  }
}

std::size_t List::unsearchedAt(std::size_t i) {
  takeFirst(i + 1);
  if (i < first_.size()) return first_[i];
  // The j-th item not listed first: each one listed first at or before it
  // moves it one further. firstSorted_[k] - k grows with k, so the number
  // of them that do is found by halving.
  const std::size_t j = i - first_.size();
  std::size_t lo = 0;
  std::size_t hi = firstSorted_.size();
  while (lo < hi) {
    const std::size_t mid = lo + (hi - lo) / 2;
    if (firstSorted_[mid] - mid <= j) {
      lo = mid + 1;
    } else {
      hi = mid;
    }
  }
  return j + lo;
}

void List::CancelSearch() {
  cursor_ = 0;
  start_ = 0;
  clearMatches();
}

void List::Next() {
  if (cursor_ < scopeLen() - 1) ++cursor_;
  if (cursor_ - start_ >= size_) start_ = cursor_ - size_ + 1;
}

void List::Prev() {
  if (cursor_ > 0) --cursor_;
  if (start_ > cursor_) start_ = cursor_;
}

// With size 5, start 7 and cursor 9, both become 2; at start 0 the cursor goes to the first item.
void List::PageUp() {
  start_ = std::max<std::int64_t>(start_ - size_, 0);
  if (cursor_ > start_) cursor_ = start_;
}

void List::PageDown() {
  const std::int64_t len = scopeLen();
  if (len < size_) {
    start_ = 0;
  } else {
    // min(start + size, len - size), without overflowing for a huge size.
    const std::int64_t last = len - size_;
    start_ = last - start_ < size_ ? last : start_ + size_;
  }
  // With 12 items, size 5 and both at 7, the window cannot move further, so the cursor jumps to
  // 11.
  if (start_ == cursor_) {
    cursor_ = len > 0 ? len - 1 : 0;
  } else if (cursor_ < start_) {
    cursor_ = start_;
  }
}

void List::SetCursor(std::int64_t i) {
  // The lower bound is applied last, so an empty scope, whose upper bound is -1, gives 0.
  cursor_ = std::max<std::int64_t>(std::min(i, scopeLen() - 1), 0);
  if (cursor_ < start_) {
    start_ = cursor_;
  } else if (cursor_ - start_ >= size_) {
    start_ = cursor_ - size_ + 1;
  }
}

void List::SetSize(std::int64_t size) {
  size = std::max<std::int64_t>(size, 1);
  if (size == size_) return;
  const bool grows = size > size_;
  size_ = size;
  if (cursor_ - start_ >= size_) start_ = cursor_ - size_ + 1;
  // A larger window at the end of the scope shows the items above it.
  if (grows && size_ > scopeLen() - start_) start_ = std::max<std::int64_t>(scopeLen() - size_, 0);
}

void List::SetStart(std::int64_t i) { start_ = std::min(std::max<std::int64_t>(i, 0), cursor_); }

std::int64_t List::Index() {
  if (scopeLen() == 0) return 0;
  indexIdentities();
  const auto it = firstIndex_.find(scopeAt(cursor_).Identity());
  return it == firstIndex_.end() ? -1 : static_cast<std::int64_t>(it->second);
}

Window List::Items() {
  Window w;
  const std::int64_t end = start_ + std::min(size_, scopeLen() - start_);
  // The window's items listed first are asked for at once.
  if (!searched_ && end > 0) takeFirst(static_cast<std::size_t>(end));
  for (std::int64_t i = start_; i < end; ++i) {
    if (i == cursor_) w.cursor = static_cast<int>(w.items.size());
    w.items.push_back(scopeAt(i));
  }
  return w;
}

std::vector<int> List::Matches(const Item& item) const {
  if (!searched_ || wordHits_) return {};
  const auto it = firstIndex_.find(item.Identity());
  if (it == firstIndex_.end()) return {};
  const std::int64_t slot = slotOfIndex_[it->second];
  if (slot < 0) return {};
  const std::span<const std::size_t> offsets(
      hits_.offsets.data() + static_cast<std::size_t>(slot) * hits_.stride, hits_.stride);
  return fuzzy::CharIndexes(item.String(), offsets);
}

}  // namespace prompt
