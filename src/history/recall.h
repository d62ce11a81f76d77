// What the history gives back: the tips run most, by frecency, and the
// values given before for a placeholder.
//
// Loading keeps views into the file's bytes and reads only what the first
// frame needs, so that thousands of records cost little: each line's
// version, time, page and command fields are checked there (a line without
// them skipped), and each distinct command once (UTF-8, escapes). A whole
// line is checked (Check) before its page or values are used: one that
// fails is skipped there.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "history/record.h"
#include "history/store.h"

namespace history {

// The weight of one use that is `age` seconds old: 100 within 4 days, 70
// within two weeks, 50 within a month, 30 within three months, 10 after
// that. A use in the future (a clock set back) counts as new.
int UseWeight(std::int64_t age);

// A tip that was run, by its command text as the page has it.
struct Ran {
  std::string_view command;
  // The sum of UseWeight over its uses.
  std::int64_t score = 0;
  // Its newest use.
  std::int64_t last = 0;
};

class History {
 public:
  History() = default;
  History(History&&) = default;
  History& operator=(History&&) = default;

  // The records of the file at path (ReadTrusted): none when it is missing
  // or may not be trusted.
  static History Load(const std::string& path);
  // The records of bytes, one line each.
  static History FromBytes(FileBytes bytes);
  // Bytes kept as they are, for Values alone: no line is read until a
  // placeholder's values are asked for, and then only the lines holding
  // a field of its name. The other questions find no records in it.
  static History Unread(FileBytes bytes);

  // A page and command run, as the file writes them, with the frecency
  // score of their uses and their newest use.
  struct Row {
    std::string_view page;
    std::string_view command;
    std::int64_t score = 0;
    std::int64_t last = 0;
  };
  // Every page and command pair of whole records (Check), scored at now,
  // the highest score first.
  std::vector<Row> Rows(std::int64_t now) const;

  // The number of records kept.
  std::size_t Size() const { return records_.size(); }
  bool Empty() const { return records_.empty() && summed_.empty(); }
  // Whether it was read from the summary (which keeps no values).
  bool Summed() const { return !summed_.empty(); }

  // Every command run, once each, by frecency at `now`: the highest score
  // first, a newer last use first among equal scores, then the command's
  // bytes.
  std::vector<Ran> Frecent(std::int64_t now) const;

  // Whether the command was run from the page.
  bool RanOnPage(std::string_view page, std::string_view command) const;

  // The commands run from the page, each once, in no order.
  std::vector<std::string> CommandsOnPage(std::string_view page) const;

  // The values given before for the placeholder `name`: those given on
  // `page` newest first, then those given on other pages newest first;
  // each value once (a value and a text as typed apart), empty ones left
  // out, at most `limit`. Lines are looked at in their bytes first: only
  // one holding a field of the name with a value not taken yet is checked
  // whole (Check), so that a long history of the same few values costs
  // little.
  std::vector<Value> Values(std::string_view page, std::string_view name,
                            std::size_t limit = 100) const;

 private:
  friend std::optional<History> LoadSummary(const std::string& historyPath, std::int64_t now);
  struct SumRow {
    std::uint32_t command;  // into commands_
    std::string_view page;  // as written
    std::int64_t score;
    std::int64_t last;
  };
  struct Entry {
    std::int64_t time;
    std::uint32_t command;  // into commands_
    std::string_view page;  // as written
    std::string_view line;  // without its line feed
  };
  struct Command {
    std::string_view written;  // as the file has it
    std::string_view text;     // escapes read; empty when it is not valid
  };
  // The checked fields of a record's whole line, or none.
  static std::optional<Fields> whole(const Entry& e) { return Check(e.line); }
  // Whether the record's page field, as written, stands for page.
  static bool onPage(std::string_view written, std::string_view page);
  // The index into commands_ of a command as written, added when new;
  // `sound` when the caller has checked it (UTF-8, known escapes).
  std::uint32_t commandIndex(std::string_view written, bool sound = false);
  // Values of an Unread history, from the bytes.
  std::vector<Value> unreadValues(std::string_view page, std::string_view name,
                                  std::size_t limit) const;

  FileBytes bytes_;
  std::deque<std::string> texts_;
  std::vector<Command> commands_;
  std::vector<std::uint32_t> slots_;  // open addressing into commands_, +1; 0 is free
  std::vector<Entry> records_;        // in the file's order: oldest first
  std::vector<SumRow> summed_;        // read from the summary instead of records_
  bool unread_ = false;               // bytes_ not read into records_ (Unread)
};

}  // namespace history
