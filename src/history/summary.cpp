#include "history/summary.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <string_view>
#include <vector>

#include "base/replacefile.h"
#include "base/utf8.h"

namespace history {

namespace {

// The largest summary read: its rows at their largest.
constexpr std::size_t kMaxSummaryBytes = 64 + kMaxSummaryRows * (kMaxPageBytes + kMaxCommandBytes + 48);

// The history's state as the summary names it.
struct Stamp {
  std::int64_t size = 0;
  std::int64_t seconds = 0;
  std::int64_t nanoseconds = 0;
  std::int64_t inode = 0;
  // The time the scores are taken at.
  std::int64_t at = 0;

  bool Matches(const struct stat& st) const {
    return size == st.st_size && seconds == st.st_mtim.tv_sec &&
           nanoseconds == st.st_mtim.tv_nsec && inode == static_cast<std::int64_t>(st.st_ino);
  }
};

struct Row {
  std::string page;  // as the history writes it
  std::string command;
  std::int64_t score = 0;
  std::int64_t last = 0;
};

// The next field of line up to a tab (or to its end when last), taken off
// line; none when there is no such field.
std::optional<std::string_view> field(std::string_view& line, bool last = false) {
  const std::size_t tab = line.find('\t');
  if (last) {
    if (tab != std::string_view::npos) return std::nullopt;
    const std::string_view f = line;
    line = {};
    return f;
  }
  if (tab == std::string_view::npos) return std::nullopt;
  const std::string_view f = line.substr(0, tab);
  line.remove_prefix(tab + 1);
  return f;
}

// A field's number (ReadNumber), or none without the field.
std::optional<std::int64_t> number(std::optional<std::string_view> f) {
  return f ? ReadNumber(*f) : std::nullopt;
}

// The stamp of a summary's first line, or none.
std::optional<Stamp> readStamp(std::string_view line) {
  if (!line.starts_with("s1\t")) return std::nullopt;
  line.remove_prefix(3);
  Stamp s;
  std::int64_t* parts[] = {&s.size, &s.seconds, &s.nanoseconds, &s.inode, &s.at};
  for (std::size_t i = 0; i < std::size(parts); ++i) {
    const auto n = number(field(line, i + 1 == std::size(parts)));
    if (!n) return std::nullopt;
    *parts[i] = *n;
  }
  return s;
}

// Whether a page or command field, as written, may be taken.
bool sound(std::string_view written, std::size_t bound) {
  return !written.empty() && written.size() <= bound && base::IsValidUtf8(written) &&
         KnownEscapes(written);
}

// Calls row(page, command, score, last) for each line after the first;
// false when a line does not read.
template <typename F>
bool forEachRow(std::string_view bytes, F&& row) {
  std::size_t rows = 0;
  while (!bytes.empty()) {
    const std::size_t nl = bytes.find('\n');
    if (nl == std::string_view::npos || ++rows > kMaxSummaryRows) return false;
    std::string_view line = bytes.substr(0, nl);
    bytes.remove_prefix(nl + 1);
    const auto score = number(field(line));
    const auto last = number(field(line));
    const auto page = field(line);
    const auto command = field(line, true);
    if (!score || *score == 0 || !last || !page || !command || !sound(*page, kMaxPageBytes) ||
        !sound(*command, kMaxCommandBytes)) {
      return false;
    }
    row(*page, *command, *score, *last);
  }
  return true;
}

// The stamp and the rows' bytes of a summary's bytes, when it was written
// for the history in state st and its scores may be taken at now.
std::optional<std::pair<Stamp, std::string_view>> stamped(std::string_view bytes, const struct stat& st,
                                                          std::int64_t now) {
  const std::size_t nl = bytes.find('\n');
  if (nl == std::string_view::npos) return std::nullopt;
  const auto stamp = readStamp(bytes.substr(0, nl));
  if (!stamp || !stamp->Matches(st) || stamp->at > now || now - stamp->at >= kSummaryFreshSeconds) {
    return std::nullopt;
  }
  return std::pair{*stamp, bytes.substr(nl + 1)};
}

void sortAndCut(std::vector<Row>& rows) {
  std::stable_sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) {
    if (a.score != b.score) return a.score > b.score;
    return a.last > b.last;
  });
  if (rows.size() > kMaxSummaryRows) rows.resize(kMaxSummaryRows);
}

