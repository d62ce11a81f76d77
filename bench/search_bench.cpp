// The word search over every tip of a page tree: the real pages when
// VESK_PAGES names a tree with common/ linux/ osx/, the synthetic tree
// (bench/pagetree.h, 6,600 pages, about 30,000 tips) otherwise.
//
//   [VESK_PAGES=<tree>] taskset -c 0,1 build/bench/search_bench
//     --benchmark_repetitions=5 --benchmark_enable_random_interleaving=true
//     --benchmark_report_aggregates_only=true   (one command line)
//
// The tree is copied into a throwaway clone and read as a run over all
// tips reads it (no tips index).
//   BM_BuildWords       building the word index of all tips.
//   BM_WordKey/k        one key of "extract zip" typed in word search (the
//                       k-th prefix), against
//   BM_FuzzyKey/k       the same prefix through the fuzzy matcher.
//   BM_KeyToFrame/w     every key of "extract zip" through the list's
//                       controller, drawn into a counting writer, as the
//                       chooser's list of all tips draws it: fuzzy (w=0)
//                       and word search (w=1). Goal: words within 1.2x.
//   BM_WarmFirstFrame/n the first frame of all tips of a warm run in
//                       process (tips index loaded, list made, first screen
//                       drawn) over the synthetic tree of n x 6,600 pages:
//                       n = 1 and n = 10. Goal: 10 within 1.3x of 1.
//   BM_WordKeyScaled/n  one word-search key ("files") over the same trees.
//                       Goal: 10 within 10x of 1.
//
// With --quality, it first reports the queries of
// bench/fixtures/search_queries.tsv (the set the ranking is tuned on) and
// of bench/fixtures/search_queries_heldout.tsv (a set it is only measured
// on): for each query, where the first tip of a fitting page ranks, and
// per set how many had one in the first five and first. Then it reports
// bench/fixtures/search_queries_third.tsv by its totals alone: a set whose
// single results nobody reads stays fit to judge a change by.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "app/chooser.h"
#include "app/tiplines.h"
#include "color/color.h"
#include "config/clone.h"
#include "config/configurer.h"
#include "countingwriter.h"
#include "fuzzy/fuzzy.h"
#include "pages/alltips.h"
#include "pagetree.h"
#include "prompt/controller.h"
#include "prompt/screens.h"
#include "search/engine.h"
#include "term/framewriter.h"

namespace fs = std::filesystem;

namespace {

// A throwaway home whose clone holds the tree; HOME points at it from the
// first call on (RepoDir is fixed then).
const fs::path& home() {
  static const fs::path h = [] {
    char tmpl[] = "/tmp/vesk-search-bench-XXXXXX";
    fs::path p = mkdtemp(tmpl);
    setenv("HOME", p.c_str(), 1);
    setenv("LANG", "C.UTF-8", 1);
    setenv("VESK_OS", "linux", 1);
    for (const char* name : {"LANGUAGE", "VESK_LANGUAGE", "XDG_CONFIG_HOME"}) unsetenv(name);
    return p;
  }();
  return h;
}

// What the clone holds now: -1 nothing, 0 the tree of loadTree, n the
// synthetic tree n times.
int inClone = -1;

// Writes the tree into the clone of home: the real pages or `copies`
// times the synthetic tree.
void writeTree(int copies) {
  inClone = copies;
  const fs::path repo = config::RepoDir();
  fs::remove_all(repo);
  const char* tree = std::getenv("VESK_PAGES");
  if (tree != nullptr && *tree != '\0' && copies == 0) {
    fs::create_directories(repo);
    fs::copy(tree, repo / "pages", fs::copy_options::recursive);
  } else {
    benchtree::WriteTree(repo, benchtree::GeneratePages(6600 * std::max(copies, 1)));
  }
  const fs::path git = repo / ".git";
  fs::create_directories(git / "refs/heads");
  std::ofstream(git / "HEAD") << "ref: refs/heads/main\n";
  std::ofstream(git / "refs/heads/main") << std::string(40, 'a') << "\n";
  std::ofstream(git / "index") << "DIRC";
}

std::shared_ptr<pages::AllTips> loadTree() {
  static std::shared_ptr<pages::AllTips> all = [] {
    (void)home();
    writeTree(0);
    auto loaded = pages::AllTips::Load(config::PagePlaces(), std::nullopt);
    if (!loaded) {
      std::cerr << loaded.error().Message() << "\n";
      std::exit(2);
    }
    return *loaded;
  }();
  return all;
}

// The page name of a title: "git commit" is the page git-commit.
std::string fileName(std::string_view title) {
  std::string s(title);
  for (char& c : s) {
    if (c == ' ') c = '-';
  }
  return s;
}

void reportQuality(const std::string& set, bool eachQuery) {
  const auto all = loadTree();
  const auto words = all->Words();
  std::cout << set << ":\n";
  std::ifstream in(std::string(VESK_SOURCE_DIR) + "/bench/fixtures/" + set);
  std::string line;
  int queries = 0, five = 0, first = 0;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    const auto tab = line.find('\t');
    const std::string query = line.substr(0, tab);
    std::istringstream fit(line.substr(tab + 1));
    std::vector<std::string> fitting;
    for (std::string name; fit >> name;) fitting.push_back(name);
    const auto ranked = search::Ranked(words->Search(query, false));
    std::size_t rank = 0;
    for (; rank < ranked.size(); ++rank) {
      const std::string name = fileName(words->PageName(ranked[rank].index));
      if (std::find(fitting.begin(), fitting.end(), name) != fitting.end()) break;
    }
    ++queries;
    const bool hit = rank < ranked.size();
    five += hit && rank < 5 ? 1 : 0;
    first += hit && rank == 0 ? 1 : 0;
    if (!eachQuery) continue;
    std::cout << (hit && rank < 5 ? "  " : "! ") << query << ": "
              << (rank < ranked.size() ? std::to_string(rank + 1) : std::string("-")) << "  [";
    for (std::size_t i = 0; i < std::min<std::size_t>(5, ranked.size()); ++i) {
      std::cout << (i ? " " : "") << fileName(words->PageName(ranked[i].index));
    }
    std::cout << "]\n";
  }
  std::cout << "fitting page in the first five: " << five << " of " << queries
            << "; first: " << first << " of " << queries << "\n";
}

