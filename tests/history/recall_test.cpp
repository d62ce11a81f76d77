#include "history/recall.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace {

using history::History;
using history::Record;

constexpr std::int64_t kDay = 24 * 60 * 60;
constexpr std::int64_t kNow = 1'800'000'000;

History historyOf(const std::vector<Record>& records) {
  std::string bytes;
  for (const Record& r : records) bytes += history::Encode(r);
  history::FileBytes b;
  b.data = std::make_unique<char[]>(bytes.size());
  std::memcpy(b.data.get(), bytes.data(), bytes.size());
  b.size = bytes.size();
  return History::FromBytes(std::move(b));
}

std::vector<std::string> commandsOf(const std::vector<history::Ran>& ran) {
  std::vector<std::string> out;
  for (const history::Ran& r : ran) out.emplace_back(r.command);
  return out;
}

TEST(UseWeight, RecentUsesWeighMore) {
  const struct {
    std::int64_t age;
    int weight;
  } cases[] = {{-kDay, 100}, {0, 100},       {4 * kDay - 1, 100}, {4 * kDay, 70},
               {13 * kDay, 70}, {20 * kDay, 50}, {60 * kDay, 30},     {400 * kDay, 10}};
  for (const auto& c : cases) EXPECT_EQ(history::UseWeight(c.age), c.weight) << c.age;
}

TEST(Frecent, FrequencyWeightedByRecency) {
  // ls ran five times two months ago (5 * 30), tar twice yesterday
  // (2 * 100), grep once today (100) and once long ago (10), find once
  // today: tar, ls, grep, find.
  std::vector<Record> records;
  for (int i = 0; i < 5; ++i) records.push_back({kNow - 60 * kDay + i, "ls", "ls -la", "", {}});
  records.push_back({kNow - 400 * kDay, "grep", "grep {{x}}", "", {}});
  records.push_back({kNow - kDay, "tar", "tar -xf {{a}}", "", {}});
  records.push_back({kNow - kDay + 5, "tar", "tar -xf {{a}}", "", {}});
  records.push_back({kNow - 10, "grep", "grep {{x}}", "", {}});
  records.push_back({kNow - 20, "find", "find {{dir}}", "", {}});
  const History h = historyOf(records);
  const auto ran = h.Frecent(kNow);
  EXPECT_EQ(commandsOf(ran),
            (std::vector<std::string>{"tar -xf {{a}}", "ls -la", "grep {{x}}", "find {{dir}}"}));
  EXPECT_EQ(ran[0].score, 200);
  EXPECT_EQ(ran[0].last, kNow - kDay + 5);
  // A year on, every use weighs the same: frequency decides, then the
  // newest use (grep's is newer than tar's).
  EXPECT_EQ(commandsOf(h.Frecent(kNow + 400 * kDay)),
            (std::vector<std::string>{"ls -la", "grep {{x}}", "tar -xf {{a}}", "find {{dir}}"}));
}

TEST(Frecent, EqualScoresGoNewestFirst) {
  const History h = historyOf({{kNow - 3, "a", "a", "", {}},
                               {kNow - 1, "b", "b", "", {}},
                               {kNow - 2, "c", "c", "", {}}});
  EXPECT_EQ(commandsOf(h.Frecent(kNow)), (std::vector<std::string>{"b", "c", "a"}));
}

TEST(Frecent, CommandsWithEscapesAndLikeEnds) {
  // Commands that share their length and their first and last eight bytes
  // are still told apart, and escapes are read.
  const History h = historyOf({{kNow, "p", "printf 'AAAA\\t{{x}}'", "", {}},
                               {kNow, "p", "printf 'BBBB\\t{{x}}'", "", {}},
                               {kNow, "p", "printf 'AAAA\\t{{x}}'", "", {}},
                               {kNow, "p", "echo a\tb", "", {}}});
  const auto ran = h.Frecent(kNow);
  EXPECT_EQ(commandsOf(ran), (std::vector<std::string>{"printf 'AAAA\\t{{x}}'", "echo a\tb",
                                                       "printf 'BBBB\\t{{x}}'"}));
  EXPECT_TRUE(h.RanOnPage("p", "echo a\tb"));
  EXPECT_FALSE(h.RanOnPage("q", "echo a\tb"));
  std::vector<std::string> onPage = h.CommandsOnPage("p");
  std::sort(onPage.begin(), onPage.end());
  EXPECT_EQ(onPage, (std::vector<std::string>{"echo a\tb", "printf 'AAAA\\t{{x}}'",
                                              "printf 'BBBB\\t{{x}}'"}));
  EXPECT_TRUE(h.CommandsOnPage("q").empty());
}

