#include "pages/alltips.h"

#include <signal.h>

#include <algorithm>
#include <unordered_map>
#include <vector>

#include "base/signals.h"
#include "pages/pages.h"
#include "pages/roots.h"
#include "search/store.h"
#include "tipindex/key.h"

namespace pages {

namespace {

// The running program's file by its state: a vesk built anew (another
// parser, another segmenter) never takes an index an older one made.
std::string ProgramState() { return tipindex::FileState("/proc/self/exe"); }

// What one page of all tips is thought to hold at most, on average: room
// reserved for it (untouched room costs no memory), so that the blocks
// seldom grow by copying.
constexpr std::size_t kTipsPerPage = 8;
constexpr std::size_t kPiecesPerPage = 48;
constexpr std::size_t kTextPerPage = 1536;

// The pages as they are read, each reading share into a block of its own.
class Shares : public PageSink {
 public:
  void Start(std::size_t names, std::size_t shares) override {
    where_.resize(names);
    words_.resize(names);
    blocks_.reserve(shares);
    const std::size_t each = names / std::max<std::size_t>(shares, 1) + 1;
    for (std::size_t s = 0; s < shares; ++s) {
      blocks_.emplace_back("");
      blocks_.back().Reserve(each * kTipsPerPage, each * kPiecesPerPage, each * kTextPerPage);
    }
    scratch_.resize(shares);
  }

  void Page(std::size_t name, std::size_t share, std::string_view text) override {
    Page(name, share, text, "");
  }

  void Page(std::size_t name, std::size_t share, std::string_view text,
            std::string_view language) override {
    tipindex::Builder& b = blocks_[share];
    Scratch& s = scratch_[share];
    SplitLines(text, s.lines);
    if (pageWords_) PageWords(s.lines, language, words_[name]);
    const std::size_t first = b.Size();
    ForEachTip(s.lines, [&](std::string_view desc, std::string_view line) {
      RecordPieces(CommandOfLine(line), s.pieces);
      b.Add(desc, line, s.pieces);
    });
    where_[name] = {share, first, b.Size() - first};
  }

  // Whether each page's text for the word search is kept too.
  bool pageWords_ = true;

  struct Where {
    std::size_t share = 0, first = 0, count = 0;
  };
  std::vector<Where> where_;
  std::vector<AllTips::PageText> words_;
  std::vector<tipindex::Builder> blocks_;

