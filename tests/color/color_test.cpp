#include "color/color.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "../support/term_fakes.h"

namespace {

// The rule is fixed at the first call, so each case decides it in a child
// process with its own environment and standard output.
TEST(ColorRule, OffForDumbTerminalsPipesAndNoColor) {
  struct Case {
    const char* name;
    const char* term;     // null: unset
    const char* noColor;  // null: unset
    bool terminal;        // standard output a terminal
    bool enabled;
  };
  const Case cases[] = {
      {"terminal", "xterm-256color", nullptr, true, true},
      {"no TERM at all", nullptr, nullptr, true, true},
      {"TERM=dumb", "dumb", nullptr, true, false},
      {"output into a pipe", "xterm", nullptr, false, false},
      {"NO_COLOR set", "xterm", "1", true, false},
      {"NO_COLOR empty", "xterm", "", true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing_term::Pty pty;
    testing_term::Pipe pipe;
    ASSERT_GE(pty.slave, 0);
    const pid_t pid = fork();
    if (pid == 0) {
      c.term ? setenv("TERM", c.term, 1) : unsetenv("TERM");
      c.noColor ? setenv("NO_COLOR", c.noColor, 1) : unsetenv("NO_COLOR");
      dup2(c.terminal ? pty.slave : pipe.w, STDOUT_FILENO);
      const bool enabled = color::Enabled();
      // Fixed once: a later change of the environment changes nothing.
      setenv("TERM", "dumb", 1);
      const bool again = color::Enabled();
      const std::string wrapped = color::Wrap("x", color::kCyan);
      const bool rightText = wrapped == (enabled ? "\x1b[36mx\x1b[0m" : "x");
      _exit(enabled == again && rightText ? (enabled ? 10 : 11) : 1);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), c.enabled ? 10 : 11);
  }
}

}  // namespace

namespace {

TEST(Sgr, OpenersAndGroups) {
  struct Case {
    std::vector<std::int64_t> params;
    bool resetFirst;
    std::string opener;
  };
  const Case cases[] = {
      {{}, false, "\x1b[m"},
      {{36}, false, "\x1b[36m"},
      {{1, 4, 94}, false, "\x1b[1;4;94m"},
      {{}, true, "\x1b[0m"},
      {{36}, true, "\x1b[0;36m"},
      {{2, 6}, true, "\x1b[0;2;6m"},
  };
  for (const Case& c : cases) {
    std::string out = "x";
    color::AppendOpener(out, c.params, c.resetFirst);
    EXPECT_EQ(out, "x" + c.opener);
  }
  EXPECT_EQ(color::Group("? ", {color::kGreen, color::kBold}), "\x1b[32;1m? \x1b[0m");
  EXPECT_EQ(color::Group("", {color::kRed}), "\x1b[31m\x1b[0m");
}

}  // namespace
