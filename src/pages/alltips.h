// All tips at once, the way a run over every page wants them: from the
// tips index when its key matches the pages, otherwise read from the pages
// into one block of text with each tip's pieces recorded (no record of its
// own per tip), and written as the index for the next run once drawn.
//
// The tips and their order are ReadAll's, whichever way they came.
#pragma once

#include <atomic>
#include <cstddef>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "pages/page.h"
#include "pages/roots.h"
#include "pages/segment.h"
#include "search/engine.h"
#include "tipindex/index.h"

namespace pages {

class AllTips;

// The pieces of command as the index records them: the places Segment
// finds, by length. Into out, cleared first.
inline void RecordPieces(std::string_view command, std::vector<tipindex::Piece>& out) {
  out.clear();
  // Commands are far below kMaxPieceBytes (pages, kMaxPageBytes).
  ForEachPiece(command, [&](std::size_t, std::size_t length, bool placeholder) {
    out.push_back(tipindex::Piece::Of(static_cast<std::uint32_t>(length), placeholder));
  });
}

// One tip of all tips as a list item: its description (which the list
// shows and searches) and its place among all tips.
struct IndexedTip {
  std::string_view desc;
  const AllTips* all = nullptr;
  std::size_t index = 0;

  const std::string_view& String() const { return desc; }
};

class AllTips {
 public:
  AllTips() = default;
  AllTips(const AllTips&) = delete;
  AllTips& operator=(const AllTips&) = delete;

  // When the word search's index of tips read from the pages is made for
  // the tips index: beside the first frame, on a thread of its own, so
  // that Save writes it with the tips; or only once a word search needs
  // it (a run that shows no list, such as static output), and a later run
  // that makes it writes it into the tips index then.
  enum class WordIndex { Beside, Later };

  // All tips of the page roots of places: from the index in the cache
  // folder when it is whole and its key matches, else read from the pages.
  // Fails only with the platform's notice.
  static base::Result<std::shared_ptr<AllTips>> Load(const Places& places, WordIndex words = WordIndex::Beside);

  // The same with the index file given (none: no index is used or made).
  static base::Result<std::shared_ptr<AllTips>> Load(const Places& places,
                                                     const std::optional<std::string>& indexPath,
                                                     WordIndex words = WordIndex::Beside);

  std::size_t Size() const { return index_ ? index_->Size() : order_.size(); }
  // Tip i, i < Size(); its views live as long as this object.
  tipindex::Tip operator[](std::size_t i) const {
    if (FromIndex()) {
      if (const auto t = index_->Get(i)) return *t;
      FallBack();
    }
    return FromPages(i);
  }

  // Where each of commands is the command of a tip: (its place in
  // commands, the tip), in the order of commands, the tips of one command
  // in their order. From the index's lookup when it is whole, which costs by the
  // commands and not by the tips; else a look at every tip.
  std::vector<std::pair<std::size_t, std::size_t>> WithCommands(std::span<const std::string_view> commands) const;

  // Whether the tips came from the index (and none of its blocks failed).
  bool FromIndex() const { return index_ != nullptr && !fellBack_.load(std::memory_order_acquire); }

  // Writes the index for the next run when the tips were read from the
  // pages and their key could be made (a clone with a HEAD), with the word
  // search's index when it has been made (always, for WordIndex::Beside);
  // or, when the tips came from an index without a word search's index
  // and this run made one, the index again with it. At most once. A
  // folder that cannot be made or written leaves no file behind and
  // changes nothing else: the index is only ever a shortcut.
  void Save();

  // Tip i as a record of its own, as ParsePage makes it.
  TipRef Record(std::size_t i) const;

  // The word search's index of all tips (tip i is its document i), made
  // on first need; null when the pages cannot be read.
  std::shared_ptr<const search::Index> Words() const;

  // The name of tip i's page as its title line gives it ("git commit").
  std::string_view PageName(std::size_t tip) const;

  // What the word search takes from a page besides its tips.
  struct PageText {
    std::string name;      // the title line's text
    std::string desc;      // the description lines' text, each ending in "\n"
    std::string language;  // the folder's language, "" for English
    std::size_t tips = 0;  // how many of all tips, from here on, are its
  };

 private:
  // A block of the index that is not whole: the tips are read from the
  // pages from now on (and Save writes the index again). Once.
  void FallBack() const;
  // The index written again with words_ (see Save).
  void SaveWords();
  // Reads every page into the blocks and the order, and with pageWords
  // their texts for the word search.
  base::Status ReadPages(bool pageWords) const;
  // Tip i as read from the pages; a tip with nothing in it past the tips
  // the pages hold now (they changed under the index).
  tipindex::Tip FromPages(std::size_t i) const;

  // Read from the index.
  std::shared_ptr<const tipindex::Index> index_;
  mutable std::atomic<bool> fellBack_{false};
  mutable std::mutex fallingBack_;
  // Read from the pages (at the start, or when the index failed): each
  // reading share's block, and where each tip stands, in order.
  mutable std::vector<tipindex::Builder> blocks_;
  mutable std::vector<tipindex::View> shares_;
  mutable std::vector<tipindex::TipAt> order_;
  std::optional<std::string> key_;
  std::optional<std::string> path_;
  // Where the pages are, for reading them again; the pages' texts in the
  // order of their tips (when read from the pages).
  Places places_;
  mutable std::vector<PageText> pages_;
  mutable std::mutex wordsMu_;
  mutable std::shared_ptr<const search::Index> words_;
  WordIndex wordsWhen_ = WordIndex::Beside;
  // Whether words_ were made from the pages while the tips came from the
  // index (which had none, or a spoiled one).
  mutable bool wordsFromPages_ = false;
  // Builds words_ for Save in the background; joined first when this
  // object goes.
  std::jthread building_;
};

// The name, description and language of a page's lines, for the word
// search.
void PageWords(std::span<const std::string_view> lines, std::string_view language,
               AllTips::PageText& out);

// The key of the index for the roots of places: see tipindex/key.h. None
// when the clone has no readable HEAD or the platform is not recognised.
std::optional<std::string> AllTipsKey(const Places& places);

}  // namespace pages
