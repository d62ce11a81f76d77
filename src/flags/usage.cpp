/*
 * Lays out help texts as strings and works out the width they are laid out for. UsageText and
 * LongHelpText join a usage line to tables, which turns the flags into rows for FormatTwoColumns;
 * that in turn has Wrap break each help text to the space beside the entries. Nothing here reads
 * the width by itself: callers pass it in, for instance from OutputWidth.
 */
#include "flags/usage.h"

#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdlib>

#include "base/utf8.h"

namespace flags {

namespace {

// Entries this long or longer do not widen the flag column.
constexpr std::size_t kLongEntry = 30;
// Blank columns between the widest short entry and the help text.
constexpr int kPadding = 2;

void wrapParagraph(std::string_view text, long width, std::vector<std::string>& lines) {
  std::string line;
  std::size_t lineLen = 0;
  bool any = false;
  std::size_t pos = 0;
  while (pos < text.size()) {
    while (pos < text.size() && text[pos] == ' ') ++pos;
    // Trailing spaces end here, before they could count as an empty word.
    if (pos == text.size()) break;
    std::size_t end = text.find(' ', pos);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view word = text.substr(pos, end - pos);
    const std::size_t wordLen = base::RuneCount(word);
    pos = end;
    // The first word is taken whatever its length. Later sums are compared as signed numbers,
    // since a negative width would turn into a huge unsigned one. At width 10, "hello" and "world"
    // need 5 + 1 + 5 = 11 columns, so the line breaks.
    if (!any) {
      line.assign(word);
      lineLen = wordLen;
      any = true;
    } else if (static_cast<long>(lineLen + 1 + wordLen) <= width) {
      line += ' ';
      line += word;
      lineLen += 1 + wordLen;
    } else {
      lines.push_back(std::move(line));
      line.assign(word);
      lineLen = wordLen;
    }
  }
  // Also reached without any word, so a blank paragraph gives one empty line.
  lines.push_back(std::move(line));
}

std::string flagEntry(const FlagInfo& f) {
  // The four blanks are as wide as "-c, ", which keeps the long names aligned.
  std::string entry = f.shortName != 0 ? std::string("-") + f.shortName + ", " : "    ";
  return entry + "--" + f.name;
}

std::string usageLine(const AppInfo& app) {
  std::string line = "usage: " + app.name + " [<flags>]";
  if (app.hasArg) line += " [<" + app.argName + ">...]";
  return line + "\n\n";
}

std::string tables(const AppInfo& app, long width, bool withHidden) {
  std::vector<std::pair<std::string, std::string>> rows;
  for (const FlagInfo& f : app.flags) {
    if (withHidden || (!f.hidden && !f.unlisted)) rows.emplace_back(flagEntry(f), f.help);
  }
  std::string out = "Flags:\n" + FormatTwoColumns(rows, 2, width) + "\n";
  if (app.hasArg) {
    out += "Args:\n" + FormatTwoColumns({{"[<" + app.argName + ">]", app.argHelp}}, 2, width) + "\n";
  }
  return out;
}

}  // namespace

// Each line break starts a new paragraph: "a\n\nb" gives "a", "" and "b", and a final line break
// adds an empty last line.
std::vector<std::string> Wrap(std::string_view text, long width) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (true) {
    const std::size_t nl = text.find('\n', start);
    wrapParagraph(text.substr(start, nl == std::string_view::npos ? std::string_view::npos : nl - start),
                  width, lines);
    if (nl == std::string_view::npos) break;
    start = nl + 1;
  }
  return lines;
}

std::string FormatTwoColumns(const std::vector<std::pair<std::string, std::string>>& rows,
                             int indent, long width) {
  std::size_t column = 0;
  for (const auto& row : rows) {
    const std::size_t len = base::RuneCount(row.first);
    // When every entry is long, column stays 0 and the help starts right after the indent and
    // padding.
    if (len < kLongEntry && len > column) column = len;
  }
  const std::string indentStr(static_cast<std::size_t>(indent), ' ');
  const std::string helpIndent(static_cast<std::size_t>(indent) + column + kPadding, ' ');
  // Below 1 every width means one word a line; beyond a billion columns
  // nothing wraps. Clamping keeps the subtraction in range.
  width = std::clamp(width, 0L, 1L << 30);
  // With indent 2, column 10 and padding 2 the help starts after 14 columns, leaving 66 of 80. The
  // result may be negative, which Wrap accepts.
  const long helpWidth = width - static_cast<long>(helpIndent.size());

  std::string out;
  for (const auto& [entry, help] : rows) {
    const std::vector<std::string> lines = Wrap(help, helpWidth);
    const std::size_t len = base::RuneCount(entry);
    out += indentStr + entry;
    // True while the output line holds only the entry, so that the first help line can continue
    // it.
    bool onEntryLine = len < kLongEntry;
    if (!onEntryLine) out += '\n';
    if (lines.size() == 1 && lines[0].empty()) {
      if (onEntryLine) out += '\n';
      continue;
    }
    for (const std::string& line : lines) {
      // Empty lines get no padding, which would be left as trailing blanks.
      if (!line.empty()) {
        if (onEntryLine) {
          // Cannot wrap below zero: this runs only for entries short enough to have been counted
          // in column.
          out.append(column - len + kPadding, ' ');
        } else {
          out += helpIndent;
        }
        out += line;
      }
      out += '\n';
      onEntryLine = false;
    }
  }
  return out;
}

std::string UsageText(const AppInfo& app, long width) {
  return usageLine(app) + tables(app, width, false) + app.usageExtension;
}

std::string LongHelpText(const AppInfo& app, long width) {
  return usageLine(app) + tables(app, width, true);
}

// Writes *width only on success.
bool ParseWidth(std::string_view text, int* width) {
  std::size_t pos = 0;
  bool negative = false;
  if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) {
    negative = text[pos] == '-';
    ++pos;
  }
  // Refuses an empty text and a lone sign.
  if (pos == text.size()) return false;
  // The magnitude, up to 2^63 for a negative value (the 64-bit minimum).
  const unsigned long long limit = negative ? 1ULL << 63 : LLONG_MAX;
  unsigned long long value = 0;
  bool big = false;
  for (; pos < text.size(); ++pos) {
    const char c = text[pos];
    if (c < '0' || c > '9') return false;
    const auto digit = static_cast<unsigned long long>(c - '0');
    // Tests before multiplying, so value never overflows. With the positive limit
    // 9223372036854775807, value 922337203685477580 may still take the digit 7 but not 8.
    if (value > (limit - digit) / 10) big = true;
    if (!big) value = value * 10 + digit;
  }
  // An integer beyond 64 bits does not parse at all.
  if (big) return false;
  if (negative) {
    // Negated as long long because -INT_MIN does not fit in int. A value such as -3000000000
    // becomes INT_MIN.
    const auto magnitude = static_cast<unsigned long long>(-static_cast<long long>(INT_MIN));
    *width = value >= magnitude ? INT_MIN : static_cast<int>(-static_cast<long long>(value));
  } else {
    *width = value > static_cast<unsigned long long>(INT_MAX) ? INT_MAX : static_cast<int>(value);
  }
  return true;
}

int OutputWidth(std::optional<int> terminalColumns) {
  if (const char* columns = std::getenv("COLUMNS")) {
    int width = 0;
    // Any integer in COLUMNS wins, even zero or a negative one; only text that does not parse
    // falls through to the terminal's width.
    if (ParseWidth(columns, &width)) return width;
  }
  if (terminalColumns && *terminalColumns > 0) return *terminalColumns;
  return 80;
}

}  // namespace flags
