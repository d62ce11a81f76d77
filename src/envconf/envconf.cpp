/*
 * Turns text settings into typed values written through pointers that the caller supplies. Process
 * builds each variable's name, asks the lookup for its text, and picks ParseInt, ParseBool or a
 * plain string copy by the pointer type the field holds. Nothing is kept between calls; a parser
 * returns a bare reason, which Process wraps with the variable, field, text and type.
 */
#include "envconf/envconf.h"

#include <cstdlib>
#include <limits>

#include <fmt/format.h>

namespace envconf {

namespace {

constexpr std::string_view kSyntax = "invalid syntax";
constexpr std::string_view kRange = "value out of range";

std::string Upper(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return out;
}

int DigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'z') return c - 'a' + 10;
  if (c >= 'A' && c <= 'Z') return c - 'A' + 10;
  // 99 exceeds every base ParseInt uses, so its one test d >= base rejects non-digits and digits
  // too large for the base alike, such as '8' in octal.
  return 99;
}

// Underscores must each stand between two digits, where a base prefix
// counts as a digit.
bool UnderscoresOK(std::string_view digits, bool prefixed) {
  // Only the kind of the previous character matters: starting as '0' accepts "_1" after "0x",
  // while starting as '^' refuses a leading underscore.
  char saw = prefixed ? '0' : '^';  // '0' digit, '_' underscore, '^' start
  for (char c : digits) {
    if (c == '_') {
      if (saw != '0') return false;
      saw = '_';
    } else {
      saw = '0';
    }
  }
  return saw != '_';
}

}  // namespace

std::optional<std::string> GetEnv(const std::string& name) {
  const char* v = std::getenv(name.c_str());
  if (v == nullptr) return std::nullopt;
  return std::string(v);
}

base::Result<std::int64_t> ParseInt(std::string_view text) {
  std::string_view s = text;
  bool negative = false;
  if (!s.empty() && (s[0] == '+' || s[0] == '-')) {
    negative = s[0] == '-';
    s.remove_prefix(1);
  }
  if (s.empty()) return base::Fail(std::string(kSyntax));

  unsigned base = 10;
  bool prefixed = false;
  // A lone "0" skips this and parses as decimal. For plain octal the leading zero stays in s, so
  // "017" gives 15 and "0_7" passes the underscore check.
  if (s[0] == '0' && s.size() > 1) {
    // Setting bit 0x20 folds an ASCII capital to lower case, so "0X" and "0x" take the same
    // branch.
    const char p = static_cast<char>(s[1] | 0x20);
    if (p == 'x' || p == 'b' || p == 'o') {
      base = p == 'x' ? 16 : p == 'b' ? 2 : 8;
      s.remove_prefix(2);
      prefixed = true;
    } else {
      base = 8;
    }
  }
  if (s.empty()) return base::Fail(std::string(kSyntax));

  // Magnitude limit: 2^63 - 1, or 2^63 for a negative value.
  const std::uint64_t limit =
      static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()) + (negative ? 1 : 0);
  std::uint64_t n = 0;
  bool any = false;
  for (char c : s) {
    if (c == '_') continue;
    const int d = DigitValue(c);
    if (d >= static_cast<int>(base)) return base::Fail(std::string(kSyntax));
    any = true;
    // Tested before multiplying, so n * base + d never wraps. With limit 9223372036854775807 and n
    // = 922337203685477580, a next digit 7 still fits, but 8 lowers the quotient to
    // 922337203685477579 and fails.
    if (n > (limit - static_cast<std::uint64_t>(d)) / base) return base::Fail(std::string(kRange));
    n = n * base + static_cast<std::uint64_t>(d);
  }
  if (!any || !UnderscoresOK(s, prefixed)) return base::Fail(std::string(kSyntax));
  if (negative) {
    // 2^63 has no positive int64 form, so that magnitude is returned as the minimum directly
    // instead of being negated.
    return n == limit ? std::numeric_limits<std::int64_t>::min() : -static_cast<std::int64_t>(n);
  }
  return static_cast<std::int64_t>(n);
}

base::Result<bool> ParseBool(std::string_view text) {
  for (std::string_view t : {"1", "t", "T", "TRUE", "true", "True"}) {
    if (text == t) return true;
  }
  for (std::string_view f : {"0", "f", "F", "FALSE", "false", "False"}) {
    if (text == f) return false;
  }
  return base::Fail(std::string(kSyntax));
}

// Targets are written as the loop goes, so fields before a failing one keep their new values.
base::Status Process(std::string_view prefix, std::span<const Field> fields, const Lookup& lookup) {
  for (const Field& field : fields) {
    const std::string var = Upper(prefix) + "_" + Upper(field.name);
    std::optional<std::string> value = lookup(var);
    if (!value) {
      if (!field.def) continue;
      // The default takes the same conversion path as a set variable, so a malformed default fails
      // with the same error.
      value = std::string(*field.def);
    }
    auto fail = [&](std::string_view type, const base::Error& cause) {
      return base::Fail(fmt::format("envconf: assigning {} to {}: converting '{}' to type {}: {}",
                                    var, field.name, *value, type, cause.Message()));
    };
    if (auto* i = std::get_if<std::int64_t*>(&field.target)) {
      auto r = ParseInt(*value);
      if (!r) return fail("int", r.error());
      **i = *r;
    } else if (auto* b = std::get_if<bool*>(&field.target)) {
      auto r = ParseBool(*value);
      if (!r) return fail("bool", r.error());
      **b = *r;
    } else {
      *std::get<std::string*>(field.target) = *value;
    }
  }
  return {};
}

}  // namespace envconf
