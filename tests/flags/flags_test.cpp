#include "flags/argfile.h"
#include "flags/flags.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace flags {
namespace {

// The usage text at 80 columns, the same file the end-to-end tests compare
// the program's own output with.
std::string usage80() {
  std::ifstream in(VESK_SOURCE_DIR "/tests/fixtures/usage-80.txt", std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

const char* const kVersion = "vesk++ version 1.0-alpha\n";

}  // namespace

void PrintTo(const Outcome& o, std::ostream* os) {
  *os << "{exit=" << o.exit << " status=" << o.status << " out=" << testing::PrintToString(o.out)
      << " err=" << testing::PrintToString(o.err) << "}";
}

namespace {

// The command line as the program declares it.
struct Vesk {
  bool clearCache = false, update = false, staticMode = false, random = false, print = false;
  std::vector<std::string> words;
  int width = 80;
  int completerCalls = 0;
  Application app{"vesk"};

  Vesk() {
    app.Flag("clear-cache", 'c', "Clear local repository then clone github.com/vesk-pages/vesk",
             &clearCache);
    app.Flag("update", 'u', "Pulls the latest commits from github.com/vesk-pages/vesk", &update);
    app.Flag("static", 's', "Static mode, application behaves like a conventional vesk client.",
             &staticMode);
    app.Flag("random", 'r', "Random page for testing purposes.", &random);
    app.Arg("command", "Name of the command. (e.g. vesk grep)", &words);
    app.UsageExtension(
        "Environment Variables:\n  VESK_LINESIZE=<int>\n  VESK_STARTINSEARCH=<bool>\n"
        "  VESK_DISABLECOLOR=<bool>\n\nPress ? for controls while application is running.\n");
    app.Version("vesk++ version 1.0-alpha");
    app.HelpShort('h');
    app.VersionShort('v');
    app.UnlistedFlag("print", "Print the finished command.", &print);
    app.ArgCompleter([this] {
      ++completerCalls;
      // Names the page repository may hold but a shell's completion
      // cannot show safely: a line break, an escape sequence, a bidi
      // override, a byte that is not UTF-8.
      return std::vector<std::string>{"tar", "git-commit", "grep", "git-push", "tar", "t\nx",
                                      "t\x1b[2Jx", "t\u202ex", "t\xffx"};
    });
    app.Width([this] { return width; });
  }

  Outcome Parse(const std::vector<std::string>& args) { return app.Parse(args); }
};

Outcome Error(const std::string& message) {
  return {true, 1, "", "vesk: error: " + message + ", try --help\n"};
}
Outcome Version() { return {true, 0, "", kVersion}; }
Outcome Usage() {
  static const std::string text = usage80();
  EXPECT_NE(text, "") << "the usage fixture is missing";
  return {true, 0, "", text};
}
Outcome Goes() { return {}; }

TEST(Parse, WordsAndFlagsFillTheTargets) {
  struct Case {
    std::vector<std::string> args;
    bool c, u, s, r;
    std::vector<std::string> words;
  };
  const Case cases[] = {
      {{}, false, false, false, false, {}},
      {{"tar"}, false, false, false, false, {"tar"}},
      {{"git", "commit"}, false, false, false, false, {"git", "commit"}},
      {{"-s", "tar"}, false, false, true, false, {"tar"}},
      {{"tar", "-s", "x"}, false, false, true, false, {"tar", "x"}},
      {{"--clear-cache", "--update", "--static", "--random"}, true, true, true, true, {}},
      {{"-cu"}, true, true, false, false, {}},
      {{"-srcu", "a"}, true, true, true, true, {"a"}},
      {{"--no-static"}, false, false, false, false, {}},
      {{"-s", "--no-static"}, false, false, false, false, {}},
      {{"--no-static", "-s"}, false, false, true, false, {}},
      {{"--no-random", "--no-update", "--no-clear-cache"}, false, false, false, false, {}},
      {{"--", "-s", "--x", "@nofile", "--"}, false, false, false, false, {"-s", "--x", "@nofile", "--"}},
      {{"-r", "--", "-c"}, false, false, false, true, {"-c"}},
      {{"-", ""}, false, false, false, false, {"-", ""}},
      {{"--help", "--no-help", "tar"}, false, false, false, false, {"tar"}},
      {{"--no-version", "--no-help-man"}, false, false, false, false, {}},
      // A flag left out of the usage text is still a flag.
      {{"--print", "-s", "tar"}, false, false, true, false, {"tar"}},
      {{"--print", "--no-print"}, false, false, false, false, {}},
  };
  for (const Case& c : cases) {
    Vesk v;
    v.words = {"stale"};
    v.staticMode = true;
    SCOPED_TRACE(testing::PrintToString(c.args));
    EXPECT_EQ(v.Parse(c.args), Goes());
    EXPECT_EQ(v.clearCache, c.c);
    EXPECT_EQ(v.update, c.u);
    EXPECT_EQ(v.staticMode, c.s);
    EXPECT_EQ(v.random, c.r);
    EXPECT_EQ(v.words, c.words);
    EXPECT_EQ(v.print, std::find(c.args.begin(), c.args.end(), "--print") != c.args.end() &&
                           std::find(c.args.begin(), c.args.end(), "--no-print") == c.args.end());
  }
}

TEST(Parse, EndingOutcomes) {
  struct Case {
    std::vector<std::string> args;
    Outcome want;
  };
  const Case cases[] = {
      {{"-v"}, Version()},
      {{"--version"}, Version()},
      {{"tar", "-sv"}, Version()},
      // Version acts where it stands: later errors are never seen.
      {{"-v", "--x"}, Version()},
      {{"-vx"}, Version()},
      {{"-v", "@"}, Version()},
      {{"--x", "-v"}, Error("unknown long flag '--x'")},
      {{"-xv"}, Error("unknown short flag '-x'")},
      // Help waits for the whole line.
      {{"-h"}, Usage()},
      {{"--help"}, Usage()},
      {{"-h", "grep"}, Usage()},
      {{"grep", "-sh"}, Usage()},
      {{"-h", "--x"}, Error("unknown long flag '--x'")},
      {{"--x", "-h"}, Error("unknown long flag '--x'")},
      {{"-h", "-v"}, Version()},
      {{"-h", "--", "-v"}, Usage()},
      {{"--no-help", "-h"}, Usage()},
      {{"--x"}, Error("unknown long flag '--x'")},
      {{"--static=true"}, Error("unknown long flag '--static=true'")},
      {{"--no-"}, Error("unknown long flag '--no-'")},
      {{"--no-no-static"}, Error("unknown long flag '--no-no-static'")},
      {{"---s"}, Error("unknown long flag '---s'")},
      {{"--Static"}, Error("unknown long flag '--Static'")},
      {{"-x"}, Error("unknown short flag '-x'")},
      {{"-sx"}, Error("unknown short flag '-x'")},
      {{"-s-"}, Error("unknown short flag '--'")},
      {{"-\xc3\xa9s"}, Error("unknown short flag '-\xc3\xa9'")},
      {{"-\xff"}, Error("unknown short flag '-\xff'")},
      {{"@"}, Error("expected @ file to expand arguments from")},
      {{"tar", "@", "-v"}, Error("expected @ file to expand arguments from")},
  };
  for (const Case& c : cases) {
    Vesk v;
    SCOPED_TRACE(testing::PrintToString(c.args));
    EXPECT_EQ(v.Parse(c.args), c.want);
  }
}

TEST(Parse, HiddenFlagsWriteToStandardOutput) {
  struct Case {
    std::vector<std::string> args;
    std::string starts;
  };
  const Case cases[] = {
      {{"--help-long"}, "usage: vesk [<flags>] [<command>...]\n\nFlags:\n  -h, --help  "},
      {{"tar", "--help-man"}, ".TH \"VESK\" 1 "},
      {{"--completion-script-bash"}, "# bash completion for vesk"},
      {{"--completion-script-zsh"}, "# zsh completion for vesk"},
      // The first in declaration order wins.
      {{"--completion-script-zsh", "--help-man"}, ".TH"},
  };
  for (const Case& c : cases) {
    Vesk v;
    SCOPED_TRACE(testing::PrintToString(c.args));
    const Outcome o = v.Parse(c.args);
    EXPECT_TRUE(o.exit);
    EXPECT_EQ(o.status, 0);
    EXPECT_EQ(o.err, "");
    EXPECT_TRUE(o.out.starts_with(c.starts)) << o.out;
  }
  // Help outranks them, and an error outranks help.
  Vesk v;
  EXPECT_EQ(v.Parse({"--help-man", "-h"}), Usage());
  EXPECT_EQ(v.Parse({"--help-man", "-q"}), Error("unknown short flag '-q'"));
}

TEST(Parse, LongHelpListsHiddenFlagsWithoutTheExtension) {
  Vesk v;
  const Outcome o = v.Parse({"--help-long"});
  for (const char* row : {"      --help-long               Generate long help.\n",
                          "      --completion-bash         Output possible completions for the given args.\n",
                          "  -v, --version                 Show application version.\n",
                          "      --print                   Print the finished command.\n"}) {
    EXPECT_NE(o.out.find(row), std::string::npos) << row;
  }
  EXPECT_EQ(o.out.find("Environment"), std::string::npos);
  EXPECT_TRUE(o.out.ends_with("Args:\n  [<command>]  Name of the command. (e.g. vesk grep)\n\n"));
}

TEST(Parse, WithoutPositionalArgumentAWordIsAnError) {
  bool quiet = false;
  Application app("tool");
  app.Flag("quiet", 'q', "Say less.", &quiet);
  app.Width([] { return 80; });
  EXPECT_EQ(app.Parse(std::vector<std::string>{"-q", "x"}),
            (Outcome{true, 1, "", "tool: error: unexpected argument 'x', try --help\n"}));
  // No version declared: -v is unknown and the usage has no Args section.
  EXPECT_EQ(app.Parse(std::vector<std::string>{"--version"}),
            (Outcome{true, 1, "", "tool: error: unknown long flag '--version', try --help\n"}));
  EXPECT_EQ(app.Parse(std::vector<std::string>{"--help"}).err,
            "usage: tool [<flags>]\n\nFlags:\n"
            "      --help   Show context-sensitive help (also try --help-long and\n"
            "               --help-man).\n"
            "  -q, --quiet  Say less.\n\n");
}

// A scratch directory removed at the end of the test.
class ArgsFileTest : public testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/vesk-flags-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
  }
  void TearDown() override { std::system(("rm -rf '" + dir_ + "'").c_str()); }
  std::string write(const std::string& name, const std::string& text) {
    const std::string path = dir_ + "/" + name;
    std::ofstream(path, std::ios::binary) << text;
    return path;
  }
  std::string dir_;
};

TEST_F(ArgsFileTest, LinesBecomeWords) {
  struct Case {
    std::string text;
    std::vector<std::string> before, after;
    std::vector<std::string> words;
    bool s = false;
  };
  const Case cases[] = {
      {"git\ncommit\n", {}, {}, {"git", "commit"}},
      {"# a comment\n-s\ntar", {}, {}, {"tar"}, true},
      {"a\r\nb\r\n", {}, {}, {"a", "b"}},
      {"a\n\nb\n", {}, {}, {"a", "", "b"}},
      {"", {"x"}, {"y"}, {"x", "y"}},
      {" #not a comment\n", {}, {}, {" #not a comment"}},
      // Words of a file are not expanded again.
      {"@other\n", {}, {}, {"@other"}},
      // "--" in a file ends the flags for the rest of the line.
      {"--\n", {}, {"-s"}, {"-s"}},
      {"-s\n--no-static\n", {}, {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.text));
    const std::string path = write("args", c.text);
    std::vector<std::string> args = c.before;
    args.push_back("@" + path);
    args.insert(args.end(), c.after.begin(), c.after.end());
    Vesk v;
    EXPECT_EQ(v.Parse(args), Goes());
    EXPECT_EQ(v.words, c.words);
    EXPECT_EQ(v.staticMode, c.s);
  }
}

TEST_F(ArgsFileTest, FileWordsKeepTheirOrderRules) {
  Vesk v;
  EXPECT_EQ(v.Parse({"@" + write("v", "-v\n--bad\n")}), Version());
  EXPECT_EQ(v.Parse({"@" + write("e", "--bad\n-v\n")}), Error("unknown long flag '--bad'"));
  EXPECT_EQ(v.Parse({"@" + write("h", "grep\n-h\n")}), Usage());
}

TEST_F(ArgsFileTest, Errors) {
  Vesk v;
  const std::string missing = dir_ + "/no \"such\"\tfile";
  EXPECT_EQ(v.Parse({"@" + missing}),
            Error("failed to open arguments file \"" + dir_ +
                  "/no \\\"such\\\"\\tfile\": no such file or directory"));
  EXPECT_EQ(v.Parse({"@" + dir_}), Error("failed to read arguments from \"" + dir_ +
                                         "\": is a directory"));
  if (geteuid() != 0) {
    const std::string locked = write("locked", "x\n");
    chmod(locked.c_str(), 0);
    EXPECT_EQ(v.Parse({"@" + locked}),
              Error("failed to open arguments file \"" + locked + "\": permission denied"));
  }
  // An endless or huge file is cut off at the limit.
  EXPECT_EQ(v.Parse({"@/dev/zero"}),
            Error("failed to read arguments from \"/dev/zero\": the file is larger than 1 MiB"));
  const std::string limit = write("limit", std::string(flags::kMaxArgsFileBytes - 4, '#') + "\ntar");
  EXPECT_EQ(v.Parse({"@" + limit}), Goes());
  EXPECT_EQ(v.words, std::vector<std::string>{"tar"});
  const std::string over = write("over", std::string(flags::kMaxArgsFileBytes, '#') + "\n");
  EXPECT_EQ(v.Parse({"@" + over}), Error("failed to read arguments from \"" + over +
                                         "\": the file is larger than 1 MiB"));
  // The first failing word decides, and words after it are not read.
  EXPECT_EQ(v.Parse({"@" + missing, "@"}),
            Error("failed to open arguments file \"" + dir_ +
                  "/no \\\"such\\\"\\tfile\": no such file or directory"));
}

TEST(Complete, Candidates) {
  struct Case {
    std::vector<std::string> words;
    std::string out;
  };
  const Case cases[] = {
      {{}, "git-commit\ngit-push\ngrep\ntar\n"},
      {{""}, "git-commit\ngit-push\ngrep\ntar\n"},
      {{"g"}, "git-commit\ngit-push\ngrep\n"},
      {{"gi"}, "git-commit\ngit-push\n"},
      {{"x"}, ""},
      {{"t"}, "tar\n"},
      // Earlier words are joined with "-" into the name being completed.
      {{"git", ""}, "commit\npush\n"},
      {{"git", "c"}, "commit\n"},
      {{"-s", "git", "--bad", "p"}, "push\n"},
      {{"tar", ""}, ""},
      {{"-"}, "--help\n--clear-cache\n--update\n--static\n--random\n--version\n"},
      {{"--"}, "--help\n--clear-cache\n--update\n--static\n--random\n--version\n"},
      {{"--s"}, "--static\n"},
      {{"--no-"}, "--no-help\n--no-clear-cache\n--no-update\n--no-static\n--no-random\n--no-version\n"},
      {{"--no-u"}, "--no-update\n"},
      {{"--help-"}, ""},
      {{"--", "-"}, ""},
      {{"--", "t"}, "tar\n"},
      {{"--", "-s", ""}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.words));
    Vesk v;
    std::vector<std::string> args = {"--completion-bash"};
    args.insert(args.end(), c.words.begin(), c.words.end());
    EXPECT_EQ(v.Parse(args), (Outcome{true, 0, c.out, ""}));
  }
}

