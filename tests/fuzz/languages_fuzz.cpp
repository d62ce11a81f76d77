// Random locale settings through the language list: every code names a
// folder "pages.<code>" safely (two or three lower-case letters, then
// optionally "_" and two to eight upper-case letters or digits), no code
// is there twice, and English ("") is always there.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "pages/languages.h"

namespace {

void check(bool ok) {
  if (!ok) std::abort();
}

bool IsCode(std::string_view code) {
  if (code.empty()) return true;
  const std::size_t underscore = code.find('_');
  const std::string_view ll = code.substr(0, underscore);
  if (ll.size() < 2 || ll.size() > 3) return false;
  if (!std::all_of(ll.begin(), ll.end(), [](char c) { return c >= 'a' && c <= 'z'; })) return false;
  if (underscore == std::string_view::npos) return true;
  const std::string_view cc = code.substr(underscore + 1);
  return cc.size() >= 2 && cc.size() <= 8 &&
         std::all_of(cc.begin(), cc.end(),
                     [](char c) { return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The input is VESK_LANGUAGE, LANGUAGE and LANG separated by NUL bytes; a
  // missing first part leaves VESK_LANGUAGE unset.
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  std::vector<std::string_view> parts;
  for (std::size_t start = 0; parts.size() < 3;) {
    const std::size_t nul = text.find('\0', start);
    parts.push_back(text.substr(start, nul == std::string_view::npos ? std::string_view::npos : nul - start));
    if (nul == std::string_view::npos) break;
    start = nul + 1;
  }
  const std::optional<std::string_view> vesk =
      parts.size() == 3 ? std::optional<std::string_view>(parts[0]) : std::nullopt;
  const std::string_view language = parts.size() == 3 ? parts[1] : parts[0];
  const std::string_view lang = parts.size() == 3 ? parts[2] : parts.size() > 1 ? parts[1] : "";

  const std::vector<std::string> list = pages::LanguagesFrom(vesk, language, lang);
  check(std::find(list.begin(), list.end(), "") != list.end());
  for (std::size_t i = 0; i < list.size(); ++i) {
    check(IsCode(list[i]));
    check(std::find(list.begin() + static_cast<std::ptrdiff_t>(i) + 1, list.end(), list[i]) == list.end());
  }
  return 0;
}
