#include "pages/languages.h"

#include <algorithm>
#include <cstdlib>

namespace pages {

namespace {

bool IsAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsAsciiDigit(char c) { return c >= '0' && c <= '9'; }
char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
char Upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

void AddOnce(std::vector<std::string>& list, std::string code) {
  if (std::find(list.begin(), list.end(), code) == list.end()) list.push_back(std::move(code));
}

// Adds the codes of one locale entry: "ll_CC" then "ll", or "ll"; nothing
// for C, POSIX or anything that is not a language code.
void AddEntry(std::vector<std::string>& list, std::string_view entry) {
  entry = entry.substr(0, entry.find_first_of(".@"));
  if (entry == "C" || entry == "POSIX") return;
  const std::size_t underscore = entry.find('_');
  const std::string_view ll = entry.substr(0, underscore);
  const std::string_view cc =
      underscore == std::string_view::npos ? std::string_view() : entry.substr(underscore + 1);
  if (ll.size() < 2 || ll.size() > 3 || !std::all_of(ll.begin(), ll.end(), IsAsciiLetter)) return;
  if (underscore != std::string_view::npos &&
      (cc.size() < 2 || cc.size() > 8 ||
       !std::all_of(cc.begin(), cc.end(), [](char c) { return IsAsciiLetter(c) || IsAsciiDigit(c); }))) {
    return;
  }
  std::string language;
  for (char c : ll) language.push_back(Lower(c));
  if (language == "en") {
    AddOnce(list, "");
    return;
  }
  if (!cc.empty()) {
    std::string full = language + "_";
    for (char c : cc) full.push_back(Upper(c));
    AddOnce(list, std::move(full));
  }
  AddOnce(list, std::move(language));
}

}  // namespace

std::vector<std::string> LanguagesFrom(std::optional<std::string_view> veskLanguage,
                                       std::string_view language, std::string_view lang) {
  std::vector<std::string> list;
  if (veskLanguage && !veskLanguage->empty()) {
    AddEntry(list, *veskLanguage);
  } else {
    for (std::size_t start = 0; start <= language.size();) {
      const std::size_t colon = std::min(language.find(':', start), language.size());
      AddEntry(list, language.substr(start, colon - start));
      start = colon + 1;
    }
    AddEntry(list, lang);
  }
  AddOnce(list, "");
  return list;
}

std::vector<std::string> Languages() {
  const auto env = [](const char* name) -> std::string_view {
    const char* value = std::getenv(name);
    return value ? value : "";
  };
  std::optional<std::string_view> vesk;
  if (std::getenv("VESK_LANGUAGE") != nullptr) vesk = env("VESK_LANGUAGE");
  return LanguagesFrom(vesk, env("LANGUAGE"), env("LANG"));
}

}  // namespace pages
