// One record of the history of what was run, and its line in the history
// file.
//
// A record is one line of tab-separated fields:
//
//   v2 <time> <page> <command> <language> [<name> <value>]... LF
//
// time is seconds since the epoch in decimal; page the page's name; command
// the tip's command text as the page has it (braces kept); language the
// page's language code ("" for English); then one name and value for each
// placeholder that was asked for. A value field starts with its kind: "="
// for the value itself, unquoted, ":" for the text of a line as typed (see
// Value::typed). Within a field a backslash, a tab, a line feed, a
// carriage return and a NUL byte are written "\\", "\t", "\n", "\r" and
// "\0"; every other byte stands for itself.
//
// Lines of the first form, "v1", still read: their values have no kind and
// are texts as typed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace history {

struct Value {
  std::string name;
  std::string value;
  // What a line gave that is not one value: several words, or text for a
  // shell to act on ($HOME, *), kept as it was typed. Otherwise value is
  // the one word the line made, its quotes removed.
  bool typed = false;

  friend bool operator==(const Value&, const Value&) = default;
};

struct Record {
  std::int64_t time = 0;
  std::string page;
  std::string command;
  std::string language;
  std::vector<Value> values;

  friend bool operator==(const Record&, const Record&) = default;
};

// Bounds on one record, so that a file cannot make reading it cost more
// than its length: a line (its line feed included), and the page name, the
// command and the language code as written, and the placeholders.
inline constexpr std::size_t kMaxLineBytes = 16 * 1024;
inline constexpr std::size_t kMaxPageBytes = 255;
inline constexpr std::size_t kMaxCommandBytes = 4096;
inline constexpr std::size_t kMaxLanguageBytes = 16;
inline constexpr std::size_t kMaxValues = 64;

// Whether a placeholder's name says it stands for a secret, whose value is
// never written: its words (split at anything but letters and digits and
// where a lower-case letter meets an upper-case one) joined and folded to
// lower case hold password, passwd, passphrase, passcode, token, secret,
// apikey, privatekey, privkey, accesskey, credential or authkey, or one of
// its words is pass, pw, pin or otp. "api key", "API_KEY" and "apiKey" say
// secret; "keyword" and "ping" do not.
bool IsSecretName(std::string_view name);

// The record's line, line feed included; the values of secret-named
// placeholders are left out. Empty when the record would pass a bound
// above (or has no page or command), so that it is never written.
std::string Encode(const Record& record);

// One line's fields as written (escapes not read), once checked.
struct Fields {
  std::int64_t time = 0;
  std::string_view page;
  std::string_view command;
  std::string_view language;
  // The name and value fields, tab-separated; empty without any.
  std::string_view values;
  // Whether each value field starts with its kind (not so in "v1" lines).
  bool kinds = true;
};

// The fields of one line (without its line feed) when it is a record: the
// line valid UTF-8 within its bound, the version "v2" (or "v1"), a decimal
// time, a page and a command, a language code (letters, digits and "_"),
// then pairs of a name (not empty) and a value (in "v2", starting with its
// kind), every escape known, every field within its bound; none otherwise.
// Allocates nothing.
std::optional<Fields> Check(std::string_view line);

// The record of one line (without its line feed), checked as Check does;
// none when it is not one.
std::optional<Record> Decode(std::string_view line);

// Calls each(name, value) for the name and value fields of Fields::values,
// escapes not read.
template <class Each>
void ForEachValue(std::string_view values, Each&& each) {
  std::size_t pos = 0;
  while (pos < values.size()) {
    const std::size_t tab = values.find('\t', pos);
    if (tab == std::string_view::npos) return;
    const std::size_t end = values.find('\t', tab + 1);
    const std::size_t stop = end == std::string_view::npos ? values.size() : end;
    each(values.substr(pos, tab - pos), values.substr(tab + 1, stop - tab - 1));
    pos = stop + 1;
  }
}

// The value a value field of a checked line holds (Fields::kinds: whether
// it starts with its kind), its escapes read; name left empty.
Value ReadValue(std::string_view field, bool kinds);

// The text a field holds when its escapes are read, appended to out; false
// on an unknown or cut escape (out then holds part of it).
bool Unescape(std::string_view field, std::string& out);

// Whether every backslash of the field starts an escape Unescape reads.
bool KnownEscapes(std::string_view field);

// The number a field of 1 to 18 decimal digits writes, or none.
inline std::optional<std::int64_t> ReadNumber(std::string_view field) {
  if (field.empty() || field.size() > 18) return std::nullopt;
  std::int64_t n = 0;
  for (const char c : field) {
    if (c < '0' || c > '9') return std::nullopt;
    n = n * 10 + (c - '0');
  }
  return n;
}

// Appends text to out as a field writes it.
void Escape(std::string_view text, std::string& out);

}  // namespace history
