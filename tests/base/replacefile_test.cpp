#include "base/replacefile.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

namespace {

namespace fs = std::filesystem;

std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// The new bytes replace the old whole, in a file only its owner may read
// (histories and indexes are private), and nothing else is left in the
// folder; a folder the file cannot be made in leaves the old file as it was.
TEST(ReplaceFile, ReplacesWholeInAPrivateFileAndLeavesNothingBehind) {
  char tmpl[] = "/tmp/vesk-replace-XXXXXX";
  ASSERT_NE(::mkdtemp(tmpl), nullptr);
  const std::string dir = tmpl;
  const std::string path = dir + "/file";
  std::ofstream(path) << "old";
  ASSERT_TRUE(base::ReplaceFile(path, "new bytes"));
  EXPECT_EQ(Slurp(path), "new bytes");
  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);

  if (::geteuid() != 0) {
    ASSERT_EQ(::chmod(dir.c_str(), 0500), 0);
    EXPECT_FALSE(base::ReplaceFile(path, "newer"));
    EXPECT_EQ(Slurp(path), "new bytes");
    ASSERT_EQ(::chmod(dir.c_str(), 0700), 0);
  }
  EXPECT_FALSE(base::ReplaceFile(dir + "/no-such-folder/file", "x"));
  fs::remove_all(dir);
}

}  // namespace