// The values' texts, in order.
std::vector<std::string> texts(const std::vector<history::Value>& values) {
  std::vector<std::string> out;
  for (const history::Value& v : values) out.push_back(v.value);
  return out;
}

TEST(Values, SamePageNewestFirstThenOtherPages) {
  const History h = historyOf({
      {1, "ssh", "ssh {{host}}", "", {{"host", "old.example"}}},
      {2, "ping", "ping {{host}}", "", {{"host", "pinged.example"}}},
      {3, "ssh", "ssh {{host}}", "", {{"host", "new.example"}}},
      {4, "ssh", "ssh {{user}}@{{host}}", "", {{"user", "me"}, {"host", ""}}},
      {5, "ping", "ping {{host}}", "", {{"host", "new.example"}}},
      {6, "ssh", "ssh {{host}}", "", {{"host", "old.example"}}},
  });
  // Each value once, where it first comes; empty values left out.
  EXPECT_EQ(texts(h.Values("ssh", "host")),
            (std::vector<std::string>{"old.example", "new.example", "pinged.example"}));
  EXPECT_EQ(texts(h.Values("ping", "host")),
            (std::vector<std::string>{"new.example", "pinged.example", "old.example"}));
  EXPECT_EQ(texts(h.Values("dig", "host", 2)), (std::vector<std::string>{"old.example", "new.example"}));
  EXPECT_EQ(texts(h.Values("ssh", "user")), (std::vector<std::string>{"me"}));
  EXPECT_TRUE(h.Values("ssh", "port").empty());
}

// A value and a text as typed that read alike are two answers: "a b" as a
// value is one word, as typed two.
TEST(Values, KindsKeptApart) {
  const History h = historyOf({
      {1, "ls", "ls {{x}}", "", {{"x", "a b", true}}},
      {2, "ls", "ls {{x}}", "", {{"x", "a b"}}},
      {3, "ls", "ls {{x}}", "", {{"x", "a b"}}},
  });
  EXPECT_EQ(h.Values("ls", "x"),
            (std::vector<history::Value>{{"x", "a b", false}, {"x", "a b", true}}));
}

// Values read from every whole line of the bytes, newest first: what
// History::Values must give, however it finds them.
std::vector<history::Value> valuesReadWhole(std::string_view bytes, std::string_view page,
                                            std::string_view name, std::size_t limit) {
  std::vector<std::string_view> lines;
  for (std::size_t at = 0, nl; (nl = bytes.find('\n', at)) != std::string_view::npos; at = nl + 1) {
    lines.push_back(bytes.substr(at, nl - at));
  }
  std::vector<history::Value> own;
  std::vector<history::Value> other;
  for (auto it = lines.rbegin(); it != lines.rend(); ++it) {
    const std::optional<Record> r = history::Decode(*it);
    if (!r) continue;
    for (const history::Value& v : r->values) {
      if (v.name == name && !v.value.empty()) (r->page == page ? own : other).push_back(v);
    }
  }
  std::vector<history::Value> out;
  for (const auto* list : {&own, &other}) {
    for (const history::Value& v : *list) {
      if (out.size() >= limit) return out;
      if (std::find(out.begin(), out.end(), v) == out.end()) out.push_back(v);
    }
  }
  return out;
}

