// The languages pages are shown in, from the user's locale settings.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pages {

// The language list, best first, each code once, English ("") last unless
// an entry names it earlier. veskLanguage (VESK_LANGUAGE) is one language
// and, when given and not empty, the only entry; otherwise the entries are
// those of `language` (LANGUAGE, colon-separated), then `lang` (LANG).
// Each entry drops its encoding and modifier ("de_DE.UTF-8@euro" is
// "de_DE"); "C" and "POSIX" are skipped, as is anything that is not a
// language code ("ll" or "ll_CC": two or three letters, then an underscore
// and two to eight letters or digits). An entry "ll_CC" gives "ll_CC" and
// then "ll"; "en" and "en_CC" give English. The code is written as the
// page folders name it: language lower case, country upper case ("pt_BR").
std::vector<std::string> LanguagesFrom(std::optional<std::string_view> veskLanguage,
                                       std::string_view language, std::string_view lang);

// LanguagesFrom the environment's VESK_LANGUAGE, LANGUAGE and LANG, read on
// every call.
std::vector<std::string> Languages();

}  // namespace pages