void BM_BuildWords(benchmark::State& state) {
  const auto all = loadTree();
  for (auto _ : state) {
    search::Builder b;
    for (std::size_t i = 0; i < all->Size(); ++i) {
      if (i % 8 == 0) b.AddPage("page name", "A description of the page.", "");
      b.AddTip((*all)[i].desc, (*all)[i].command());
    }
    benchmark::DoNotOptimize(b.Build());
  }
  state.counters["tips"] = static_cast<double>(all->Size());
}
BENCHMARK(BM_BuildWords)->Unit(benchmark::kMillisecond);

constexpr std::string_view kTyped = "extract zip";

void BM_WordKey(benchmark::State& state) {
  const auto words = loadTree()->Words();
  const auto text = kTyped.substr(0, static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) {
    auto found = words->Search(text, true);
    // What the list then does with them: the window's worth ordered.
    const auto mid = found.hits.begin() + std::min<std::ptrdiff_t>(64, std::ssize(found.hits));
    std::partial_sort(found.hits.begin(), mid, found.hits.end(), search::Before);
    benchmark::DoNotOptimize(found);
  }
}
BENCHMARK(BM_WordKey)->Arg(1)->Arg(3)->Arg(7)->Arg(9)->Arg(11)->Unit(benchmark::kMicrosecond);

class Descs : public fuzzy::Source {
 public:
  explicit Descs(const pages::AllTips& all) : all_(all) {}
  std::size_t Len() const override { return all_.Size(); }
  std::string_view String(std::size_t i) const override { return all_[i].desc; }

 private:
  const pages::AllTips& all_;
};

void BM_FuzzyKey(benchmark::State& state) {
  const auto all = loadTree();
  const Descs source(*all);
  const fuzzy::Pattern pattern(kTyped.substr(0, static_cast<std::size_t>(state.range(0))));
  for (auto _ : state) {
    auto hits = fuzzy::ScoreAll(pattern, source);
    const auto mid = hits.hits.begin() + std::min<std::ptrdiff_t>(64, std::ssize(hits.hits));
    std::partial_sort(hits.hits.begin(), mid, hits.hits.end(), fuzzy::Before);
    benchmark::DoNotOptimize(hits);
  }
}
BENCHMARK(BM_FuzzyKey)->Arg(1)->Arg(3)->Arg(7)->Arg(9)->Arg(11)->Unit(benchmark::kMicrosecond);

