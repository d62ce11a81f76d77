#include "history/summary.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <ctime>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "history/recall.h"
#include "history/store.h"
#include "../support/scratch.h"

namespace {

using testing_support::ReadBytes;
using testing_support::WriteBytes;

using history::Record;

constexpr std::int64_t kDay = 24 * 60 * 60;

struct Fixture {
  testing_support::Scratch scratch{"vesk-summary"};
  std::string dir = scratch.Path("state");
  std::string path = dir + "/history";
  std::int64_t now = std::time(nullptr);

  // Three runs of tar's tip, one of ls's, recorded as vesk records them.
  Fixture() {
    const std::vector<Record> runs = {
        {now - 40 * kDay, "tar", "tar -xf {{archive}}", "", {{"archive", "a.tar"}}},
        {now - 2 * kDay, "tar", "tar -xf {{archive}}", "", {{"archive", "b.tar"}}},
        {now - 1, "ls", "ls -l {{dir}}", "", {{"dir", "x"}}},
        {now, "tar", "tar -xf {{archive}}", "", {{"archive", "c\tx.tar"}}},
        {now, "odd\\page", "echo \"a\\tb\" {{x}}", "", {}},
    };
    for (const Record& r : runs) EXPECT_TRUE(history::Append(path, r));
    // The summary is stamped with the time of the last append, which may
    // be a second past the records' time: read it as of then.
    now = std::time(nullptr);
  }
};

// What the first frame asks of a history, to compare the summary's answers
// with the whole file's.
std::string answers(const history::History& h, std::int64_t now) {
  std::string out;
  for (const history::Ran& r : h.Frecent(now)) {
    out += std::string(r.command) + " " + std::to_string(r.score) + " " + std::to_string(r.last) + "\n";
  }
  for (const char* page : {"tar", "ls", "odd\\page", "none"}) {
    out += std::string(page) + ":";
    auto commands = h.CommandsOnPage(page);
    std::sort(commands.begin(), commands.end());
    for (const auto& c : commands) out += " " + c;
    out += "\n";
  }
  return out;
}

TEST(Summary, AppendsKeepItInStepWithTheWholeFile) {
  Fixture f;
  const auto summed = history::LoadSummary(f.path, f.now);
  ASSERT_TRUE(summed);
  EXPECT_TRUE(summed->Summed());
  const history::History whole = history::History::Load(f.path);
  EXPECT_FALSE(whole.Summed());
  EXPECT_EQ(answers(*summed, f.now), answers(whole, f.now));
  EXPECT_TRUE(summed->RanOnPage("ls", "ls -l {{dir}}"));
  EXPECT_FALSE(summed->RanOnPage("tar", "ls -l {{dir}}"));
  // The summary holds no values.
  EXPECT_EQ(ReadBytes(history::SummaryPath(f.path)).find("b.tar"), std::string::npos);
  struct stat st {};
  ASSERT_EQ(::stat(history::SummaryPath(f.path).c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST(Summary, OutOfStepIsMadeAgainByTheNextAppend) {
  Fixture f;
  // A record written by something that left the summary alone.
  std::ofstream(f.path, std::ios::app)
      << history::Encode({f.now, "ls", "ls -a", "", {}});
  EXPECT_FALSE(history::LoadSummary(f.path, f.now));
  ASSERT_TRUE(history::Append(f.path, {f.now, "ls", "ls -l {{dir}}", "", {}}));
  f.now = std::time(nullptr);
  const auto summed = history::LoadSummary(f.path, f.now);
  ASSERT_TRUE(summed);
  EXPECT_EQ(answers(*summed, f.now), answers(history::History::Load(f.path), f.now));
}

TEST(Summary, CompactionMakesItAgain) {
  Fixture f;
  for (int i = 0; i < 40; ++i) {
    ASSERT_TRUE(history::Append(f.path, {f.now, "ls", "ls -l {{dir}}", "", {}}, 2048));
  }
  f.now = std::time(nullptr);
  const auto summed = history::LoadSummary(f.path, f.now);
  ASSERT_TRUE(summed);
  EXPECT_EQ(answers(*summed, f.now), answers(history::History::Load(f.path), f.now));
}

// Anything amiss with the summary, or a history that moved on, leaves it
// out: the caller reads the whole file instead.
TEST(Summary, AnythingAmissIsNoSummary) {
  const std::vector<std::pair<const char*, std::function<void(Fixture&, const std::string&)>>> cases = {
      {"missing", [](Fixture&, const std::string& s) { ::unlink(s.c_str()); }},
      {"empty", [](Fixture&, const std::string& s) { WriteBytes(s, ""); }},
      {"mode 666", [](Fixture&, const std::string& s) { ::chmod(s.c_str(), 0666); }},
      {"group-writable", [](Fixture&, const std::string& s) { ::chmod(s.c_str(), 0620); }},
      {"another user's", [](Fixture&, const std::string& s) { ASSERT_EQ(::chown(s.c_str(), 12345, 12345), 0); }},
      {"a folder others may write", [](Fixture& f, const std::string&) { ::chmod(f.dir.c_str(), 0777); }},
      {"a link",
       [](Fixture& f, const std::string& s) {
         const std::string real = f.dir + "/elsewhere";
         ASSERT_EQ(::rename(s.c_str(), real.c_str()), 0);
         ASSERT_EQ(::symlink(real.c_str(), s.c_str()), 0);
       }},
      {"a fifo", [](Fixture&, const std::string& s) { ::unlink(s.c_str()); ::mkfifo(s.c_str(), 0600); }},
      {"the history grew",
       [](Fixture& f, const std::string&) { std::ofstream(f.path, std::ios::app) << "v1\t1\tx\ty\t\n"; }},
      {"the history replaced",
       [](Fixture& f, const std::string&) {
         // The old file is kept aside, as a rename over it would leave it
         // until closed: an unlinked file's inode may be given straight to
         // the new one, within the same tick of the file times.
         const std::string bytes = ReadBytes(f.path);
         ASSERT_EQ(::rename(f.path.c_str(), (f.path + ".old").c_str()), 0);
         WriteBytes(f.path, bytes);
         ::chmod(f.path.c_str(), 0600);
       }},
      {"the history untrusted", [](Fixture& f, const std::string&) { ::chmod(f.path.c_str(), 0666); }},
      {"the history gone", [](Fixture& f, const std::string&) { ::unlink(f.path.c_str()); }},
      {"two days old", [](Fixture& f, const std::string&) { f.now += 2 * kDay; }},
      {"from the future", [](Fixture& f, const std::string&) { f.now -= 60; }},
  };
  for (const auto& [name, spoil] : cases) {
    SCOPED_TRACE(name);
    Fixture f;
    ASSERT_TRUE(history::LoadSummary(f.path, f.now));
    spoil(f, history::SummaryPath(f.path));
    EXPECT_FALSE(history::LoadSummary(f.path, f.now));
  }
}

// A summary whose lines do not all read is left out whole.
TEST(Summary, BadLinesAreNoSummary) {
  const std::vector<std::pair<const char*, std::string>> cases = {
      {"an unknown version", "s2"},
      {"a short first line", "s1\t1\t2"},
      {"a score of 0", "0\t1\ttar\ttar -xf {{archive}}"},
      {"letters for a score", "1x\t1\ttar\ttar"},
      {"no command", "100\t1\ttar"},
      {"an extra field", "100\t1\ttar\ttar\tmore"},
      {"an empty page", "100\t1\t\ttar"},
      {"an unknown escape", "100\t1\ttar\ttar \\q"},
      {"bad UTF-8", "100\t1\ttar\ttar \xff"},
      {"a page too long", "100\t1\t" + std::string(300, 'p') + "\ttar"},
  };
  for (const auto& [name, line] : cases) {
    SCOPED_TRACE(name);
    Fixture f;
    const std::string s = history::SummaryPath(f.path);
    std::string bytes = ReadBytes(s);
    if (line.starts_with("s")) {
      bytes = line + "\n" + bytes.substr(bytes.find('\n') + 1);
    } else {
      bytes += line + "\n";
    }
    WriteBytes(s, bytes);
    EXPECT_FALSE(history::LoadSummary(f.path, f.now));
  }
  // Cut short: no line feed at the end.
  Fixture f;
  const std::string s = history::SummaryPath(f.path);
  const std::string bytes = ReadBytes(s);
  WriteBytes(s, bytes.substr(0, bytes.size() - 1));
  EXPECT_FALSE(history::LoadSummary(f.path, f.now));
}

}  // namespace