TEST(Complete, CompletionModeIgnoresErrorsAndHelp) {
  Vesk v;
  EXPECT_EQ(v.Parse({"--x", "-v", "-h", "@", "--completion-bash", "t"}),
            (Outcome{true, 0, "tar\n", ""}));
  EXPECT_EQ(v.Parse({"--completion-bash", "-"}).out.find("--help\n"), 0u);
  EXPECT_EQ(v.completerCalls, 1) << "names are listed only when a name is completed";
  // After "--" it is a word like any other.
  EXPECT_EQ(v.Parse({"--", "--completion-bash"}), Goes());
  EXPECT_EQ(v.words, std::vector<std::string>{"--completion-bash"});
}

// Found by fuzzing: a name with a line break came out as several bogus
// candidates, one of them not even starting with the typed word.
TEST(Complete, NamesWithLineBreaksAreLeftOut) {
  std::vector<std::string> words;
  Application app("tool");
  app.Arg("name", "A name.", &words);
  app.ArgCompleter([] { return std::vector<std::string>{"ok", "bad\n-c", "b\n", "\n"}; });
  EXPECT_EQ(app.Parse(std::vector<std::string>{"--completion-bash", ""}), (Outcome{true, 0, "ok\n", ""}));
  EXPECT_EQ(app.Parse(std::vector<std::string>{"--completion-bash", "b"}), (Outcome{true, 0, "", ""}));
}

TEST(Complete, NoCompleterOffersNoNames) {
  std::vector<std::string> words;
  Application app("tool");
  app.Arg("name", "A name.", &words);
  EXPECT_EQ(app.Parse(std::vector<std::string>{"--completion-bash", ""}), (Outcome{true, 0, "", ""}));
}

}  // namespace
}  // namespace flags
