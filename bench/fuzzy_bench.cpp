// The list's fuzzy search over many tip descriptions, against a floor: a
// plain loop that only tests whether the pattern is an ASCII-case-insensitive
// subsequence of each text and sorts the hits by a simple score. The goal is
// Search within twice the floor.
//
// Each Search measurement includes what one key costs the prompt: the search
// and the first window with its matched positions.
//
//   build/bench/fuzzy_bench --benchmark_counters_tabular=true
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "prompt/list.h"
#include "searchfloor.h"

namespace {

constexpr const char* kPatterns[] = {"", "e", "", "ext", "", "", "extrac"};  // by length
constexpr const char* kTyping = "extrac";

// Synthetic tip descriptions: 20 to 80 bytes of command-summary words, the
// first capitalised, about one in eight with a non-ASCII word.
const std::vector<std::string>& descriptions(std::size_t n) {
  static std::vector<std::string> all;
  static const char* const words[] = {
      "files", "from", "an", "archive", "the", "contents", "of", "a", "directory", "recursively",
      "verbose", "output", "with", "specific", "file", "compressed", "using", "gzip", "lines",
      "matching", "pattern", "help", "information", "for", "text", "in", "all", "current",
      "permissions", "user", "group", "network", "interface", "address", "words", "characters",
      "bytes", "standard", "input", "encoding", "numeric", "reverse", "order", "staged", "changes",
      "message", "command", "every", "found", "remote", "branch", "to", "and", "its", "size",
      "human-readable", "format", "list", "extract", "process", "tree", "path", "name", "new",
      "into", "exactly", "matches", "trailing", "extra", "spaces", "recent", "commits", "or",
      "given", "by", "time", "zone", "date", "options", "as", "root", "on", "port", "host",
  };
  static const char* const verbs[] = {
      "Extract", "Create", "List", "Show", "Print", "Display", "Search", "Remove", "Copy", "Move",
      "Set", "Count", "Convert", "Sort", "Commit", "Execute", "Compress", "Trace", "Replace", "Edit",
  };
  static const char* const foreign[] = {"café", "naïve", "résumé", "Größe", "straße", "façade",
                                        "über", "–", "…", "→", "日本語", "Ærø"};
  if (all.size() < n) {
    std::mt19937 rng(42);
    all.clear();
    while (all.size() < 300000) {
      const std::size_t want = 20 + rng() % 61;
      std::string s = verbs[rng() % std::size(verbs)];
      const bool nonAscii = rng() % 8 == 0;
      while (s.size() < want) {
        s += ' ';
        s += words[rng() % std::size(words)];
      }
      if (nonAscii) s.insert(s.find(' ', 3) + 1, std::string(foreign[rng() % std::size(foreign)]) + " ");
      if (s.size() > 80) s.resize(s.rfind(' ', 80));
      all.push_back(std::move(s));
    }
  }
  static std::vector<std::string> prefix;
  prefix.assign(all.begin(), all.begin() + static_cast<std::ptrdiff_t>(n));
  return prefix;
}

prompt::List makeList(std::size_t n) {
  std::vector<prompt::Item> items;
  for (const std::string& d : descriptions(n)) {
    items.push_back(prompt::Item::Of(std::make_shared<const std::string>(d)));
  }
  return std::move(*prompt::NewList(std::move(items), 5));
}

// What the prompt does after each key: the window and its matched positions.
void show(prompt::List& list) {
  const prompt::Window w = list.Items();
  for (const prompt::Item& item : w.items) benchmark::DoNotOptimize(list.Matches(item));
}

// A search for a character no text holds, so that the next search starts
// afresh instead of narrowing the last one.
void forget(benchmark::State& state, prompt::List& list) {
  state.PauseTiming();
  list.Search("\x01");
  state.ResumeTiming();
}

void BM_Search(benchmark::State& state) {
  prompt::List list = makeList(static_cast<std::size_t>(state.range(0)));
  const char* pattern = kPatterns[state.range(1)];
  for (auto _ : state) {
    forget(state, list);
    list.Search(pattern);
    show(list);
  }
  state.counters["hits"] = static_cast<double>(list.Len());
}

void BM_SearchTyping(benchmark::State& state) {
  prompt::List list = makeList(static_cast<std::size_t>(state.range(0)));
  const std::string typed = kTyping;
  for (auto _ : state) {
    forget(state, list);
    for (std::size_t k = 1; k <= typed.size(); ++k) {
      list.Search(std::string_view(typed).substr(0, k));
      show(list);
    }
  }
  state.counters["hits"] = static_cast<double>(list.Len());
}


void BM_Floor(benchmark::State& state) {
  const std::vector<std::string>& texts = descriptions(static_cast<std::size_t>(state.range(0)));
  const char* pattern = kPatterns[state.range(1)];
  std::vector<benchtree::FloorHit> hits;
  for (auto _ : state) benchmark::DoNotOptimize(benchtree::FloorSearch(texts, pattern, hits));
  state.counters["hits"] = static_cast<double>(hits.size());
}

void BM_FloorTyping(benchmark::State& state) {
  const std::vector<std::string>& texts = descriptions(static_cast<std::size_t>(state.range(0)));
  const std::string typed = kTyping;
  std::vector<benchtree::FloorHit> hits;
  for (auto _ : state) {
    for (std::size_t k = 1; k <= typed.size(); ++k) {
      benchmark::DoNotOptimize(benchtree::FloorSearch(texts, std::string_view(typed).substr(0, k), hits));
    }
  }
  state.counters["hits"] = static_cast<double>(hits.size());
}

}  // namespace

BENCHMARK(BM_Floor)->ArgsProduct({{30000, 300000}, {1, 3, 6}})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Search)->ArgsProduct({{30000, 300000}, {1, 3, 6}})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FloorTyping)->Arg(30000)->Arg(300000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SearchTyping)->Arg(30000)->Arg(300000)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