// The rows of the old summary with the added record counted, when that
// summary was written for the history as it was before the append.
std::optional<std::pair<Stamp, std::vector<Row>>> updated(const std::string& historyPath,
                                                          const struct stat& before,
                                                          const Record& added,
                                                          std::int64_t now) {
  const FileBytes bytes = ReadSmallTrusted(SummaryPath(historyPath), kMaxSummaryBytes);
  const auto summary = stamped(bytes.View(), before, now);
  if (!summary) return std::nullopt;
  const Stamp& stamp = summary->first;
  std::vector<Row> rows;
  const bool read = forEachRow(summary->second, [&](std::string_view page, std::string_view command,
                                                       std::int64_t score, std::int64_t last) {
    rows.push_back({std::string(page), std::string(command), score, last});
  });
  if (!read) return std::nullopt;
  Row add;
  Escape(added.page, add.page);
  Escape(added.command, add.command);
  const auto it = std::find_if(rows.begin(), rows.end(), [&](const Row& r) {
    return r.page == add.page && r.command == add.command;
  });
  Row& row = it == rows.end() ? rows.emplace_back(std::move(add)) : *it;
  row.score += UseWeight(stamp.at - added.time);
  row.last = std::max(row.last, added.time);
  sortAndCut(rows);
  return std::pair{stamp, std::move(rows)};
}

// The rows of the whole history, scored at now.
std::vector<Row> rebuilt(const std::string& historyPath, std::int64_t now) {
  const History h = History::Load(historyPath);
  std::vector<Row> rows;
  for (const History::Row& r : h.Rows(now)) {
    if (rows.size() == kMaxSummaryRows) break;
    rows.push_back({std::string(r.page), std::string(r.command), r.score, r.last});
  }
  return rows;
}

void write(const std::string& historyPath, Stamp stamp, const std::vector<Row>& rows) {
  const auto state = TrustedState(historyPath);
  if (!state) return;
  stamp.size = state->st_size;
  stamp.seconds = state->st_mtim.tv_sec;
  stamp.nanoseconds = state->st_mtim.tv_nsec;
  stamp.inode = static_cast<std::int64_t>(state->st_ino);
  std::string out = "s1\t" + std::to_string(stamp.size) + '\t' + std::to_string(stamp.seconds) +
                    '\t' + std::to_string(stamp.nanoseconds) + '\t' + std::to_string(stamp.inode) +
                    '\t' + std::to_string(stamp.at) + '\n';
  for (const Row& r : rows) {
    out += std::to_string(r.score) + '\t' + std::to_string(r.last) + '\t' + r.page + '\t' +
           r.command + '\n';
  }
  (void)base::ReplaceFile(SummaryPath(historyPath), out);
}

}  // namespace

std::string SummaryPath(const std::string& historyPath) { return historyPath + ".top"; }

void UpdateSummary(const std::string& historyPath, const struct stat& before,
                   const Record* added, std::int64_t now) {
  if (added) {
    if (auto up = updated(historyPath, before, *added, now)) {
      write(historyPath, up->first, up->second);
      return;
    }
  }
  RewriteSummary(historyPath, now);
}

void RewriteSummary(const std::string& historyPath, std::int64_t now) {
  Stamp stamp;
  stamp.at = now;
  write(historyPath, stamp, rebuilt(historyPath, now));
}

std::optional<History> LoadSummary(const std::string& historyPath, std::int64_t now) {
  const auto state = TrustedState(historyPath);
  if (!state) return std::nullopt;
  History h;
  h.bytes_ = ReadSmallTrusted(SummaryPath(historyPath), kMaxSummaryBytes);
  const auto summary = stamped(h.bytes_.View(), *state, now);
  if (!summary) return std::nullopt;
  const bool read = forEachRow(summary->second, [&](std::string_view page, std::string_view command,
                                                       std::int64_t score, std::int64_t last) {
    // forEachRow has checked the command.
    h.summed_.push_back({h.commandIndex(command, true), page, score, last});
  });
  if (!read || h.summed_.empty()) return std::nullopt;
  return h;
}

}  // namespace history
