/*
 * Turns text, single code points or lists of them into quoted, escaped form. Strings are decoded
 * one rune at a time; bytes that don't decode are written as hex, and the rest share one escaping
 * routine with the single-rune form, which differs only in its delimiter.
 */
#include "base/quote.h"

#include <utf8proc.h>

#include <fmt/format.h>

#include "base/utf8.h"

namespace base {

bool IsPrintable(char32_t cp) {
  // Tested first because the space's category is a separator, which the switch rejects; U+00A0
  // therefore counts as unprintable.
  if (cp == U' ') return true;
  if (cp > 0x10FFFF) return false;
  switch (utf8proc_category(static_cast<utf8proc_int32_t>(cp))) {
    case UTF8PROC_CATEGORY_LU:
    case UTF8PROC_CATEGORY_LL:
    case UTF8PROC_CATEGORY_LT:
    case UTF8PROC_CATEGORY_LM:
    case UTF8PROC_CATEGORY_LO:
    case UTF8PROC_CATEGORY_MN:
    case UTF8PROC_CATEGORY_MC:
    case UTF8PROC_CATEGORY_ME:
    case UTF8PROC_CATEGORY_ND:
    case UTF8PROC_CATEGORY_NL:
    case UTF8PROC_CATEGORY_NO:
    case UTF8PROC_CATEGORY_PC:
    case UTF8PROC_CATEGORY_PD:
    case UTF8PROC_CATEGORY_PS:
    case UTF8PROC_CATEGORY_PE:
    case UTF8PROC_CATEGORY_PI:
    case UTF8PROC_CATEGORY_PF:
    case UTF8PROC_CATEGORY_PO:
    case UTF8PROC_CATEGORY_SM:
    case UTF8PROC_CATEGORY_SC:
    case UTF8PROC_CATEGORY_SK:
    case UTF8PROC_CATEGORY_SO:
      return true;
    default:
      return false;
  }
}

namespace {

// Appends the escaped form of cp; `quote` is the delimiter to escape.
void AppendEscaped(std::string& out, char32_t cp, char quote) {
  // Must come before the printable test, which would pass both characters bare. The other quote
  // mark needs no escape: Quote leaves ' alone, QuoteRune leaves ".
  if (cp == static_cast<char32_t>(quote) || cp == U'\\') {
    out.push_back('\\');
    out.push_back(static_cast<char>(cp));
    return;
  }
  if (IsPrintable(cp)) {
    AppendRune(out, cp);
    return;
  }
  switch (cp) {
    case U'\a': out += "\\a"; return;
    case U'\b': out += "\\b"; return;
    case U'\f': out += "\\f"; return;
    case U'\n': out += "\\n"; return;
    case U'\r': out += "\\r"; return;
    case U'\t': out += "\\t"; return;
    case U'\v': out += "\\v"; return;
    default: break;
  }
  if (cp < 0x20) {
    out += fmt::format("\\x{:02x}", static_cast<unsigned>(cp));
  } else {
    // Surrogates and values past the Unicode range can still arrive through QuoteRune, so they are
    // replaced before formatting.
    if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = kReplacementChar;
    if (cp < 0x10000) {
      out += fmt::format("\\u{:04x}", static_cast<unsigned>(cp));
    } else {
      out += fmt::format("\\U{:08x}", static_cast<unsigned>(cp));
    }
  }
}

}  // namespace

std::string Quote(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 2);
  out.push_back('"');
  for (std::size_t i = 0; i < text.size();) {
    const Rune r = DecodeRune(text, i);
    if (!r.valid) {
      // The cast keeps a byte such as 0xff from being negative where char is signed; it prints as
      // \xff.
      out += fmt::format("\\x{:02x}", static_cast<unsigned char>(text[i]));
    } else {
      AppendEscaped(out, r.cp, '"');
    }
    i += r.len;
  }
  out.push_back('"');
  return out;
}

std::string QuoteRune(char32_t cp) {
  std::string out = "'";
  AppendEscaped(out, cp, '\'');
  out.push_back('\'');
  return out;
}

// Runes are separated by single spaces, as in ['a' 'b']; an empty span gives [].
std::string QuoteRunes(std::span<const char32_t> runes) {
  std::string out = "[";
  for (std::size_t i = 0; i < runes.size(); ++i) {
    if (i > 0) out.push_back(' ');
    out += QuoteRune(runes[i]);
  }
  out.push_back(']');
  return out;
}

}  // namespace base
