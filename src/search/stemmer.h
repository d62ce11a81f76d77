// Word stems in a page's language, so that "files", "file" and "filing"
// meet. Snowball's stemmers; a language without one leaves words as they
// are.
#pragma once

#include <memory>
#include <string>
#include <string_view>

struct sb_stemmer;

namespace search {

class Stemmer {
 public:
  // The stemmer of a page folder's language: "" is English, "pt_BR" takes
  // Portuguese's. A language Snowball lacks gives a stemmer that keeps
  // words as they are.
  explicit Stemmer(std::string_view language);

  // Whether the language has a stemmer.
  bool Stems() const { return stemmer_ != nullptr; }

  // The stem of a folded word; valid until the next call.
  std::string_view Stem(std::string_view word);

 private:
  struct Free {
    void operator()(sb_stemmer* s) const;
  };
  std::unique_ptr<sb_stemmer, Free> stemmer_;
};

// The Snowball name of a page folder's language code, as
// sb_stemmer_new knows it: "" -> "en", "pt_BR" -> "pt".
std::string StemmerLanguage(std::string_view language);

}  // namespace search
