/*
 * Exercises the history store through real files in scratch folders: where the file lives, how the
 * setting that turns recording off is read, and what Append leaves on disk. Append writes records
 * built mostly by tarRecord, and the outcome is checked either as raw bytes and file modes or by
 * loading the file again through History. Some tests damage the file or its folder in between, to
 * pin down which lines reading skips and which files both reading and appending refuse. The last
 * test has several forked processes share one path.
 */
#include "history/store.h"

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "history/recall.h"
#include "../support/scratch.h"

namespace {

using testing_support::ReadBytes;
using testing_support::WriteBytes;

using history::Append;
using history::Record;

// The single value is named archive on page tar, the pair readValues asks for, so a record built
// here can be recognised by its value.
Record tarRecord(std::int64_t time, std::string value = "a.tar") {
  return {time, "tar", "tar -xf {{archive}}", "", {{"archive", std::move(value)}}};
}

// The records the file holds, read back as vesk reads them.
std::vector<std::string> readValues(const std::string& path) {
  std::vector<std::string> out;
  // Values gives each distinct value once, newest first, so a test that counts records this way
  // needs a different value in each. The large limit keeps the list from being cut.
  for (const history::Value& v : history::History::Load(path).Values("tar", "archive", 1'000'000)) {
    out.push_back(v.value);
  }
  return out;
}

TEST(FilePath, StateHomeThenHome) {
  EXPECT_EQ(history::FilePath("/s", "/h"), "/s/vesk/history");
  EXPECT_EQ(history::FilePath("", "/h"), "/h/.local/state/vesk/history");
  EXPECT_EQ(history::FilePath(nullptr, "/h"), "/h/.local/state/vesk/history");
  // A relative state home is passed over like an unset one. With no absolute home to fall back on
  // either, there is no path at all.
  EXPECT_EQ(history::FilePath("relative", "/h"), "/h/.local/state/vesk/history");
  EXPECT_EQ(history::FilePath(nullptr, "relative"), std::nullopt);
  EXPECT_EQ(history::FilePath(nullptr, nullptr), std::nullopt);
}

TEST(TurnedOff, OnOrOffElseAnError) {
  const struct {
    const char* setting;
    bool off;
  } settings[] = {{"off", true}, {"OFF", true}, {"Off", true}, {nullptr, false},
                  {"", false},   {"on", false}, {"ON", false}};
  for (const auto& c : settings) {
    const base::Result<bool> off = history::TurnedOff(c.setting);
    // A null setting is printed as "unset", since streaming a null char pointer is undefined.
    ASSERT_TRUE(off) << (c.setting ? c.setting : "unset");
    EXPECT_EQ(*off, c.off) << (c.setting ? c.setting : "unset");
  }
  const struct {
    const char* setting;
    std::string message;
  } bad[] = {{"bogus", "VESK_HISTORY must be on or off, not \"bogus\""},
             {"offline", "VESK_HISTORY must be on or off, not \"offline\""},
             {"0", "VESK_HISTORY must be on or off, not \"0\""},
             {" off", "VESK_HISTORY must be on or off, not \" off\""}};
  // The whole setting has to match and nothing is trimmed: "offline" and " off" are errors, not
  // loose spellings of off.
  for (const auto& c : bad) {
    const base::Result<bool> off = history::TurnedOff(c.setting);
    ASSERT_FALSE(off) << c.setting;
    EXPECT_EQ(off.error().Message(), c.message);
  }
  // A setting's odd bytes are shown safely, never sent to the terminal.
  const base::Result<bool> escape = history::TurnedOff("\x1b]0;x\a");
  ASSERT_FALSE(escape);
  EXPECT_EQ(escape.error().Message().find('\x1b'), std::string::npos);
}

TEST(Append, MakesAPrivateFileInAPrivateFolder) {
  testing_support::Scratch scratch("vesk-history");
  // The test makes neither state nor vesk itself, so the first Append has to create the folders as
  // well as the file.
  const std::string path = scratch.Path("state/vesk/history");
  ASSERT_TRUE(Append(path, tarRecord(1)));
  ASSERT_TRUE(Append(path, tarRecord(2, "b.tar")));
  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  // The mask drops the file type bits that st_mode also carries, leaving the permissions.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  ASSERT_EQ(::stat(scratch.Path("state/vesk").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  // The empty language field shows as two tabs in a row, and the = before each value marks it as a
  // value rather than text as typed.
  EXPECT_EQ(ReadBytes(path), "v2\t1\ttar\ttar -xf {{archive}}\t\tarchive\t=a.tar\n"
                         "v2\t2\ttar\ttar -xf {{archive}}\t\tarchive\t=b.tar\n");
}

TEST(Append, NeverWritesASecretValue) {
  testing_support::Scratch scratch("vesk-history");
  const std::string path = scratch.Path("history");
  ASSERT_TRUE(Append(path, {1, "sshpass", "sshpass -p {{password}} ssh {{user@host}}", "",
                            {{"password", "hunter2"}, {"user@host", "me@box"}}}));
  const std::string bytes = ReadBytes(path);
  EXPECT_EQ(bytes.find("hunter2"), std::string::npos) << bytes;
  // Finding the other value shows that the record was written without its password, not refused as
  // a whole.
  EXPECT_NE(bytes.find("me@box"), std::string::npos) << bytes;
}

TEST(Append, EndsALineCutShortFirst) {
  testing_support::Scratch scratch("vesk-history");
  const std::string path = scratch.Path("history");
  ASSERT_TRUE(Append(path, tarRecord(1, "first.tar")));
  // A process that died in the middle of its write.
  WriteBytes(path, ReadBytes(path) + "v1\t2\ttar\ttar -xf {{arch");
  ::chmod(path.c_str(), 0600);
  // Without a line feed put in first, this record would run on from "{{arch" and both would be
  // lost as one bad line.
  ASSERT_TRUE(Append(path, tarRecord(3, "third.tar")));
  EXPECT_EQ(readValues(path), (std::vector<std::string>{"third.tar", "first.tar"}));
}

TEST(History, ReadingSkipsBadAndCutLines) {
  testing_support::Scratch scratch("vesk-history");
  const std::string path = scratch.Path("history");
  WriteBytes(path,
        "v1\t1\ttar\ttar -xf {{archive}}\t\tarchive\tone.tar\n"
        "garbage line\n"
        "v1\tnot-a-time\ttar\ttar -xf {{archive}}\t\tarchive\tbad.tar\n"
        "\xff\xfe\n"
        "v1\t2\ttar\ttar -xf {{archive}}\t\tarchive\ttwo.tar\n"
        "v1\t3\ttar\ttar -xf {{archive}}\t\tarchive\tcut.tar");
  ::chmod(path.c_str(), 0600);
  // The last line has all its fields and would decode; only its missing line feed keeps it out,
  // which leaves one.tar and two.tar.
  EXPECT_EQ(history::History::Load(path).Size(), 2u);
  EXPECT_EQ(readValues(path), (std::vector<std::string>{"two.tar", "one.tar"}));
}

// Files and folders that someone else could have written are never read
// nor appended to.
TEST(History, UntrustedFilesAreLeftAlone) {
  const struct {
    const char* what;
    // An ASSERT that fails inside one of these functions returns from that function only; the test
    // is marked failed but the loop below goes on.
    void (*spoil)(const std::string& dir, const std::string& file);
  } cases[] = {
      {"mode 666", [](const std::string&, const std::string& f) { ::chmod(f.c_str(), 0666); }},
      {"group-writable", [](const std::string&, const std::string& f) { ::chmod(f.c_str(), 0620); }},
      {"another user's file",
       [](const std::string&, const std::string& f) { ASSERT_EQ(::chown(f.c_str(), 12345, 12345), 0); }},
      {"a folder others may write",
       [](const std::string& d, const std::string&) { ::chmod(d.c_str(), 0777); }},
      {"another user's folder",
       [](const std::string& d, const std::string&) { ASSERT_EQ(::chown(d.c_str(), 12345, 12345), 0); }},
      {"a link to a file",
       [](const std::string& d, const std::string& f) {
         ::rename(f.c_str(), (d + "/real").c_str());
         // The target is relative to the link's own folder, so the link leads to the intact file
         // and only being a link can cause the refusal.
         ASSERT_EQ(::symlink("real", f.c_str()), 0);
       }},
      {"a fifo",
       [](const std::string&, const std::string& f) {
         ::unlink(f.c_str());
         // A plain blocking open of a fifo for reading waits for a writer, so code that opened it
         // that way would hang here instead of failing.
         ASSERT_EQ(::mkfifo(f.c_str(), 0600), 0);
       }},
  };
  // This skips every case when not run as root, including those that only change a mode.
  if (::geteuid() != 0) GTEST_SKIP() << "changing a file's owner needs root";
  for (const auto& c : cases) {
    testing_support::Scratch scratch("vesk-history");
    const std::string dir = scratch.Path("vesk");
    const std::string path = dir + "/history";
    // A record is in place before the spoiling, so an empty history afterwards comes from the
    // refusal and not from an empty file.
    ASSERT_TRUE(Append(path, tarRecord(1)));
    c.spoil(dir, path);
    EXPECT_TRUE(history::History::Load(path).Empty()) << c.what;
    EXPECT_FALSE(Append(path, tarRecord(2))) << c.what;
    ::chmod(dir.c_str(), 0700);
  }
}

TEST(Append, CompactsToTheNewestRecords) {
  testing_support::Scratch scratch("vesk-history");
  const std::string path = scratch.Path("history");
  // Times 1000 to 1099 and four-digit values give every record the same encoded length, so the
  // bound is exactly 20 lines.
  const std::size_t line = history::Encode(tarRecord(1000, "v0000.tar")).size();
  const std::size_t bound = 20 * line;
  for (int i = 0; i < 100; ++i) {
    char value[16];
    std::snprintf(value, sizeof value, "v%04d.tar", i);
    ASSERT_TRUE(Append(path, tarRecord(1000 + i, value), bound));
    EXPECT_LE(ReadBytes(path).size(), bound) << i;
  }
  const std::vector<std::string> values = readValues(path);
  ASSERT_FALSE(values.empty());
  // Compaction may drop old records but has to leave at least half of what the bound can hold.
  EXPECT_GE(values.size(), 10u);
  EXPECT_EQ(values.front(), "v0099.tar");
  // Newest first, with nothing missing between the kept ones.
  for (std::size_t i = 0; i < values.size(); ++i) {
    char want[16];
    // Counts down from the last append: index 0 wants v0099.tar, index 9 wants v0090.tar. At most
    // 20 lines fit, so 99 - i stays above zero.
    std::snprintf(want, sizeof want, "v%04zu.tar", 99 - i);
    EXPECT_EQ(values[i], want);
  }
  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

// Several processes appending at once, with compactions among them: every
// line stays whole, and without compaction none is lost.
TEST(Append, ProcessesAppendingAtOnceNeverMixLines) {
  const struct {
    const char* what;
    std::size_t bound;
  } cases[] = {{"no compaction", history::kMaxFileBytes}, {"compacting", 4096}};
  for (const auto& c : cases) {
    testing_support::Scratch scratch("vesk-history");
    const std::string path = scratch.Path("history");
    constexpr int kProcesses = 6;
    constexpr int kEach = 150;
    std::vector<pid_t> children;
    for (int p = 0; p < kProcesses; ++p) {
      const pid_t pid = ::fork();
      ASSERT_GE(pid, 0);
      // A child leaves through _exit on both paths, so it never returns into this loop to fork
      // children of its own, nor runs the parent's exit handlers.
      if (pid == 0) {
        for (int i = 0; i < kEach; ++i) {
          // Long values, so that a mixed write would show.
          const std::string value = std::to_string(p) + "-" + std::to_string(i) + "-" +
                                    std::string(200, static_cast<char>('a' + p));
          // A gtest failure recorded in a child would stay in the child's memory, so the error
          // goes to stderr and the exit status tells the parent.
          if (auto st = Append(path, tarRecord(1 + i, value), c.bound); !st) {
            std::fprintf(stderr, "%s\n", st.error().Message().c_str());
            ::_exit(1);
          }
        }
        ::_exit(0);
      }
      children.push_back(pid);
    }
    // All children must have ended before the file is read, or the line count could be taken too
    // early.
    for (const pid_t pid : children) {
      int status = 0;
      ASSERT_EQ(::waitpid(pid, &status, 0), pid);
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << c.what;
    }
    const std::string bytes = ReadBytes(path);
    std::size_t lines = 0;
    for (std::size_t at = 0, nl; (nl = bytes.find('\n', at)) != std::string::npos; at = nl + 1) {
      ++lines;
      const auto r = history::Decode(std::string_view(bytes).substr(at, nl - at));
      ASSERT_TRUE(r) << c.what << ": " << bytes.substr(at, nl - at);
      const std::string& v = r->values.at(0).value;
      // The leading digit names the writer, which fixes the filler: a value starting with 3 must
      // end in 200 times d. This holds for single-digit process numbers only.
      EXPECT_EQ(v.substr(v.size() - 200), std::string(200, v[0] - '0' + 'a')) << v;
    }
    // The loop above sees only lines that end in a line feed; this catches a cut tail after them.
    EXPECT_EQ(bytes.back(), '\n');
    if (c.bound == history::kMaxFileBytes) {
      EXPECT_EQ(lines, std::size_t{kProcesses * kEach});
    } else {
      // 900 records of over 200 bytes each cannot fit in 4096, so here lines must have been
      // dropped and only the size and some survivors can be checked.
      EXPECT_LE(bytes.size(), c.bound);
      EXPECT_GT(lines, 0u);
    }
  }
}

}  // namespace
