// A synthetic page tree of realistic shape for benchmarks: pages of 300 to
// 1,500 bytes with 3 to 8 tips each, mostly ASCII with some non-ASCII text,
// about 85% in pages/common and the rest in pages/linux.
#pragma once

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace benchtree {

inline const std::vector<std::string>& Words() {
  static const std::vector<std::string> words = {
      "file",  "directory", "archive", "list",    "show",    "create", "remove", "copy",
      "move",  "extract",   "print",   "output",  "input",   "search", "pattern", "recursive",
      "all",   "the",       "a",       "with",    "from",    "into",   "using",  "given",
      "path",  "name",      "user",    "group",   "mode",    "size",   "time",   "network",
      "port",  "process",   "signal",  "memory",  "disk",    "device", "config", "verbose",
      "café",  "naïve",     "Grüße",   "東京",    "über",    "señal",  "résumé", "Ωmega",
  };
  return words;
}

struct GeneratedPage {
  std::string name;
  std::string text;
  bool linux = false;
};

// Generates `count` pages deterministically from `seed`.
inline std::vector<GeneratedPage> GeneratePages(int count, std::uint64_t seed = 42) {
  std::mt19937_64 rng(seed);
  const auto& words = Words();
  auto word = [&] {
    // Non-ASCII words are the last eight: pick them about 3% of the time.
    std::uniform_int_distribution<std::size_t> any(0, words.size() - 9);
    std::uniform_int_distribution<int> rare(0, 99);
    if (rare(rng) < 3) return words[words.size() - 1 - rng() % 8];
    return words[any(rng)];
  };
  auto sentence = [&](int lo, int hi) {
    std::uniform_int_distribution<int> len(lo, hi);
    std::string s;
    for (int i = len(rng); i > 0; --i) {
      if (!s.empty()) s += ' ';
      s += word();
    }
    s[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(s[0])));
    return s;
  };
  std::vector<GeneratedPage> pages;
  pages.reserve(static_cast<std::size_t>(count));
  // Most pages have few tips: about 4.6 on average.
  std::discrete_distribution<int> tips({0, 0, 0, 30, 25, 20, 12, 8, 5});
  std::uniform_int_distribution<int> args(0, 3);
  std::uniform_int_distribution<int> pct(0, 99);
  for (int p = 0; p < count; ++p) {
    GeneratedPage page;
    page.name = "cmd" + std::to_string(p);
    page.linux = pct(rng) < 15;
    std::string& t = page.text;
    t += "# " + page.name + "\n\n";
    t += "> " + sentence(4, 10) + ".\n";
    t += "> More information: <https://example.org/" + page.name + ">.\n\n";
    const int n = tips(rng);
    for (int i = 0; i < n; ++i) {
      t += "- " + sentence(3, 9) + ":\n\n`" + page.name;
      for (int a = args(rng); a > 0; --a) t += " --" + word() + " {{" + word() + "}}";
      t += " " + word() + "`\n\n";
      if (t.size() > 1400) break;
    }
    while (t.size() < 300) t += "- " + sentence(6, 12) + ":\n\n`" + page.name + " {{path}}`\n\n";
    pages.push_back(std::move(page));
  }
  return pages;
}

// Writes the pages below root/pages/{common,linux}; returns the total bytes.
inline std::uint64_t WriteTree(const std::filesystem::path& root,
                               const std::vector<GeneratedPage>& pages) {
  std::filesystem::create_directories(root / "pages" / "common");
  std::filesystem::create_directories(root / "pages" / "linux");
  std::uint64_t bytes = 0;
  for (const auto& p : pages) {
    std::ofstream(root / "pages" / (p.linux ? "linux" : "common") / (p.name + ".md"),
                  std::ios::binary)
        << p.text;
    bytes += p.text.size();
  }
  return bytes;
}

// Writes a translated copy of every `every`-th page below
// root/pages.<language>/{common,linux}: the same page with each description
// and tip line marked as translated, so of the same shape and size. Returns
// the total bytes.
inline std::uint64_t WriteTranslation(const std::filesystem::path& root,
                                      const std::vector<GeneratedPage>& pages,
                                      const std::string& language, std::size_t every = 2) {
  const std::filesystem::path dir = root / ("pages." + language);
  std::filesystem::create_directories(dir / "common");
  std::filesystem::create_directories(dir / "linux");
  std::uint64_t bytes = 0;
  for (std::size_t i = 0; i < pages.size(); i += every) {
    const GeneratedPage& p = pages[i];
    std::string text;
    std::size_t start = 0;
    while (start < p.text.size()) {
      std::size_t end = p.text.find('\n', start);
      end = end == std::string::npos ? p.text.size() : end + 1;
      const std::string_view line = std::string_view(p.text).substr(start, end - start);
      text += line.substr(0, 2);
      if (line.starts_with("> ") || line.starts_with("- ")) text += "[" + language + "] ";
      text += line.substr(std::min<std::size_t>(2, line.size()));
      start = end;
    }
    std::ofstream(dir / (p.linux ? "linux" : "common") / (p.name + ".md"), std::ios::binary) << text;
    bytes += text.size();
  }
  return bytes;
}

}  // namespace benchtree
