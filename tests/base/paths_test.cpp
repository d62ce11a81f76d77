/*
 * Checks how a per-user folder is chosen from the environment and how missing directories are
 * made. The first test sets both variables anew for each case and puts them back after it. The
 * second works in a fresh temporary tree and checks modes on disk as well as error texts.
 */
#include "base/paths.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace fs = std::filesystem;

namespace {

// Sets (or, with nullptr, unsets) a variable for the scope.
class Env {
 public:
  Env(const char* name, const char* value) : name_(name) {
    // Copied into a string, because the setenv below may invalidate the pointer getenv returned.
    if (const char* old = std::getenv(name)) old_ = old;
    if (value) {
      setenv(name, value, 1);
    } else {
      unsetenv(name);
    }
  }
  ~Env() {
    if (old_) {
      setenv(name_, old_->c_str(), 1);
    } else {
      unsetenv(name_);
    }
  }
  // A copy would restore the variable a second time, perhaps over a newer value.
  Env(const Env&) = delete;
  Env& operator=(const Env&) = delete;

 private:
  // Only the pointer is kept, so the name must outlive the object, as string literals do.
  const char* name_;
  // Empty means the variable was unset, which differs from being set to "".
  std::optional<std::string> old_;
};

TEST(UserFolder, TheVariableOrHomeWhenAbsolute) {
  struct Case {
    const char* xdg;
    const char* home;
    std::optional<std::string> folder;
  };
  // An empty or relative first variable falls back to HOME plus ".config"; if HOME is not absolute
  // either, there is no folder. Trailing slashes are dropped, so "/x//" gives "/x/vesk".
  const std::vector<Case> cases = {
      {"/x", "/h", "/x/vesk"},
      {"/x//", "/h", "/x/vesk"},
      {"", "/h", "/h/.config/vesk"},
      {nullptr, "/h/", "/h/.config/vesk"},
      {"relative", "/h", "/h/.config/vesk"},
      {nullptr, nullptr, std::nullopt},
      {nullptr, "", std::nullopt},
      {"relative", "relative", std::nullopt},
  };
  for (const Case& c : cases) {
    const Env xdg("XDG_CONFIG_HOME", c.xdg);
    const Env home("HOME", c.home);
    EXPECT_EQ(base::UserFolder("XDG_CONFIG_HOME", ".config"), c.folder)
        << (c.xdg ? c.xdg : "(unset)") << " " << (c.home ? c.home : "(unset)");
  }
}

TEST(MakeFolders, MakesTheMissingOnesAndNamesTheOneThatFails) {
  char tmpl[] = "/tmp/vesk-paths-XXXXXX";
  const fs::path root = ::mkdtemp(tmpl);
  // A fixed mask makes the modes predictable: 022 removes nothing from 0700 or 0755, so a wrongly
  // changed mode would show.
  const mode_t mask = ::umask(022);
  EXPECT_TRUE(base::MakeFolders((root / "a/b/c/").string(), 0700));
  struct stat st {};
  // Looks at a parent, since folders made on the way must get the requested mode too.
  ASSERT_EQ(::stat((root / "a/b").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  EXPECT_TRUE(base::MakeFolders((root / "a/b/c").string(), 0755)) << "again";
  ASSERT_EQ(::stat((root / "a/b/c").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u) << "an existing folder is left as it is";

  std::ofstream(root / "file") << "x";
  const auto inFile = base::MakeFolders((root / "file/d").string(), 0700);
  ASSERT_FALSE(inFile);
  EXPECT_EQ(inFile.error().Message(),
            "could not make the directory " + (root / "file/d").string() + ": not a directory");
  // An existing path counts as success only when it is a directory.
  const auto isFile = base::MakeFolders((root / "file").string(), 0700);
  ASSERT_FALSE(isFile);
  EXPECT_EQ(isFile.error().Message(),
            "could not make the directory " + (root / "file").string() + ": not a directory");
  ::umask(mask);
  fs::remove_all(root);
}

}  // namespace
