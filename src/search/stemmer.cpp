/*
 * Wraps a Snowball stemmer: the language code is cut before its "_" to pick a UTF-8 stemmer, and a
 * word comes back unchanged when no stemmer exists or stemming gives null.
 */
#include "search/stemmer.h"

#include <libstemmer.h>

namespace search {

std::string StemmerLanguage(std::string_view language) {
  if (language.empty()) return "en";
  // Without a "_", find gives npos and substr keeps the whole code.
  return std::string(language.substr(0, language.find('_')));
}

void Stemmer::Free::operator()(sb_stemmer* s) const { sb_stemmer_delete(s); }

Stemmer::Stemmer(std::string_view language)
    : stemmer_(sb_stemmer_new(StemmerLanguage(language).c_str(), "UTF_8")) {}

std::string_view Stemmer::Stem(std::string_view word) {
  if (!stemmer_ || word.empty()) return word;
  const sb_symbol* out = sb_stemmer_stem(stemmer_.get(), reinterpret_cast<const sb_symbol*>(word.data()),
                                         static_cast<int>(word.size()));
  if (out == nullptr) return word;
  return {reinterpret_cast<const char*>(out), static_cast<std::size_t>(sb_stemmer_length(stemmer_.get()))};
}

}  // namespace search