// The chooser's list of all tips and its controller, drawn into a
// counting writer.
struct AllTipsList {
  explicit AllTipsList(const std::shared_ptr<pages::AllTips>& all)
      : tips(all),
        list(*prompt::NewLazyList(
            {all->Size(), [t = all.get()](std::size_t i) { return (*t)[i].desc; },
             [t = all.get()](std::size_t i) {
               return prompt::Item::Of(std::make_shared<const pages::IndexedTip>(pages::IndexedTip{(*t)[i].desc, t, i}));
             }},
            5)),
        ctl("", opts, list),
        writer(out) {
    list.SetWordSearch({[t = all.get()](std::string_view text) {
                          const auto words = t->Words();
                          return words ? words->Search(text, true).hits : std::vector<fuzzy::Hit>{};
                        },
                        search::Before});
    ctl.SetItemRenderer([](const prompt::Item& item, std::span<const int>, bool cur) {
      const auto tip = item.As<pages::IndexedTip>();
      return app::RenderItem((*tip->all)[tip->index], cur);
    });
    ctl.SetInformation(app::Information);
  }
  void key(const term::Key& k) {
    (void)ctl.Key(k);
    for (term::Line& line : ctl.Screen(24)) {
      prompt::FitLine(line, 80);
      (void)writer.WriteCells(line);
    }
    (void)writer.Flush();
  }
  std::shared_ptr<pages::AllTips> tips;
  prompt::Options opts;
  prompt::List list;
  prompt::Controller ctl;
  benchtree::CountingWriter out;
  term::FrameWriter writer;
};

void BM_KeyToFrame(benchmark::State& state) {
  color::SetEnabledForTesting(true);
  const auto all = loadTree();
  (void)all->Words();  // built before: the first key's wait is BM_BuildWords
  AllTipsList c(all);
  c.key(term::CharKey('/'));
  if (state.range(0) == 1) c.key(term::CtrlKey('T'));
  for (auto _ : state) {
    for (char ch : kTyped) c.key(term::CharKey(static_cast<unsigned char>(ch)));
    state.PauseTiming();
    c.key(term::CtrlKey('U'));
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(kTyped.size()));
  state.counters["tips"] = static_cast<double>(all->Size());
}
BENCHMARK(BM_KeyToFrame)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// A warm clone of n x 6,600 synthetic pages: its index written once.
struct Scaled {
  int copies = 0;
  std::string index;
  void use(int n) {
    if (copies == n && inClone == n) return;
    (void)home();
    writeTree(n);
    copies = n;
    index = (home() / "cache" / ("tips-" + std::to_string(n) + ".index")).string();
    fs::create_directories(home() / "cache");
    fs::remove(index);
    auto cold = pages::AllTips::Load(config::PagePlaces(), index);
    (*cold)->Save();
  }
};

Scaled& scaled() {
  static Scaled s;
  return s;
}

void BM_WarmFirstFrame(benchmark::State& state) {
  color::SetEnabledForTesting(true);
  scaled().use(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    auto all = pages::AllTips::Load(config::PagePlaces(), scaled().index);
    if (!(*all)->FromIndex()) state.SkipWithError("no warm index");
    AllTipsList c(*all);
    c.key(term::CtrlKey('L'));
    benchmark::DoNotOptimize(c.out.bytes_);
  }
}
BENCHMARK(BM_WarmFirstFrame)->Arg(1)->Arg(10)->Unit(benchmark::kMillisecond);

// The part of it that loads the tips index (its key included).
void BM_WarmLoad(benchmark::State& state) {
  scaled().use(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    auto all = pages::AllTips::Load(config::PagePlaces(), scaled().index);
    benchmark::DoNotOptimize(all);
  }
  state.counters["index_bytes"] = static_cast<double>(fs::file_size(scaled().index));
}
BENCHMARK(BM_WarmLoad)->Arg(1)->Arg(10)->Unit(benchmark::kMillisecond);

void BM_WordKeyScaled(benchmark::State& state) {
  scaled().use(static_cast<int>(state.range(0)));
  auto all = *pages::AllTips::Load(config::PagePlaces(), scaled().index);
  const auto words = all->Words();
  std::size_t hits = 0;
  for (auto _ : state) {
    auto found = words->Search("files", true);
    const auto mid = found.hits.begin() + std::min<std::ptrdiff_t>(64, std::ssize(found.hits));
    std::partial_sort(found.hits.begin(), mid, found.hits.end(), search::Before);
    hits = found.hits.size();
    benchmark::DoNotOptimize(found);
  }
  state.counters["tips"] = static_cast<double>(all->Size());
  state.counters["hits"] = static_cast<double>(hits);
}
BENCHMARK(BM_WordKeyScaled)->Arg(1)->Arg(10)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  std::vector<char*> args;
  bool quality = false;
  for (int i = 0; i < argc; ++i) {
    if (std::string_view(argv[i]) == "--quality") {
      quality = true;
    } else {
      args.push_back(argv[i]);
    }
  }
  if (quality) {
    reportQuality("search_queries.tsv", true);
    reportQuality("search_queries_heldout.tsv", true);
    reportQuality("search_queries_third.tsv", false);
  }
  int n = static_cast<int>(args.size());
  benchmark::Initialize(&n, args.data());
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  fs::remove_all(home());
  return 0;
}
