#include "pages/languages.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

namespace {

struct Case {
  std::optional<std::string_view> vesk;  // VESK_LANGUAGE
  std::string_view language;             // LANGUAGE
  std::string_view lang;                 // LANG
  std::vector<std::string> want;
};

TEST(LanguagesFrom, Table) {
  const Case cases[] = {
      {std::nullopt, "", "", {""}},
      {std::nullopt, "", "de_DE.UTF-8", {"de_DE", "de", ""}},
      {std::nullopt, "", "de_DE.UTF-8@euro", {"de_DE", "de", ""}},
      {std::nullopt, "", "sr_RS@latin", {"sr_RS", "sr", ""}},
      {std::nullopt, "fr:de", "pt_BR.UTF-8", {"fr", "de", "pt_BR", "pt", ""}},
      {std::nullopt, "", "C.UTF-8", {""}},
      {std::nullopt, "", "POSIX", {""}},
      {std::nullopt, "C:de", "C", {"de", ""}},
      {std::nullopt, "::de::", "", {"de", ""}},
      {std::nullopt, "de_DE:de:de_AT", "de_DE.UTF-8", {"de_DE", "de", "de_AT", ""}},
      // Codes as the folders spell them.
      {std::nullopt, "", "pt_br.utf8", {"pt_BR", "pt", ""}},
      {std::nullopt, "", "DE", {"de", ""}},
      // English, the plain folder, where an entry names it.
      {std::nullopt, "en_GB:de", "", {"", "de"}},
      {std::nullopt, "", "en_US.UTF-8", {""}},
      // Not language codes: no folder is ever named from them.
      {std::nullopt, "../../etc:d:deutsch:de_:de_D:de_DE_x:de/x:de_123456789", "fr_FR", {"fr_FR", "fr", ""}},
      // VESK_LANGUAGE is the only entry when set and not empty.
      {"it", "fr", "de_DE", {"it", ""}},
      {"pt_BR", "", "de", {"pt_BR", "pt", ""}},
      {"C", "fr", "de", {""}},
      {"", "fr", "de", {"fr", "de", ""}},
      {"it:fr", "", "de", {""}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(pages::LanguagesFrom(c.vesk, c.language, c.lang), c.want)
        << "VESK_LANGUAGE=" << (c.vesk ? *c.vesk : "<unset>") << " LANGUAGE=" << c.language
        << " LANG=" << c.lang;
  }
}

}  // namespace
