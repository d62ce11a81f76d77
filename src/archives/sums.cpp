/*
 * Turns a list of sums into records and back, and maps archive names to page trees. ParseSums
 * takes the text line by line, uses TreeFor to leave out names that are no page archive and Find
 * to refuse a repeated one. FormatSums writes each digest as stored, two blanks and the name, a
 * form ParseSums accepts again.
 */
#include "archives/sums.h"

#include <algorithm>

#include "base/safetext.h"

namespace archives {

namespace {

constexpr std::string_view kPrefix = "pages";
constexpr std::string_view kSuffix = ".zip";

// At most one underscore, and not at either end: "pt_BR" passes, "_BR", "pt_" and "a_b_c" do not.
bool isLanguage(std::string_view code) {
  if (code.empty() || code.size() > 16 || code.front() == '_' || code.back() == '_') return false;
  int underscores = 0;
  for (const char c : code) {
    if (c == '_') {
      ++underscores;
    } else if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))) {
      return false;
    }
  }
  return underscores <= 1;
}

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

std::optional<std::string> TreeFor(std::string_view file) {
  if (file.size() < kPrefix.size() + kSuffix.size() || !file.starts_with(kPrefix) ||
      !file.ends_with(kSuffix)) {
    return std::nullopt;
  }
  // "pages.zip" leaves an empty middle and "pages.pt_BR.zip" leaves ".pt_BR"; "pages..zip" leaves
  // ".", whose language is empty and so refused.
  const std::string_view middle = file.substr(kPrefix.size(), file.size() - kPrefix.size() - kSuffix.size());
  if (middle.empty()) return std::string(kPrefix);
  if (middle.front() != '.' || !isLanguage(middle.substr(1))) return std::nullopt;
  return std::string(kPrefix) + std::string(middle);
}

std::string ArchiveFor(std::string_view language) {
  std::string file(kPrefix);
  if (!language.empty()) file.append(".").append(language);
  return file.append(kSuffix);
}

base::Result<std::vector<Sum>> ParseSums(std::string_view text, std::string_view what) {
  std::vector<Sum> sums;
  std::size_t number = 0;
  while (!text.empty()) {
    const auto end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    ++number;
    if (line.ends_with('\r')) line.remove_suffix(1);
    if (line.find_first_not_of(" \t") == std::string_view::npos) continue;
    const auto bad = [&] {
      return base::Fail("line " + std::to_string(number) + " of " + std::string(what) + " is not a sum");
    };
    // 66 is 64 digits, one blank and a name of at least one character, so front() below has a
    // character to read.
    if (line.size() < 66) return bad();
    Sum sum;
    for (const char c : line.substr(0, 64)) {
      const int v = hexValue(c);
      if (v < 0) return bad();
      sum.digest.push_back("0123456789abcdef"[v]);
    }
    std::string_view name = line.substr(64);
    if (name.front() != ' ' && name.front() != '\t') return bad();
    // With nothing but blanks left, find_first_not_of gives npos and the min removes the whole
    // name, which then fails as empty.
    name.remove_prefix(std::min(name.find_first_not_of(" \t"), name.size()));
    if (name.starts_with('*')) name.remove_prefix(1);
    if (name.empty()) return bad();
    // This comes after the digest check, so a malformed digest fails on other files' lines too,
    // but before Find, so a name that is no archive may repeat.
    if (!TreeFor(name)) continue;
    if (Find(sums, name) != nullptr) {
      return base::Fail(std::string(what) + " names " + base::SafeText(name) + " twice");
    }
    sum.file = std::string(name);
    sums.push_back(std::move(sum));
  }
  return sums;
}

std::string FormatSums(const std::vector<Sum>& sums) {
  std::string out;
  for (const Sum& s : sums) out.append(s.digest).append("  ").append(s.file).push_back('\n');
  return out;
}

// The result points into `sums`, so it is valid only until the vector changes or goes away.
const Sum* Find(const std::vector<Sum>& sums, std::string_view file) {
  for (const Sum& s : sums) {
    if (s.file == file) return &s;
  }
  return nullptr;
}

}  // namespace archives
