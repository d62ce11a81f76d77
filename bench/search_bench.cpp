// The word search over every tip of a real page tree.
//
//   VESK_PAGES=<tree with common/ linux/ osx/> build/bench/search_bench
//
// The tree is copied into a throwaway clone; every benchmark reads it as a
// run over all tips does (no tips index).
//   BM_BuildWords       building the word index of all tips.
//   BM_WordKey/k        one key of "extract zip" typed in word search (the
//                       k-th prefix), against
//   BM_FuzzyKey/k       the same prefix through the fuzzy matcher.
//
// With --quality, it first reports the queries of
// bench/fixtures/search_queries.tsv: for each, where the first tip of a
// fitting page ranks, and how many had one in the first five and first.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "config/configurer.h"
#include "config/source.h"
#include "fuzzy/fuzzy.h"
#include "pages/alltips.h"
#include "search/engine.h"

namespace fs = std::filesystem;

namespace {

std::shared_ptr<pages::AllTips> loadTree() {
  static std::shared_ptr<pages::AllTips> all = [] {
    const char* tree = std::getenv("VESK_PAGES");
    if (tree == nullptr || *tree == '\0') {
      std::cerr << "VESK_PAGES names no page tree\n";
      std::exit(2);
    }
    const fs::path home = fs::temp_directory_path() / ("search-bench-" + std::to_string(getpid()));
    fs::create_directories(home / ".local/share/vesk");
    fs::copy(tree, home / ".local/share/vesk/pages", fs::copy_options::recursive);
    setenv("HOME", home.c_str(), 1);
    setenv("LANG", "C.UTF-8", 1);
    setenv("VESK_OS", "linux", 1);
    for (const char* name : {"LANGUAGE", "VESK_LANGUAGE", "XDG_CONFIG_HOME"}) unsetenv(name);
    auto loaded = pages::AllTips::Load(config::PagePlaces(), std::nullopt);
    fs::remove_all(home);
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

void reportQuality() {
  const auto all = loadTree();
  const auto words = all->Words();
  std::ifstream in(std::string(VESK_SOURCE_DIR) + "/bench/fixtures/search_queries.tsv");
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
  if (quality) reportQuality();
  int n = static_cast<int>(args.size());
  benchmark::Initialize(&n, args.data());
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
