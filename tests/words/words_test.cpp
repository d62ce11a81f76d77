#include "words/words.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <optional>
#include <string>
#include <vector>


namespace words {
namespace {

using Stages = std::vector<Stage>;

TEST(TrimSpace, BothEnds) {
  EXPECT_EQ(TrimSpace("\u00a0 ls | wc\u00a0\t"), "ls | wc");
  EXPECT_EQ(TrimSpace("a"), "a");
  EXPECT_EQ(TrimSpace(" \u00a0"), "");
  EXPECT_EQ(TrimSpace("\xc2"), "\xc2");  // a cut sequence is no space
}

TEST(Split, QuotingRules) {
  const struct {
    std::string command;
    Stages want;
  } cases[] = {
      {"echo a  b", {{"echo", "a", "b"}}},
      {"  \t echo\t\ta \n", {{"echo", "a"}}},
      {"printf \"[%s]\\n\" \"a b\" 'c d'", {{"printf", "[%s]\\n", "a b", "c d"}}},
      {"tar xf x.tar --wildcards \"*.html\"", {{"tar", "xf", "x.tar", "--wildcards", "*.html"}}},
      // Quotes are removed; an empty pair is an empty word.
      {"echo '' \"\"", {{"echo", "", ""}}},
      {"echo a\"\"b a\"b c\"d", {{"echo", "ab", "ab cd"}}},
      // Single quotes keep everything.
      {"echo 'a\\b' 'a\"b' '$x' 'a|b'", {{"echo", "a\\b", "a\"b", "$x", "a|b"}}},
      // Double quotes keep everything but the four escapes.
      {"echo \"a\\\"b\" \"a\\\\b\" \"a\\`b\" \"a\\$b\"", {{"echo", "a\"b", "a\\b", "a`b", "a$b"}}},
      {"echo \"a\\nb\" \"it's\" \"a|b\"", {{"echo", "a\\nb", "it's", "a|b"}}},
      // A backslash outside quotes keeps the next character, any one.
      {"echo a\\ b \\\" \\' \\\\ \\|", {{"echo", "a b", "\"", "'", "\\", "|"}}},
      {"echo a\\\xc3\xa9 a\\\u00a0b", {{"echo", "a\xc3\xa9", "a\u00a0b"}}},
      {"echo a\\", {{"echo", "a\\"}}},  // at the very end it stands for itself
      // Nothing is expanded.
      {"echo $HOME ~ * ? > out && x ; y $(z) `w`",
       {{"echo", "$HOME", "~", "*", "?", ">", "out", "&&", "x", ";", "y", "$(z)", "`w`"}}},
      // Unicode white space separates outside quotes only.
      {"echo\u00a0a\u2003b \"c\u00a0d\"", {{"echo", "a", "b", "c\u00a0d"}}},
      {"echo\u00a0a\u00a0\u00a0b", {{"echo", "a", "b"}}},
      {"echo\u0085a\u2003b\u3000c\u2028d", {{"echo", "a", "b", "c", "d"}}},
      {"a\u200bb", {{"a\u200bb"}}},       // zero width space is no Zs
      {"x\xff\xa0y", {{"x\xff\xa0y"}}},  // invalid bytes stay in words
      // "|" separates stages outside quotes only.
      {"ls | wc -l", {{"ls"}, {"wc", "-l"}}},
      {"echo \"a|b\" 'c|d' e\\|f|wc", {{"echo", "a|b", "c|d", "e|f"}, {"wc"}}},
      {"ls||wc", {{"ls"}, {}, {"wc"}}},
      {"|", {{}, {}}},
      {"", {{}}},
      {" \u00a0 ", {{}}},
  };
  for (const auto& c : cases) {
    const auto got = Split(c.command);
    ASSERT_TRUE(got) << c.command << ": " << got.error().Message();
    EXPECT_EQ(*got, c.want) << c.command;
  }
}

TEST(Split, AnUnterminatedQuoteFails) {
  const struct {
    std::string command;
    std::string message;
  } cases[] = {
      {"echo \"a", "unterminated \" quote in the command: echo \"a"},
      {"echo 'a", "unterminated ' quote in the command: echo 'a"},
      {"echo \"it's", "unterminated \" quote in the command: echo \"it's"},
      {"echo 'a\"' \"", "unterminated \" quote in the command: echo 'a\"' \""},
      {"echo \"a\\\"", "unterminated \" quote in the command: echo \"a\\\""},
      {"ls | wc '", "unterminated ' quote in the command: ls | wc '"},
      // The command is shown safely.
      {"echo \x1b[2J'", "unterminated ' quote in the command: echo \xef\xbf\xbd[2J'"},
  };
  for (const auto& c : cases) {
    const auto got = Split(c.command);
    ASSERT_FALSE(got) << c.command;
    EXPECT_EQ(got.error().Message(), c.message);
  }
  EXPECT_TRUE(Split("echo \\\" \\'"));
}

TEST(QuotingAt, TheQuoteOpenBeforeAPlace) {
  const struct {
    std::string command;
    Quoting want;
  } cases[] = {
      {"", Quoting::None},
      {"echo \"a", Quoting::Double},
      {"echo 'a", Quoting::Single},
      {"echo \"a\" b", Quoting::None},
      {"echo \\\"a", Quoting::None},
      {"echo \"a\\\"b", Quoting::Double},
      {"echo 'a\"b", Quoting::Single},
      {"echo \"a'b", Quoting::Double},
      {"echo 'a\\'", Quoting::None},  // no escapes inside single quotes
  };
  for (const auto& c : cases) EXPECT_EQ(QuotingAt(c.command, c.command.size()), c.want) << c.command;
  EXPECT_EQ(QuotingAt("a \"b\" c", 3), Quoting::Double);
  EXPECT_EQ(QuotingAt("a \"b\" c", 99), Quoting::None);
}

TEST(Quote, Table) {
  const struct {
    std::string name;
    Quoting where;
    std::string want;
  } cases[] = {
      {"file.txt", Quoting::None, "file.txt"},
      {"my file.txt", Quoting::None, "my\\ file.txt"},
      {"it's", Quoting::None, "it\\'s"},
      {"a\"b", Quoting::None, "a\\\"b"},
      {"a\\b", Quoting::None, "a\\\\b"},
      {"$(touch pwned)", Quoting::None, "\\$\\(touch\\ pwned\\)"},
      {"a;b|c&d", Quoting::None, "a\\;b\\|c\\&d"},
      {"~x#*?[]{}<>=%^!`", Quoting::None, "\\~x\\#\\*\\?\\[\\]\\{\\}\\<\\>\\=\\%\\^\\!\\`"},
      {"-_./:@+,", Quoting::None, "-_./:@+,"},
      {"caf\xc3\xa9 \xe6\x9d\xb1", Quoting::None, "caf\xc3\xa9\\ \xe6\x9d\xb1"},
      {"a\u00a0b\tc", Quoting::None, "a\\\u00a0b\\\tc"},
      {"", Quoting::None, "''"},
      {"a b", Quoting::Double, "a b"},
      {"a\"b\\c$d", Quoting::Double, "a\\\"b\\\\c\\$d"},
      {"a`b!c", Quoting::Double, "a\"\\`\"b\"\\!\"c"},
      {"it's ~*", Quoting::Double, "it's ~*"},
      {"", Quoting::Double, ""},
      {"it's", Quoting::Single, "it'\\''s"},
      {"a\\b", Quoting::Single, "a'\\\\'b"},
      {"a\"b $x `y` !", Quoting::Single, "a\"b $x `y` !"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Quote(c.name, c.where), c.want) << c.name << " " << static_cast<int>(c.where);
  }
}

// Hostile and ordinary names for the round trips.
const std::vector<std::string>& names() {
  static const std::vector<std::string> n = {
      "plain", "my file.txt", "it's", "a\"b", "a\\b", "a\\", "\\", "$(touch pwned)", "`id`",
      "a;b", "a|b", "a&&b", "~", "~/x", "#x", "-n", "*", "x!y", "a\tb", "a\nb", "\u00a0x",
      "caf\xc3\xa9", "''", "\"\"", "a'b\"c\\d`e$f!g", "\xff\xfe", "", " ",
  };
  return n;
}

TEST(Quote, SplitsBackIntoTheName) {
  const struct {
    Quoting where;
    std::string open, close;
  } places[] = {{Quoting::None, "", ""}, {Quoting::Double, "\"", "\""}, {Quoting::Single, "'", "'"}};
  for (const auto& place : places) {
    for (const std::string& name : names()) {
      const std::string cmd = "echo " + place.open + Quote(name, place.where) + place.close + " z";
      const auto got = Split(cmd);
      ASSERT_TRUE(got) << cmd;
      EXPECT_EQ(*got, (Stages{{"echo", name, "z"}})) << cmd;
      EXPECT_EQ(QuotingAt(place.open + Quote(name, place.where), place.open.size() + Quote(name, place.where).size()), place.where) << cmd;
    }
  }
}

// What `shell -c "printf '%s\0' LINE"` prints: each word the shell
// reads from LINE, NUL-terminated.
std::string shellWords(const std::string& shell, const std::string& line) {
  int fds[2];
  if (::pipe(fds) != 0) return "pipe failed";
  const std::string script = "printf '%s\\0' " + line;
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(fds[1], 1);
    ::dup2(fds[1], 2);
    ::close(fds[0]);
    ::close(fds[1]);
    ::execlp(shell.c_str(), shell.c_str(), "-c", script.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(fds[1]);
  std::string out;
  char buf[4096];
  for (ssize_t n; (n = ::read(fds[0], buf, sizeof buf)) > 0;) out.append(buf, static_cast<std::size_t>(n));
  ::close(fds[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  return out;
}

TEST(Quote, ShellsReadTheNameBack) {
  // A shell's line: bash, zsh and fish read a quoted name as that one name,
  // outside quotes and inside the page's own quotes. Control characters
  // but tab never reach a shell's line, so they are left out here.
  const struct {
    Quoting where;
    std::string open, close;
  } places[] = {{Quoting::None, "", ""}, {Quoting::Double, "\"", "\""}, {Quoting::Single, "'", "'"}};
  for (const char* shell : {"bash", "zsh", "fish"}) {
    for (const auto& place : places) {
      for (const std::string& name : names()) {
        if (name.find('\n') != std::string::npos || name.find('\xff') != std::string::npos) continue;
        const std::string line = place.open + Quote(name, place.where) + place.close;
        EXPECT_EQ(shellWords(shell, line), name + std::string(1, '\0')) << shell << ": " << line;
      }
    }
  }
}

}  // namespace
}  // namespace words

namespace words {
namespace {

TEST(LastWordStart, AfterTheLastBlankOrBarOutsideQuotes) {
  const struct {
    std::string text;
    Quoting from;
    std::size_t want;
  } cases[] = {
      {"", Quoting::None, 0},
      {"abc", Quoting::None, 0},
      {"cp a", Quoting::None, 3},
      {"cp a ", Quoting::None, 5},
      {"my\\ fi", Quoting::None, 0},
      {"\"my fi", Quoting::None, 0},
      {"'my fi", Quoting::None, 0},
      {"x \"a b\"c", Quoting::None, 2},
      {"a|b", Quoting::None, 2},
      {"a\u00a0b", Quoting::None, 3},
      {"my fi", Quoting::Double, 0},   // inside the page's own quotes
      {"a\" b", Quoting::Double, 3},   // the quote closed, then a blank
  };
  for (const auto& c : cases) EXPECT_EQ(LastWordStart(c.text, c.from), c.want) << c.text;
}

TEST(Unquote, TheWordAsTheSplitterReadsIt) {
  const struct {
    std::string text;
    Quoting from;
    std::string want;
  } cases[] = {
      {"", Quoting::None, ""},
      {"plain", Quoting::None, "plain"},
      {"my\\ fi", Quoting::None, "my fi"},
      {"\"my fi", Quoting::None, "my fi"},  // a quote left open is closed
      {"'it'\\''s", Quoting::None, "it's"},
      {"a\\$b", Quoting::Double, "a$b"},
      {"it's", Quoting::Double, "it's"},
      {"x'\\\\'y", Quoting::Single, "x\\y"},
      {"a b", Quoting::None, "a b"},  // no single word: as it is
      {"a|b", Quoting::None, "a|b"},
  };
  for (const auto& c : cases) EXPECT_EQ(Unquote(c.text, c.from), c.want) << c.text;
}

}  // namespace
}  // namespace words

namespace words {
namespace {

TEST(ShellSyntax, WhatAShellWouldActOnOutsideQuotes) {
  using Found = std::vector<std::string>;
  const struct {
    std::string command;
    Found want;
  } cases[] = {
      {"tar xf x.tar", {}},
      {"echo hi > out.txt", {">"}},
      {"echo hi >> log 2> err < in", {">>", "2>", "<"}},
      {"make && make install || echo failed; ls", {"&&", "||", ";"}},
      {"echo $HOME ${USER} $(id) `id` $1 $", {"$HOME", "${USER}", "$(", "`"}},
      {"ls *.txt file?.md ~/x a~b", {"*", "?", "~"}},
      {"ls ~ ~", {"~"}},  // each once
      // Quoted or escaped, nothing is acted on.
      {"tar xf x --wildcards \"*.html\" '$HOME' \\> a\\;b \"a && b\"", {}},
      {"printf \"[%s]\\n\" \"a b\"", {}},
      // A shell expands these inside double quotes too.
      {"echo \"$HOME $(id) `id` * > ~\" '$USER'", {"$HOME", "$(", "`"}},
      {"echo \"\\$HOME\"", {}},
      {"ls | wc -l", {}},  // a pipeline is run as one
      {"echo 2>x a2>y", {"2>", ">"}},
      {"echo a&b", {}},
      {"ls # x #y a#b '#' \\#", {"#"}},  // at a word's start, outside quotes
  };
  for (const auto& c : cases) EXPECT_EQ(ShellSyntax(c.command), c.want) << c.command;
}

}  // namespace
}  // namespace words

namespace words {
namespace {

TEST(OneWord, TheWordOrNone) {
  const struct {
    std::string text;
    Quoting from;
    std::optional<std::string> want;
  } cases[] = {
      {"", Quoting::None, ""},
      {"my\\ file", Quoting::None, "my file"},
      {"'it'\\''s'", Quoting::None, "it's"},
      {"a b", Quoting::Double, "a b"},
      {"a b", Quoting::None, std::nullopt},
      {"a|b", Quoting::None, std::nullopt},
      {"a' b", Quoting::Single, std::nullopt},  // the quote closed, then a blank
  };
  for (const auto& c : cases) EXPECT_EQ(OneWord(c.text, c.from), c.want) << c.text;
}

TEST(ShellQuotingAt, CertainOnlyWhereEveryShellAgrees) {
  const struct {
    std::string text;
    std::optional<Quoting> want;
  } cases[] = {
      {"echo ", Quoting::None},
      {"echo '", Quoting::Single},
      {"echo \"", Quoting::Double},
      {"echo 'a\"b' \"it's ", Quoting::Double},
      {"echo \\' ", Quoting::None},
      {"echo \"a\\\"b ", Quoting::Double},
      {"echo $\"a b\" ", Quoting::None},  // a locale string in bash, "$" and a string in zsh
      {"echo $\"a ", Quoting::Double},
      {"echo \"$HOME\" $x ", Quoting::None},
      {"echo $(id) ", Quoting::None},
      {"echo $(echo ')') '", Quoting::Single},
      {"echo '\\' ", std::nullopt},       // fish: the quotes are still open
      {"echo 'a\\\\' ", Quoting::None},    // fish: an escaped backslash, closed all the same
      {"echo 'it\\'s' ", std::nullopt},    // bash and zsh: open again after "s"
      // The splitter would take the name for one inside single quotes; the
      // shells have closed them (bash and zsh: \' inside $'...'; fish:
      // \' inside '...', after a "$" it refuses).
      {"echo $'it\\'s' ", Quoting::None},
      {"echo $'a' ", Quoting::None},
      {"echo $'a ", std::nullopt},
      {"echo \"$(echo \")\" ", std::nullopt},
      {"echo \"${x:-\"a\"} ", std::nullopt},
      {"echo `echo '` ", std::nullopt},
      {"echo \"`id`\" ", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(ShellQuotingAt(c.text), c.want) << c.text;
}

TEST(IsPlainWord, LettersDigitsAndAFewMarksOnly) {
  for (const char* plain : {"a", "file.txt", "-rf", "dir/sub_1", "user@host:/x+y,z", "caf\xc3\xa9"}) {
    EXPECT_TRUE(IsPlainWord(plain)) << plain;
  }
  for (const char* not_plain : {"", "a b", "it's", "a\"b", "a\\b", "$x", "~", "*", "a=b", "a#b",
                                "a\u00a0b", "\xff", "a\u202eb", "\xc2\x85", "a!b", "%1", "{a}"}) {
    EXPECT_FALSE(IsPlainWord(not_plain)) << not_plain;
  }
}

TEST(EndsInLoneBackslash, OnlyABackslashThatEscapesNothing) {
  const struct {
    std::string text;
    bool want;
  } cases[] = {
      {"echo a\\", true},
      {"\\", true},
      {"echo a\\\\\\", true},
      {"echo a\\\\", false},    // an escaped backslash
      {"echo a\\ ", false},     // an escaped blank
      {"echo 'a\\", false},     // inside quotes
      {"echo \"a\\", false},
      {"echo 'a' b\\", true},
      {"echo", false},
      {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(EndsInLoneBackslash(c.text), c.want) << c.text;
}

// A shell's reading of `before` + word + `after`, with word standing in for
// a marker that reads as itself: what the shell prints for the line with the
// marker, the marker replaced by word. A line the shell refuses to read (no
// word printed) runs nothing, with the marker or with word: "refused".
std::string withMarker(const std::string& shell, const std::string& before, const std::string& after,
                       const std::string& word) {
  std::string out = shellWords(shell, before + "MARK" + after);
  if (out.find('\0') == std::string::npos) return "refused";
  for (std::size_t at = out.find("MARK"); at != std::string::npos; at = out.find("MARK", at + word.size())) {
    out.replace(at, 4, word);
  }
  return out;
}

TEST(ShellQuotingAt, ShellsReadTheNameBackWhereItIsCertain) {
  // Each place of the page's text before a name: where every shell agrees,
  // the name quoted for it reads as the name in bash, zsh and fish, however
  // the words before it read.
  const std::vector<std::string> befores = {
      "x ", "x '", "x \"", "'a\"b' \"it's ", "\\' ", "\"a\\\"b ", "$\"a b\" ", "$\"a ", "a\"b\"",
      "$'it\\'s' ", "'a\\\\' ", "x $'a\\'' '",
  };
  const std::vector<std::string> hostile = {"$(touch pwned)", "it's", "a\\b", "`id`", "a b", "a;b",
                                            "x!y", "~", "a\"b", "-rf", "*"};
  for (const std::string& before : befores) {
    const std::optional<Quoting> where = ShellQuotingAt(before);
    ASSERT_TRUE(where) << before;
    const std::string after = *where == Quoting::Single ? "'" : *where == Quoting::Double ? "\"" : "";
    for (const char* shell : {"bash", "zsh", "fish"}) {
      for (const std::string& name : hostile) {
        const std::string read = shellWords(shell, before + Quote(name, *where) + after);
        EXPECT_EQ(read.find('\0') == std::string::npos ? "refused" : read,
                  withMarker(shell, before, after, name))
            << shell << ": " << before << Quote(name, *where) << after;
      }
    }
  }
}

TEST(ShellQuotingAt, APlainWordReadsAsItselfWhereTheShellsDiffer) {
  // Where the shells differ, whatever each makes of the text around it, a
  // plain word is read as the marker is.
  const std::vector<std::string> befores = {
      "'\\' ", "'it\\'s' ", "$'a ", "\"$(echo \")\" ", "`echo '` ",
  };
  for (const std::string& before : befores) {
    ASSERT_FALSE(ShellQuotingAt(before)) << before;
    for (const char* shell : {"bash", "zsh", "fish"}) {
      for (const char* name : {"-rf", "dir/file.txt", "caf\xc3\xa9", "user@host:x+y,z"}) {
        ASSERT_TRUE(IsPlainWord(name));
        const std::string read = shellWords(shell, before + name + " z");
        EXPECT_EQ(read.find('\0') == std::string::npos ? "refused" : read,
                  withMarker(shell, before, " z", name))
            << shell << ": " << before << name;
      }
    }
  }
}

}  // namespace
}  // namespace words

namespace words {
namespace {

TEST(LineWords, WordsOfAShellLineAndWhereTheyAreSpelt) {
  struct Want {
    std::string word;
    std::size_t start, end;
  };
  const struct {
    std::string line;
    std::size_t max;
    std::vector<Want> want;
  } cases[] = {
      {"", 8, {}},
      {"  sudo  tar xf", 8, {{"sudo", 2, 6}, {"tar", 8, 11}, {"xf", 12, 14}}},
      {"env A='a b' tar", 8, {{"env", 0, 3}, {"A=a b", 4, 11}, {"tar", 12, 15}}},
      {"a\\ b \"c\"d", 8, {{"a b", 0, 4}, {"cd", 5, 9}}},
      {"tar xf a|wc", 8, {{"tar", 0, 3}, {"xf", 4, 6}, {"a", 7, 8}}},  // up to the first bar
      {"git commit -m 'fix", 8, {{"git", 0, 3}, {"commit", 4, 10}, {"-m", 11, 13}, {"fix", 14, 18}}},
      {"a b c d", 2, {{"a", 0, 1}, {"b", 2, 3}}},
      {"'' x", 8, {{"", 0, 2}, {"x", 3, 4}}},
  };
  for (const auto& c : cases) {
    const std::vector<LineWord> got = LineWords(c.line, c.max);
    ASSERT_EQ(got.size(), c.want.size()) << c.line;
    for (std::size_t i = 0; i < got.size(); ++i) {
      EXPECT_EQ(got[i].word, c.want[i].word) << c.line << " " << i;
      EXPECT_EQ(got[i].start, c.want[i].start) << c.line << " " << i;
      EXPECT_EQ(got[i].end, c.want[i].end) << c.line << " " << i;
    }
  }
}

}  // namespace
}  // namespace words
