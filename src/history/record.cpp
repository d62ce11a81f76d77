/*
 * Writes a history record as one line of text and reads such lines back. Encode checks a record
 * against the bounds, escapes its texts and leaves out secret-named values. Check cuts a line into
 * fields with nextField and returns views into it; Decode runs Check first, then copies the fields
 * out with their escapes read. Escape, Unescape and KnownEscapes share one set of five escapes, so
 * a change to one has to be made in the others.
 */
#include "history/record.h"

#include <array>

#include "base/utf8.h"

namespace history {

namespace {

constexpr std::string_view kVersion = "v2";
// Lines of the first form: values without their kind.
constexpr std::string_view kFirstVersion = "v1";
// Times of up to 18 digits: far in the future, and never past int64.
constexpr std::int64_t kMaxTime = 999'999'999'999'999'999;

// ASCII only: a byte of a multi-byte UTF-8 character is neither letter nor digit, so it ends a
// word in IsSecretName and is refused in a language code.
bool isAlnum(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

char lower(unsigned char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c); }

// The field at `pos` up to the next tab or the end; pos moves past the tab.
// None when pos is past the end.
std::optional<std::string_view> nextField(std::string_view line, std::size_t& pos) {
  if (pos > line.size()) return std::nullopt;
  const std::size_t tab = line.find('\t', pos);
  const std::size_t end = tab == std::string_view::npos ? line.size() : tab;
  std::string_view field = line.substr(pos, end - pos);
  // Without a further tab pos becomes size + 1, which tells a finished line from one with an empty
  // last field: "a" and a tab give "a", then "" at pos 2, then none at pos 3.
  pos = end + 1;
  return field;
}

bool isLanguageCode(std::string_view s) {
  for (const char c : s) {
    if (!isAlnum(static_cast<unsigned char>(c)) && c != '_') return false;
  }
  return true;
}

}  // namespace

bool KnownEscapes(std::string_view field) {
  // Steps over both bytes of an escape, so that the second backslash of an escaped backslash is
  // not taken for the start of another.
  for (std::size_t i = field.find('\\'); i != std::string_view::npos; i = field.find('\\', i + 2)) {
    if (i + 1 >= field.size()) return false;
    switch (field[i + 1]) {
      case '\\': case 't': case 'n': case 'r': case '0': break;
      default: return false;
    }
  }
  return true;
}

bool IsSecretName(std::string_view name) {
  static constexpr std::array<std::string_view, 12> kInside = {
      "password", "passwd",     "passphrase", "passcode", "token",      "secret",
      "apikey",   "privatekey", "privkey",    "accesskey", "credential", "authkey"};
  static constexpr std::array<std::string_view, 4> kWords = {"pass", "pw", "pin", "otp"};
  std::string joined;
  std::string word;
  bool secret = false;
  const auto endWord = [&] {
    for (std::string_view w : kWords) secret = secret || word == w;
    word.clear();
  };
  for (std::size_t i = 0; i < name.size(); ++i) {
    const auto c = static_cast<unsigned char>(name[i]);
    if (!isAlnum(c)) {
      endWord();
      continue;
    }
    // "bindPassword": a word ends where a lower-case letter meets an
    // upper-case one.
    if (c >= 'A' && c <= 'Z' && i > 0 && name[i - 1] >= 'a' && name[i - 1] <= 'z') endWord();
    word += lower(c);
    joined += lower(c);
  }
  // The last word has no break after it: in "dbPIN" the word "db" ends at the P, and "pin" is
  // compared only here.
  endWord();
  for (std::string_view s : kInside) secret = secret || joined.find(s) != std::string::npos;
  return secret;
}

void Escape(std::string_view text, std::string& out) {
  for (const char c : text) {
    switch (c) {
      case '\\': out += "\\\\"; break;
      case '\t': out += "\\t"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\0': out += "\\0"; break;
      default: out += c;
    }
  }
}

bool Unescape(std::string_view field, std::string& out) {
  for (std::size_t i = 0; i < field.size(); ++i) {
    const std::size_t slash = field.find('\\', i);
    if (slash == std::string_view::npos) {
      out.append(field.substr(i));
      return true;
    }
    out.append(field.substr(i, slash - i));
    if (slash + 1 >= field.size()) return false;
    switch (field[slash + 1]) {
      case '\\': out += '\\'; break;
      case 't': out += '\t'; break;
      case 'n': out += '\n'; break;
      case 'r': out += '\r'; break;
      case '0': out += '\0'; break;
      default: return false;
    }
    i = slash + 1;
  }
  return true;
}

std::string Encode(const Record& record) {
  if (record.page.empty() || record.command.empty() || record.language.size() > kMaxLanguageBytes ||
      !isLanguageCode(record.language) || record.time < 0 || record.time > kMaxTime) {
    return "";
  }
  std::string line(kVersion);
  line += '\t';
  line += std::to_string(record.time);
  line += '\t';
  std::size_t at = line.size();
  Escape(record.page, line);
  // The bound is on the escaped text, as Check measures it: a page of 128 tabs takes 256 bytes and
  // is refused.
  if (line.size() - at > kMaxPageBytes) return "";
  line += '\t';
  at = line.size();
  Escape(record.command, line);
  if (line.size() - at > kMaxCommandBytes) return "";
  line += '\t';
  line += record.language;
  std::size_t kept = 0;
  for (const Value& v : record.values) {
    // Skipped before being counted, so these values use up none of the kMaxValues places; the name
    // is left out along with the value.
    if (v.name.empty() || IsSecretName(v.name)) continue;
    if (++kept > kMaxValues) return "";
    line += '\t';
    Escape(v.name, line);
    line += '\t';
    line += v.typed ? ':' : '=';
    Escape(v.value, line);
  }
  // The line feed is still to come: at most 16383 bytes here make 16384 with it.
  if (line.size() >= kMaxLineBytes || !base::IsValidUtf8(line)) return "";
  line += '\n';
  return line;
}

std::optional<Fields> Check(std::string_view line) {
  if (line.size() >= kMaxLineBytes || !base::IsValidUtf8(line)) return std::nullopt;
  std::size_t pos = 0;
  const auto version = nextField(line, pos);
  const auto time = nextField(line, pos);
  const auto page = nextField(line, pos);
  const auto command = nextField(line, pos);
  const auto language = nextField(line, pos);
  // Testing language covers the four fields before it: once nextField returns none, pos stays past
  // the end, so a later field cannot exist without the earlier ones.
  if (!language || (*version != kVersion && *version != kFirstVersion)) return std::nullopt;
  const std::optional<std::int64_t> seconds = ReadNumber(*time);
  if (!seconds) return std::nullopt;
  Fields f;
  f.kinds = *version == kVersion;
  f.time = *seconds;
  if (page->empty() || page->size() > kMaxPageBytes || !KnownEscapes(*page) ||
      command->empty() || command->size() > kMaxCommandBytes || !KnownEscapes(*command) ||
      language->size() > kMaxLanguageBytes || !isLanguageCode(*language)) {
    return std::nullopt;
  }
  // These views point into line, so the caller must keep its bytes alive as long as the Fields are
  // used.
  f.page = *page;
  f.command = *command;
  f.language = *language;
  f.values = pos <= line.size() ? line.substr(pos) : std::string_view{};
  if (pos == line.size()) return std::nullopt;  // a tab with nothing after it
  std::size_t pairs = 0;
  while (pos <= line.size()) {
    const auto name = nextField(line, pos);
    const auto value = nextField(line, pos);
    // value is tested first: when it exists name does too, so name may then be read. A name
    // without a value fails here.
    if (!value || ++pairs > kMaxValues || name->empty() || !KnownEscapes(*name) ||
        !KnownEscapes(*value) ||
        (f.kinds && (value->empty() || ((*value)[0] != '=' && (*value)[0] != ':')))) {
      return std::nullopt;
    }
  }
  return f;
}

std::optional<Record> Decode(std::string_view line) {
  const std::optional<Fields> f = Check(line);
  if (!f) return std::nullopt;
  Record r;
  r.time = f->time;
  // Check has seen every escape: reading them cannot fail.
  (void)Unescape(f->page, r.page);
  (void)Unescape(f->command, r.command);
  // Needs no Unescape, as isLanguageCode lets no backslash through.
  r.language = std::string(f->language);
  ForEachValue(f->values, [&](std::string_view name, std::string_view value) {
    Value v = ReadValue(value, f->kinds);
    (void)Unescape(name, v.name);
    r.values.push_back(std::move(v));
  });
  return r;
}

Value ReadValue(std::string_view field, bool kinds) {
  Value v;
  // Values of the first form are lines as typed.
  v.typed = !kinds || field.starts_with(':');
  // The kind has to be read before it is dropped: ":$HOME" gives typed and "$HOME". A first-form
  // value keeps a leading ":" or "=" as part of its text.
  if (kinds && !field.empty()) field.remove_prefix(1);
  (void)Unescape(field, v.value);
  return v;
}

}  // namespace history