 private:
  struct Scratch {
    std::vector<std::string_view> lines;
    std::vector<tipindex::Piece> pieces;
  };
  std::vector<Scratch> scratch_;
};

}  // namespace

void PageWords(std::span<const std::string_view> lines, std::string_view language,
               AllTips::PageText& out) {
  out.language.assign(language);
  out.name.clear();
  out.desc.clear();
  if (lines.empty()) return;
  const std::string_view title = lines[0];
  out.name.assign(title.substr(std::min<std::size_t>(title.size(), 2)));
  const std::size_t end = std::min(DescEnd(lines), lines.size());
  for (std::size_t i = 1; i < end; ++i) {
    const std::string_view line = lines[i].substr(std::min<std::size_t>(lines[i].size(), 2));
    // Links and cross references say nothing of what the page does.
    if (line.starts_with("More information:") || line.starts_with("See also:")) continue;
    out.desc.append(line).push_back('\n');
  }
}

std::optional<std::string> AllTipsKey(const Places& places) {
  if (!places.platform) return std::nullopt;
  tipindex::KeySource source;
  source.gitDir = places.repoDir + "/.git";
  source.stamp = places.repoDir + "/" + std::string(kArchiveStateFile);
  for (const Root& root : places.roots) {
    if (!root.dir.empty()) source.folders.push_back({root.dir, root.own});
  }
  source.words = {"platform " + *places.platform, "program " + ProgramState()};
  return tipindex::MakeKey(source);
}

base::Result<std::shared_ptr<AllTips>> AllTips::Load(const Places& places, WordIndex words) {
  return Load(places, tipindex::IndexPath(), words);
}

base::Result<std::shared_ptr<AllTips>> AllTips::Load(const Places& places,
                                                     const std::optional<std::string>& indexPath,
                                                     WordIndex words) {
  if (!places.platform) return base::Fail(places.platform.error());
  auto all = std::make_shared<AllTips>();
  all->places_ = places;
  all->wordsWhen_ = words;
  if (indexPath) {
    all->key_ = AllTipsKey(places);
    all->path_ = indexPath;
  }
  if (all->key_) {
    all->index_ = tipindex::Index::Load(*all->path_, *all->key_);
    if (all->index_) return all;
  }
  if (auto st = all->ReadPages(words == WordIndex::Beside); !st) return base::Fail(st.error());
  // The index written after the first frame holds the word search's index
  // too: it is built meanwhile, beside the drawing and the user's keys.
  if (all->key_ && words == WordIndex::Beside) {
    all->building_ = std::jthread([tips = all.get()] { (void)tips->Words(); });
  }
  return all;
}

base::Status AllTips::ReadPages(bool pageWords) const {
  Shares shares;
  shares.pageWords_ = pageWords;
  if (auto st = ReadEveryPage(places_, shares); !st) return st;
  blocks_ = std::move(shares.blocks_);
  shares_.clear();
  for (const tipindex::Builder& b : blocks_) shares_.push_back(b.Tips());
  std::size_t total = 0;
  for (const Shares::Where& w : shares.where_) total += w.count;
  order_.clear();
  order_.reserve(total);
  pages_.clear();
  pages_.reserve(shares.where_.size());
  for (std::size_t n = 0; n < shares.where_.size(); ++n) {
    const Shares::Where& w = shares.where_[n];
    if (w.count == 0) continue;
    pages_.push_back(std::move(shares.words_[n]));
    pages_.back().tips = w.count;
    for (std::size_t i = w.first; i < w.first + w.count; ++i) {
      order_.push_back({static_cast<std::uint32_t>(w.share), static_cast<std::uint32_t>(i)});
    }
  }
  return {};
}

void AllTips::FallBack() const {
  const std::lock_guard lock(fallingBack_);
  if (fellBack_.load(std::memory_order_relaxed)) return;
  // Pages that cannot be read now leave no tips: each is then drawn empty.
  (void)ReadPages(false);
  fellBack_.store(true, std::memory_order_release);
}

tipindex::Tip AllTips::FromPages(std::size_t i) const {
  if (i < order_.size()) return shares_[order_[i].block][order_[i].tip];
  return tipindex::Tip{{}, "``", {}};
}

std::vector<std::pair<std::size_t, std::size_t>> AllTips::WithCommands(
    std::span<const std::string_view> commands) const {
  std::vector<std::pair<std::size_t, std::size_t>> found;
  if (commands.empty()) return found;
  if (FromIndex()) {
    if (auto fromLookup = index_->WithCommands(commands)) return std::move(*fromLookup);
  }
  std::unordered_map<std::string_view, std::size_t> place;
  place.reserve(commands.size());
  // Most tips hold none of the commands: a command's length and its bytes
  // at both ends and in the middle rule nearly all of them out before
  // anything is hashed.
  constexpr std::size_t kMarks = 1 << 16;
  const auto mark = [](std::string_view c) {
    if (c.empty()) return std::size_t{0};
    const auto b = [&](std::size_t at) { return static_cast<std::size_t>(static_cast<unsigned char>(c[at])); };
    return (c.size() * 2654435761u ^ b(0) * 40503u ^ b(c.size() - 1) * 9973u ^ b(c.size() / 2) * 131u) &
           (kMarks - 1);
  };
  std::vector<bool> marked(kMarks);
  for (std::size_t c = 0; c < commands.size(); ++c) {
    place.emplace(commands[c], c);
    marked[mark(commands[c])] = true;
  }
  for (std::size_t i = 0; i < Size(); ++i) {
    const std::string_view command = (*this)[i].command();
    if (!marked[mark(command)]) continue;
    if (const auto it = place.find(command); it != place.end()) found.emplace_back(it->second, i);
  }
  std::sort(found.begin(), found.end());
  return found;
}

std::shared_ptr<const search::Index> AllTips::Words() const {
  const std::lock_guard lock(wordsMu_);
  if (words_) return words_;
  std::vector<PageText> read;
  const std::vector<PageText>* pages = &pages_;
  if (FromIndex()) {
    // Kept in the index with the tips, checked when first needed.
    if (const auto extra = index_->Extra(); !extra.empty()) {
      words_ = search::Open(extra, Size(), index_);
      if (words_) return words_;
    }
  }
  if (index_ || wordsWhen_ != WordIndex::Beside) {
    // No page texts at hand (the index holds none, and a read of the pages
    // kept them only for a word index made beside): they come from the
    // pages.
    Shares shares;
    if (!ReadEveryPage(places_, shares)) return nullptr;
    for (std::size_t n = 0; n < shares.where_.size(); ++n) {
      if (shares.where_[n].count == 0) continue;
      read.push_back(std::move(shares.words_[n]));
      read.back().tips = shares.where_[n].count;
    }
    pages = &read;
    wordsFromPages_ = index_ != nullptr;
  }
  search::Builder b;
  std::size_t tip = 0;
  for (const PageText& p : *pages) {
    b.AddPage(p.name, p.desc, p.language);
    for (std::size_t i = 0; i < p.tips && tip < Size(); ++i, ++tip) {
      const tipindex::Tip t = (*this)[tip];
      b.AddTip(t.desc, t.command());
    }
  }
  // Tips the pages no longer account for (the pages changed under the
  // index) are searched without page words.
  for (; tip < Size(); ++tip) {
    const tipindex::Tip t = (*this)[tip];
    b.AddTip(t.desc, t.command());
  }
  words_ = b.Build();
  return words_;
}

std::string_view AllTips::PageName(std::size_t tip) const {
  if (const auto words = Words()) return words->PageName(tip);
  return {};
}

namespace {

// Whether an index may be written at path: its folder made, and one an
// index would be taken from.
bool MayWrite(const std::string& path) {
  const std::string folder = path.substr(0, path.rfind('/') + 1);
  return !folder.empty() && tipindex::MakeFolders(folder) && tipindex::TrustedFolder(path);
}

}  // namespace

void AllTips::Save() {
  if (!key_ || !path_) return;
  if (FromIndex()) {
    SaveWords();
  } else if (!index_ || order_.size() == index_->Size()) {
    // Pages read again after a block of the index failed are written
    // anew only when they still hold the tips the index counted (the word
    // search's index is of those).
    if (MayWrite(*path_)) {
      std::vector<const tipindex::Builder*> blocks;
      for (const tipindex::Builder& b : blocks_) blocks.push_back(&b);
      // The word search's index goes with the tips: a run that finds the
      // index reads no page for it either.
      std::shared_ptr<const search::Index> words;
      if (wordsWhen_ == WordIndex::Beside) {
        words = Words();
      } else {
        const std::lock_guard lock(wordsMu_);
        words = words_;
      }
      const std::string extra = words ? search::Serialize(*words) : std::string();
      // A file size limit makes the write fail, not the run.
      const base::IgnoredSignals ignored({SIGXFSZ});
      (void)tipindex::WriteFile(*path_, tipindex::Join(*key_, blocks, order_, extra));
    }
  }
  // Once is enough: a second call finds nothing to do.
  key_.reset();
}

void AllTips::SaveWords() {
  std::shared_ptr<const search::Index> words;
  {
    const std::lock_guard lock(wordsMu_);
    if (!wordsFromPages_) return;
    words = words_;
  }
  if (!words || !MayWrite(*path_)) return;
  const base::IgnoredSignals ignored({SIGXFSZ});
  (void)tipindex::WriteFile(*path_, index_->WithExtra(*key_, search::Serialize(*words)));
}

TipRef AllTips::Record(std::size_t i) const {
  const tipindex::Tip t = (*this)[i];
  return MakeTip(t.desc, t.line);
}

}  // namespace pages
