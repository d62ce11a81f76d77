#include "app/memory.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "history/record.h"
#include "history/summary.h"

namespace {

namespace fs = std::filesystem;

// A state folder only the user may write, with a history file in it.
class PastRunsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/vesk-memory-XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    path_ = dir_ + "/history";
  }
  void TearDown() override { fs::remove_all(dir_); }

  void Write(const std::vector<history::Record>& records) {
    std::string bytes;
    for (const history::Record& r : records) bytes += history::Encode(r);
    std::ofstream(path_, std::ios::binary) << bytes;
    ASSERT_EQ(::chmod(path_.c_str(), 0600), 0);
  }

  static std::vector<std::string> Commands(const std::vector<history::Ran>& ranked) {
    std::vector<std::string> out;
    for (const history::Ran& r : ranked) out.emplace_back(r.command);
    return out;
  }

  std::string dir_;
  std::string path_;
};

// The history is read on a thread of its own; what the caller gets is the
// same whether it was ranked there or not, from the whole file or from its
// summary, and the values come from the file either way.
TEST_F(PastRunsTest, GivesTheHistoryReadBesideTheCaller) {
  const std::int64_t now = app::NowSeconds();
  Write({{now - 30, "tar", "tar cf {{archive}}", "", {{"archive", "a.tar", false}}},
         {now - 20, "zip", "zip {{file}}", "", {{"file", "z.zip", false}}},
         {now - 10, "tar", "tar cf {{archive}}", "", {{"archive", "b.tar", false}}}});
  const std::vector<std::string> order = {"tar cf {{archive}}", "zip {{file}}"};
  for (const bool summed : {false, true}) {
    if (summed) history::RewriteSummary(path_, now);
    for (const bool rank : {false, true}) {
      app::PastRuns past(path_, rank);
      EXPECT_EQ(Commands(past.Ranked()), order) << summed << rank;
      EXPECT_EQ(past.Get().Summed(), summed);
      EXPECT_TRUE(past.Get().RanOnPage("zip", "zip {{file}}"));
      const std::vector<history::Value> values = past.Full().Values("tar", "archive");
      ASSERT_EQ(values.size(), 2u) << summed << rank;
      EXPECT_EQ(values[0].value, "b.tar");
      EXPECT_EQ(past.Path(), path_);
    }
  }
}

TEST_F(PastRunsTest, NoFileOrNoPathGivesAnEmptyHistory) {
  for (const std::optional<std::string>& path : {std::optional<std::string>(path_), std::optional<std::string>()}) {
    app::PastRuns past(path, true);
    EXPECT_TRUE(past.Get().Empty());
    EXPECT_TRUE(past.Ranked().empty());
    EXPECT_TRUE(past.Full().Values("tar", "archive").empty());
    EXPECT_EQ(past.Path(), path);
  }
}

// A history no reader asks for is still read to its end before the object
// goes (the thread is joined, never left running).
TEST_F(PastRunsTest, GoesWithoutBeingAsked) {
  Write({{app::NowSeconds(), "tar", "tar xf {{archive}}", "", {}}});
  for (int i = 0; i < 20; ++i) app::PastRuns past(path_, i % 2 == 0);
}

TEST(HistoryPath, TheSettingAndTheFoldersNameTheFile) {
  struct Case {
    const char* setting;
    const char* state;
    const char* home;
    std::optional<std::string> want;
  };
  const Case cases[] = {
      {nullptr, "/s", "/h", "/s/vesk/history"},
      {"on", "", "/h", "/h/.local/state/vesk/history"},
      {"", nullptr, "/h", "/h/.local/state/vesk/history"},
      {"OFF", "/s", "/h", std::nullopt},
      {"sometimes", "/s", "/h", std::nullopt},
      {nullptr, nullptr, nullptr, std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(app::HistoryPath(c.setting, c.state, c.home), c.want)
        << (c.setting ? c.setting : "(unset)");
  }
}

}  // namespace