// Values finds the records that may hold the name in their bytes and
// checks only those that add a value: the answer must be the one a check
// of every line gives, over bad lines, other forms of a name and a cut
// last line.
TEST(Values, SameAsReadingEveryLine) {
  using namespace std::string_literals;
  const std::string bytes =
      "v2\t1\tssh\tssh {{host}}\t\thost\t=dup.example\n"
      "v2\t2\tping\tping {{host}}\t\thost\t=pinged.example\thost\t=twice.example\n"
      "v1\t3\tssh\tssh {{host}}\t\thost\tas typed\n"
      // Not UTF-8: skipped, with a value of its own and one given before.
      "v2\t4\tssh\tssh {{host}}\t\thost\t=bad\xff.example\n"
      "v2\t5\tssh\tssh {{host}}\t\thost\t=dup.example\tx\t=\xc3\n"
      // An unknown escape, a value without its kind, a missing value.
      "v2\t6\tssh\tssh {{host}}\t\thost\t=esc\\q\n"
      "v2\t7\tssh\tssh {{host}}\t\thost\tnokind\n"
      "v2\t8\tssh\tssh {{host}}\t\thost\n"
      // A value field that reads like the name, in the first form.
      "v1\t9\tssh\tssh {{x}}\t\tx\thost\thost\tafter.example\n"
      // Names and pages written with escapes, and a carriage return as it is.
      "v2\t10\tmy\\\\page\tcp {{a\\tb}}\t\ta\\tb\t=tabbed\ta\\\\b\t=slashed\n"
      "v2\t11\tmy\\\\page\tcp {{r}}\tde\tr\\rr\t=escaped cr\n"
      "v2\t12\tssh\tcp {{r}}\t\tr\rr\t=raw cr\thost\t:typed.example\n"
      "v2\t13\tssh\tssh {{host}}\t\thost\t=\thost\t=dup.example\n"
      "v2\t14\tping\tping {{host}}\t\thost\t=pinged.example\tuser\t=me\n"
      "v2\t15\tssh\tssh {{host}}\tfr\thost\t=dup.example\n"
      // A command and a page that read like the name, a line without its
      // time, a name field right after a value that reads like it.
      "v2\t17\thost\thost\t\thost\t=named.example\n"
      "v2\thost\t=notime.example\n"
      "v2\t18\tssh\tssh {{x}} {{host}}\t\tx\t=host\thost\t=next.example\n"
      // Cut short: skipped.
      "v2\t16\tssh\tssh {{host}}\t\thost\t=cut.example"s;
  history::FileBytes b;
  b.data = std::make_unique<char[]>(bytes.size());
  std::memcpy(b.data.get(), bytes.data(), bytes.size());
  b.size = bytes.size();
  const History h = History::FromBytes(std::move(b));
  // The same bytes left unread: their values are found in the bytes alone.
  history::FileBytes c;
  c.data = std::make_unique<char[]>(bytes.size());
  std::memcpy(c.data.get(), bytes.data(), bytes.size());
  c.size = bytes.size();
  const History unread = History::Unread(std::move(c));
  const std::string names[] = {"host", "x", "a\tb", "a\\b", "r\rr", "user", "nope", ""};
  const std::string pages[] = {"ssh", "ping", "my\\page", "cp", "host", ""};
  for (const std::string& name : names) {
    for (const std::string& page : pages) {
      for (const std::size_t limit : {std::size_t{100}, std::size_t{1}, std::size_t{3}}) {
        const std::vector<history::Value> expected = valuesReadWhole(bytes, page, name, limit);
        EXPECT_EQ(h.Values(page, name, limit), expected)
            << "name " << name << ", page " << page << ", limit " << limit;
        EXPECT_EQ(unread.Values(page, name, limit), expected)
            << "unread, name " << name << ", page " << page << ", limit " << limit;
      }
    }
  }
  // The fixture holds what it means to: values for the name in each form.
  EXPECT_EQ(texts(h.Values("ssh", "host")),
            (std::vector<std::string>{"next.example", "dup.example", "typed.example",
                                      "after.example", "as typed", "named.example",
                                      "pinged.example", "twice.example"}));
  EXPECT_EQ(texts(h.Values("cp", "r\rr")), (std::vector<std::string>{"raw cr", "escaped cr"}));
}

TEST(History, NothingRecordedGivesNothing) {
  const History none;
  EXPECT_TRUE(none.Empty());
  EXPECT_TRUE(none.Frecent(kNow).empty());
  EXPECT_TRUE(none.Values("tar", "archive").empty());
  EXPECT_TRUE(History::Unread({}).Values("tar", "archive").empty());
  EXPECT_TRUE(History::Load("/nonexistent/vesk/history").Empty());
}

}  // namespace
