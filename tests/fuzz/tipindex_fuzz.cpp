// Random index files: the loader either refuses them or gives tips whose
// every view lies inside the file and whose pieces cover the command, each
// placeholder opening with "{{" and closing with "}}". The
// bytes are sealed with a matching checksum and opened under the key they
// name, so the record checks are reached and not only the checksum.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tipindex/index.h"

namespace {

bool Inside(std::string_view part, const std::string& file) {
  return part.empty() || (part.data() >= file.data() && part.data() + part.size() <= file.data() + file.size());
}

void Check(const std::string& file, std::string_view key) {
  const auto view = tipindex::View::Open(std::span<const char>(file), key);
  if (!view) return;
  for (std::size_t i = 0; i < view->Size(); ++i) {
    const tipindex::Tip t = (*view)[i];
    if (!Inside(t.desc, file) || !Inside(t.line, file) || t.line.empty()) std::abort();
    std::size_t at = 0;
    for (const tipindex::Piece& p : t.pieces) {
      if (reinterpret_cast<const char*>(&p) < file.data() ||
          reinterpret_cast<const char*>(&p + 1) > file.data() + file.size()) {
        std::abort();
      }
      if (p.length() == 0 || at > t.command().size()) std::abort();
      const std::string_view s = t.command().substr(at, p.length());
      if (s.size() != p.length()) std::abort();
      if (p.placeholder() && (s.size() < 4 || !s.starts_with("{{") || !s.ends_with("}}"))) std::abort();
      at += p.length();
    }
    if (at != t.command().size()) std::abort();
  }
}

// An index built from the input's lines (description, command line, ...)
// opens and gives them back; then one byte of it, chosen by the input, is
// changed and the result opened as any file is.
void RoundTrip(std::string_view input) {
  tipindex::Builder b("k");
  std::vector<std::pair<std::string_view, std::string_view>> tips;
  while (!input.empty()) {
    const std::size_t nl = input.find('\n');
    const std::string_view desc = input.substr(0, nl);
    input = nl == std::string_view::npos ? std::string_view{} : input.substr(nl + 1);
    const std::size_t nl2 = input.find('\n');
    std::string_view line = input.substr(0, nl2);
    input = nl2 == std::string_view::npos ? std::string_view{} : input.substr(nl2 + 1);
    if (line.empty()) line = "`";
    const tipindex::Tip t{desc, line, {}};
    std::vector<tipindex::Piece> pieces;
    if (!t.command().empty()) {
      pieces.push_back(tipindex::Piece::Of(static_cast<std::uint32_t>(t.command().size()), false));
    }
    b.Add(desc, line, pieces);
    tips.emplace_back(desc, line);
  }
  std::string file = b.Bytes();
  const auto view = tipindex::View::Open(std::span<const char>(file), "k");
  if (!view || view->Size() != tips.size()) std::abort();
  for (std::size_t i = 0; i < tips.size(); ++i) {
    if ((*view)[i].desc != tips[i].first || (*view)[i].line != tips[i].second) std::abort();
  }
  if (!file.empty()) {
    const std::size_t at = std::hash<std::string_view>{}(file) % file.size();
    file[at] = static_cast<char>(file[at] ^ 0x20);
    Check(file, "k");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The bytes in a buffer of their own, aligned as a mapping would be.
  std::string file(reinterpret_cast<const char*>(data), size);
  RoundTrip(file);
  Check(file, "k");
  if (file.size() < 64) return 0;
  std::uint32_t keyOffset, keySize, chunkOffset, chunkCount;
  std::memcpy(&keyOffset, file.data() + 32, 4);
  std::memcpy(&keySize, file.data() + 36, 4);
  std::memcpy(&chunkOffset, file.data() + 56, 4);
  std::memcpy(&chunkCount, file.data() + 60, 4);
  std::string key;
  if (keyOffset <= file.size() && keySize <= file.size() - keyOffset) key = file.substr(keyOffset, keySize);
  // The header's checksum covers the tables; each part's own checksum is
  // left as it is, so a part only passes when it was sealed right.
  const std::uint64_t tables = std::uint64_t{chunkOffset} + std::uint64_t{chunkCount} * 24;
  if (tables >= 24 && tables <= file.size()) {
    const std::uint64_t sum = tipindex::Checksum(std::span<const char>(file).first(tables).subspan(24));
    std::memcpy(file.data() + 16, &sum, 8);
  }
  Check(file, key);
  return 0;
}
