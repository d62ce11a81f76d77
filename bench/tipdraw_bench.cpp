// Parsing every page of the synthetic tree and drawing every tip's two
// lines as bytes, as static output does: over the tree as generated, and
// over the same tree with the newer page forms mixed in (option and choice
// placeholders, escaped braces, quoted words). Given a folder of real pages
// (--pages=DIR, every *.md below it), also parsing, drawing and filling
// every tip of them: each argument answered as a line would give it (an
// option's first form, otherwise one word).
//
//   build/bench/tipdraw_bench --benchmark_repetitions=9 --benchmark_report_aggregates_only=true
//   build/bench/tipdraw_bench --pages=path/to/pages --benchmark_filter=Folder
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "app/arguments.h"
#include "app/tiplines.h"
#include "pages/page.h"
#include "pagetree.h"

namespace {

// The tree's page texts; with `forms`, every command line gets one of the
// newer forms in turn.
std::vector<std::string> pageTexts(bool forms) {
  std::vector<std::string> texts;
  const char* const kForms[] = {
      " {{[-C|--directory]}} {{path/to/directory}}",
      " --state {{on|off}}",
      " --format '\\{\\{.Id\\}\\}' {{container}}",
      " \"*.html\" 'a b' {{[-v|--verbose]}}",
      " {{\\{\\{Generator\\}\\}}} x",
  };
  std::size_t next = 0;
  for (const benchtree::GeneratedPage& page : benchtree::GeneratePages(6600)) {
    if (!forms) {
      texts.push_back(page.text);
      continue;
    }
    std::string t;
    std::size_t from = 0;
    // Each command line ends in "`\n"; the form goes before its backtick.
    while (true) {
      const std::size_t end = page.text.find("`\n", from);
      if (end == std::string::npos) break;
      if (end == 0 || page.text[end - 1] == '\n') {  // an opening backtick
        t.append(page.text, from, end + 2 - from);
        from = end + 2;
        continue;
      }
      t.append(page.text, from, end - from);
      t += kForms[next++ % std::size(kForms)];
      t += "`\n";
      from = end + 2;
    }
    t.append(page.text, from);
    texts.push_back(std::move(t));
  }
  return texts;
}

// Parses every text and draws each tip's two lines; with `fill`, also
// fills its command, each line answered with its first choice or a word.
void parseAndDraw(benchmark::State& state, const std::vector<std::string>& texts, bool fill) {
  std::size_t bytes = 0;
  for (const std::string& t : texts) bytes += t.size();
  app::ItemBytes item;
  std::string out;
  const app::LineReader answer = [](const lineedit::Settings& s) -> base::Result<std::string> {
    return s.choices.empty() ? std::string("value") : s.choices.front();
  };
  std::size_t tips = 0;
  for (auto _ : state) {
    std::size_t drawn = 0;
    tips = 0;
    for (const std::string& text : texts) {
      const auto page = pages::ParsePage(text);
      for (const pages::TipRef& tip : page->tips) {
        out.clear();
        item.FirstLine(*tip, false, true, out);
        item.SecondLine(*tip, true, out);
        drawn += out.size();
        if (fill) drawn += app::SuggestCommandWith(tip, answer)->size();
        ++tips;
      }
    }
    benchmark::DoNotOptimize(drawn);
  }
  state.counters["tips"] = static_cast<double>(tips);
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(bytes));
}

void BM_ParseAndDrawEveryTip(benchmark::State& state) {
  parseAndDraw(state, pageTexts(state.range(0) != 0), false);
}
BENCHMARK(BM_ParseAndDrawEveryTip)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The texts of every *.md below dir, in path order.
std::vector<std::string> folderTexts(const std::string& dir) {
  std::vector<std::filesystem::path> paths;
  for (const auto& e : std::filesystem::recursive_directory_iterator(dir)) {
    if (e.is_regular_file() && e.path().extension() == ".md") paths.push_back(e.path());
  }
  std::sort(paths.begin(), paths.end());
  std::vector<std::string> texts;
  for (const auto& p : paths) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    texts.push_back(s.str());
  }
  return texts;
}

}  // namespace

int main(int argc, char** argv) {
  // --pages=DIR is this program's; the rest are the library's flags.
  std::string dir;
  int kept = 1;
  for (int i = 1; i < argc; ++i) {
    if (std::strncmp(argv[i], "--pages=", 8) == 0) {
      dir = argv[i] + 8;
    } else {
      argv[kept++] = argv[i];
    }
  }
  argc = kept;
  static std::vector<std::string> texts;
  if (!dir.empty()) {
    texts = folderTexts(dir);
    benchmark::RegisterBenchmark("BM_ParseDrawAndFillFolder", [](benchmark::State& st) {
      parseAndDraw(st, texts, true);
    })->Unit(benchmark::kMillisecond);
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
