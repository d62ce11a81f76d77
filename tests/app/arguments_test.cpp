#include "app/arguments.h"

#include <stdlib.h>

#include <gtest/gtest.h>

#include <algorithm>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "history/recall.h"
#include "history/record.h"

namespace app {
namespace {

namespace fs = std::filesystem;
using lineedit::Suggestion;

TEST(GetFileExtension, Table) {
  const std::pair<std::string, std::string> cases[] = {
      {"file.txt", ".txt"},
      {"archive.tar.gz", ".gz"},
      {"notes.md", ".md"},
      {"archive.tar", ".tar"},
      {"image.jpeg", ""},  // four code points after the dot
      {"dir/name", ""},
      {"../up.sh", ""},    // holds ".."
      {"a..b", ""},
      {"x", ""},           // shorter than two bytes
      {".c", ".c"},
      {"a.", "."},
      {"file", ""},
      {"f.\xC3\xA9\xC3\xA9\xC3\xA9", ".\xC3\xA9\xC3\xA9\xC3\xA9"},  // code points, not bytes
      {"f.\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9", ""},
  };
  for (const auto& [name, want] : cases) EXPECT_EQ(GetFileExtension(name), want) << name;
}

TEST(RemoveDuplicates, KeepsTheFirstOfEachInOrder) {
  const std::vector<Suggestion> in = {{"b", ""}, {"a", ""}, {"b", ""}, {"a", "x"}, {"c", ""},
                                      {"a", ""}, {"a", "x"}};
  const std::vector<Suggestion> want = {{"b", ""}, {"a", ""}, {"a", "x"}, {"c", ""}};
  EXPECT_EQ(RemoveDuplicates(in), want);
  EXPECT_EQ(RemoveDuplicates({}), std::vector<Suggestion>{});
}

pages::Command command(std::string text) {
  return pages::Command{text};
}

// The command filled in by SuggestCommandWith, each line it asks for
// answered with the next of values (an empty line once they run out).
std::string filledIn(const pages::Command& cmd, const std::vector<std::string>& values) {
  std::size_t k = 0;
  auto tip = std::make_shared<pages::Tip>(pages::Tip{"d", cmd});
  auto out = SuggestCommandWith(tip, [&](const lineedit::Settings&) -> base::Result<std::string> {
    return k < values.size() ? values[k++] : std::string();
  });
  return out ? *out : "error: " + out.error().Message();
}

TEST(FilledIn, ValuesInPlaceOfTheArguments) {
  const struct {
    std::string cmd;
    std::vector<std::string> values;
    std::string want;
  } cases[] = {
      {"tar -xf {{archive.tar}}", {"x.tar"}, "tar -xf x.tar"},
      {"cp {{source}} {{target}}", {"a", "b"}, "cp a b"},
      {"{{file}} {{file}}", {"a", "b"}, "a b"},
      {"ls {{path}}", {"my file"}, "ls my file"},
      {"rm {{path}}", {""}, "rm "},
      {"echo", {}, "echo"},
      // A value holding a later argument's braced form is never filled in.
      {"cp {{source}} {{target}}", {"{{target}}", "b"}, "cp {{target}} b"},
      {"{{a}} {{a}}", {"{{a}}", "x"}, "{{a}} x"},
      {"mv {{x}} {{y}}", {"{{y}}{{x}}", "{{x}}"}, "mv {{y}}{{x}} {{x}}"},
      // Escaped braces are filled in as braces.
      {"docker inspect {{[-f|--format]}} '\\{\\{.Id\\}\\}' {{c}}", {"-f", "web"},
       "docker inspect -f '{{.Id}}' web"},
      {"cmake -G {{\\{\\{Generator\\}\\}}}", {"Ninja"}, "cmake -G Ninja"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.cmd);
    EXPECT_EQ(filledIn(command(c.cmd), c.values), c.want);
  }
}

TEST(FilledIn, BracesInsideAPlaceholderAreItsName) {
  // In a run of braces the first two open and the last two close, as the
  // highlighting shows them: the value takes the place of them all.
  const struct {
    std::string cmd;
    std::vector<std::string> values;
    std::string want;
  } cases[] = {
      {"{{{{b}}}} {{b}}", {"1", "2"}, "1 2"},
      {"curl -d '{{{\"name\":\"bob\"}}}' {{url}}", {"{\"name\":\"alice\"}", "u"},
       "curl -d '{\"name\":\"alice\"}' u"},
      {"git stash show {{stash@{0}}}", {"stash@{1}"}, "git stash show stash@{1}"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.cmd);
    EXPECT_EQ(filledIn(pages::Command{c.cmd}, c.values), c.want);
  }
}

TEST(Glue, WhatStandsBesideAPlaceholder) {
  const struct {
    std::string cmd;
    std::size_t k;  // the placeholder's piece
    std::string before, after;
    bool fromRoot;
    std::string extension;
  } cases[] = {
      {"qdbus {{service}} /{{path/to/object}}", 3, "/", "", true, ""},
      {"/{{path}}", 1, "/", "", true, ""},
      {"cat {{dir}}/{{file}}", 3, "/", "", false, ""},  // after another value
      {"scp {{host}}:/{{path}}", 3, ":/", "", false, ""},
      {"jupytext --to py {{path/to/notebook}}.ipynb", 1, "", ".ipynb", false, ".ipynb"},
      {"tar -czf {{target}}.tar.gz {{dir}}", 1, "", ".tar.gz", false, ".tar.gz"},
      {"cat \"{{name}}.txt\"", 1, "\"", ".txt\"", false, ".txt"},
      {"cp {{file}}.{{ext}}", 1, "", ".", false, ""},
      {"touch {{file}}. x", 1, "", ".", false, ""},
      {"ping {{host}}.local.", 1, "", ".local.", false, ".local"},
      {"x --out={{file}}", 1, "--out=", "", false, ""},
      {"ls {{path}} -la", 1, "", "", false, ""},
      {"{{a}}{{b}}", 0, "", "", false, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.cmd);
    const std::vector<pages::Piece> pieces = pages::Segment(c.cmd);
    ASSERT_TRUE(pieces.at(c.k).placeholder);
    const Glue g = GlueOf(pieces, c.k);
    EXPECT_EQ(g.before, c.before);
    EXPECT_EQ(g.after, c.after);
    EXPECT_EQ(g.fromRoot, c.fromRoot);
    EXPECT_EQ(g.extension, c.extension);
  }
}

TEST(Glue, AnAnswerHoldingTheGluedTextIsNotDoubled) {
  const Glue root{"/", "", true, ""};
  const Glue notebook{"", ".ipynb", false, ".ipynb"};
  const Glue plain{"/", "", false, ""};
  const Glue notGlued{"--out=", "", false, ""};
  const struct {
    const Glue* glue;
    std::string value, want;
  } cases[] = {
      {&root, "/KWin", "KWin"},
      {&root, "KWin", "KWin"},
      {&root, "//x", "/x"},
      {&notebook, "analysis.ipynb", "analysis"},
      {&notebook, "analysis", "analysis"},
      {&notebook, ".ipynb", ".ipynb"},  // nothing else: kept
      {&notebook, "a.ipynb.ipynb", "a.ipynb"},
      {&plain, "/x", "x"},  // "s3://{{bucket}}/{{path}}"
      {&notGlued, "/x", "/x"},
  };
  for (const auto& c : cases) EXPECT_EQ(WithoutGlue(c.value, *c.glue), c.want) << c.value;
}

TEST(QuoteGlobs, OnlyWordsWithPatternCharacters) {
  using words::Quoting;
  const struct {
    std::string form;
    Quoting where;
    std::string want;
  } cases[] = {
      {"-?", Quoting::None, "-\\?"},
      {"--help", Quoting::None, "--help"},
      {"-*", Quoting::None, "-\\*"},
      {"--decompress --stdout", Quoting::None, "--decompress --stdout"},
      {"-x [a]", Quoting::None, "-x \\[a\\]"},
      {"-?", Quoting::Double, "-?"},  // quotes keep it already
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.form);
    const std::string got = QuoteGlobs(c.form, c.where);
    EXPECT_EQ(got, c.want);
    if (c.where == Quoting::None) {
      // The splitter reads the form back as it is written.
      auto stages = words::Split("x " + got);
      ASSERT_TRUE(stages);
      auto back = words::Split("x " + c.form);
      EXPECT_EQ(*stages, *back);
    }
  }
}

class ArgumentsTest : public testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/vesk-suggest-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    root_ = tmpl;
    std::ofstream(root_ / "a.md") << "x";
    std::ofstream(root_ / "b.txt") << "x";
    fs::create_directories(root_ / "c");
    old_ = fs::current_path();
    fs::current_path(root_);
  }
  void TearDown() override {
    fs::current_path(old_);
    fs::remove_all(root_);
    SetCurrentExtension("");
  }
  fs::path root_, old_;
};

std::vector<std::string> texts(const std::vector<Suggestion>& s) {
  std::vector<std::string> out;
  for (const auto& x : s) out.push_back(x.text);
  return out;
}

TEST_F(ArgumentsTest, EntriesOfTheExtensionFirst) {
  SetCurrentExtension(".txt");
  EXPECT_EQ(texts(FileExtCompleterFunc("", 0)), (std::vector<std::string>{"b.txt", "a.md", "c"}));
  SetCurrentExtension(".TXT");  // the filter compares exactly
  EXPECT_EQ(texts(FileExtCompleterFunc("", 0)), (std::vector<std::string>{"a.md", "b.txt", "c"}));
  SetCurrentExtension("");
  EXPECT_EQ(texts(FileExtCompleterFunc("B", 1)), (std::vector<std::string>{"b.txt"}));
}

TEST_F(ArgumentsTest, OneLinePerArgumentInOrder) {
  auto tip = std::make_shared<pages::Tip>(
      pages::Tip{"Copy", command("cp {{source.txt}} {{target}} {{source.txt}}")});
  std::vector<std::string> prompts, extensions;
  std::vector<std::string> values = {"x y", "b", ""};
  auto out = SuggestCommandWith(tip, [&](const lineedit::Settings& s) -> base::Result<std::string> {
    prompts.push_back(s.prompt);
    extensions.push_back(CurrentExtension());
    EXPECT_EQ(s.separators, " /");
    EXPECT_EQ(s.colors.input, (term::AttrList{36}));
    EXPECT_EQ(s.colors.prompt, (term::AttrList{39}));
    // The completer of the line is the extension completer.
    EXPECT_EQ(texts(s.completer("", 0)).front(), extensions.back() == ".txt" ? "b.txt" : "a.md");
    return values[prompts.size() - 1];
  });
  ASSERT_TRUE(out);
  EXPECT_EQ(*out, "cp x y b ");
  EXPECT_EQ(prompts, (std::vector<std::string>{"$ source.txt -> ", "$ target -> ",
                                               "$ source.txt -> "}));
  EXPECT_EQ(extensions, (std::vector<std::string>{".txt", "", ".txt"}));
}

TEST_F(ArgumentsTest, NoTipAndNoArguments) {
  int reads = 0;
  auto reader = [&](const lineedit::Settings&) -> base::Result<std::string> {
    ++reads;
    return std::string("v");
  };
  EXPECT_EQ(*SuggestCommandWith(nullptr, reader), "");
  auto plain = std::make_shared<pages::Tip>(pages::Tip{"List", command("ls -la")});
  EXPECT_EQ(*SuggestCommandWith(plain, reader), "ls -la");
  EXPECT_EQ(reads, 0);
}

TEST_F(ArgumentsTest, AFailedReadIsReturned) {
  auto tip = std::make_shared<pages::Tip>(pages::Tip{"d", command("rm {{a}} {{b}}")});
  int reads = 0;
  auto out = SuggestCommandWith(tip, [&](const lineedit::Settings&) -> base::Result<std::string> {
    ++reads;
    return base::Fail("not a terminal");
  });
  ASSERT_FALSE(out);
  EXPECT_EQ(out.error().Message(), "not a terminal");
  EXPECT_EQ(reads, 1);
}

// What each line of a tip was opened with, and the command it gives.
struct Opened {
  std::string prompt;
  std::vector<std::string> choices;
  std::string initial;
};

TEST_F(ArgumentsTest, AlternativesRepeatsAndTheLinesTheyOpen) {
  const struct {
    std::string cmd;
    std::vector<std::string> typed;
    std::vector<Opened> opened;
    std::string want;
  } cases[] = {
      {"tar {{[-C|--directory]}} {{path/to/dir}} xf {{on|off}}",
       {"-C", "/tmp", "on"},
       {{"$ [-C|--directory] -> ", {"-C", "--directory"}, ""},
        {"$ path/to/dir -> ", {}, ""},
        {"$ on|off -> ", {"on", "off"}, ""}},
       "tar -C /tmp xf on"},
      // A name answered before starts its line with the earlier value.
      {"cryptcat -k {{password}} {{host}} | cryptcat -k {{password}} {{host}}",
       {"s3cret", "h", "s3cret2", "h"},
       {{"$ password -> ", {}, ""}, {"$ host -> ", {}, ""}, {"$ password -> ", {}, "s3cret"},
        {"$ host -> ", {}, "h"}},
       "cryptcat -k s3cret h | cryptcat -k s3cret2 h"},
      {"x {{[a|b]}} {{[a|b]}}", {"b", "b"},
       {{"$ [a|b] -> ", {"a", "b"}, ""}, {"$ [a|b] -> ", {"a", "b"}, "b"}}, "x b b"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.cmd);
    auto tip = std::make_shared<pages::Tip>(pages::Tip{"d", command(c.cmd)});
    std::vector<Opened> opened;
    auto out = SuggestCommandWith(tip, [&](const lineedit::Settings& s) -> base::Result<std::string> {
      opened.push_back({s.prompt, s.choices, s.initial});
      return c.typed[opened.size() - 1];
    });
    ASSERT_TRUE(out);
    EXPECT_EQ(*out, c.want);
    ASSERT_EQ(opened.size(), c.opened.size());
    for (std::size_t i = 0; i < opened.size(); ++i) {
      EXPECT_EQ(opened[i].prompt, c.opened[i].prompt) << i;
      EXPECT_EQ(opened[i].choices, c.opened[i].choices) << i;
      EXPECT_EQ(opened[i].initial, c.opened[i].initial) << i;
    }
  }
}

TEST_F(ArgumentsTest, HintsGlueAndMenusOfEachLine) {
  struct Line {
    std::string hint, before, after;
    std::vector<std::string> choices;
  };
  const struct {
    std::string cmd;
    std::vector<std::string> typed;
    std::vector<Line> lines;
    std::string want;
  } cases[] = {
      {"cbatticon {{[-u|--update-interval]}} {{20}}", {"-u", "20"},
       {{"", "", "", {"-u", "--update-interval"}}, {"20", "", "", {}}}, "cbatticon -u 20"},
      {"qdbus {{service}} /{{path/to/object}}", {"org.kde.KWin", "/KWin"},
       {{"service", "", "", {}}, {"path/to/object", "/", "", {}}}, "qdbus org.kde.KWin /KWin"},
      {"jupytext {{path/to/notebook}}.ipynb", {"analysis.ipynb"},
       {{"path/to/notebook", "", ".ipynb", {}}}, "jupytext analysis.ipynb"},
      {"x {{[-o|--opt=]}}arg", {"--opt="}, {{"", "", "arg", {"-o", "--opt="}}}, "x --opt=arg"},
      {"x {{[-dc|--decompress --stdout]}} {{f}}", {"--decompress --stdout", ""},
       {{"", "", "", {"-dc", "--decompress --stdout"}}, {"f", "", "", {}}},
       "x --decompress --stdout "},
      {"x {{[-?|-h]}}", {"-?"}, {{"", "", "", {"-?", "-h"}}}, "x -\\?"},
      {"x {{json|yaml|...}}", {"toml"}, {{"", "", "", {"json", "yaml"}}}, "x toml"},
      {"curl -d '{{{\"a\":1}}}'", {"{\"a\":2}"}, {{"{\"a\":1}", "'", "'", {}}}, "curl -d '{\"a\":2}'"},
      // A form typed that is no alternative is taken as typed.
      {"x {{[-?|-h]}}", {"-?x"}, {{"", "", "", {"-?", "-h"}}}, "x -?x"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.cmd);
    auto tip = std::make_shared<pages::Tip>(pages::Tip{"d", command(c.cmd)});
    std::vector<Line> lines;
    auto out = SuggestCommandWith(tip, [&](const lineedit::Settings& s) -> base::Result<std::string> {
      lines.push_back({s.hint, s.gluedBefore, s.gluedAfter, s.choices});
      return c.typed[lines.size() - 1];
    });
    ASSERT_TRUE(out);
    EXPECT_EQ(*out, c.want);
    ASSERT_EQ(lines.size(), c.lines.size());
    for (std::size_t i = 0; i < lines.size(); ++i) {
      EXPECT_EQ(lines[i].hint, c.lines[i].hint) << i;
      EXPECT_EQ(lines[i].before, c.lines[i].before) << i;
      EXPECT_EQ(lines[i].after, c.lines[i].after) << i;
      EXPECT_EQ(lines[i].choices, c.lines[i].choices) << i;
    }
  }
}

TEST_F(ArgumentsTest, CompletionAroundGluedText) {
  std::ofstream(root_ / "nb.ipynb") << "x";
  std::ofstream(root_ / "nb.py") << "x";
  const Glue notebook{"", ".ipynb", false, ".ipynb"};
  SetCurrentExtension(".ipynb");
  const std::vector<Suggestion> got = QuotedCompleterFunc("nb", 2, words::Quoting::None, notebook);
  ASSERT_EQ(got.size(), 2u);
  // The extension's entries first, put in without it, shown whole.
  EXPECT_EQ(got[0].text, "nb");
  EXPECT_EQ(got[0].MenuText(), "nb.ipynb");
  EXPECT_EQ(got[1].text, "nb.py");
  // After a glued "/", names complete from "/".
  const Glue root{"/", "", true, ""};
  SetCurrentExtension("");
  std::vector<std::string> fromRoot = texts(QuotedCompleterFunc("tm", 2, words::Quoting::None, root));
  EXPECT_EQ(fromRoot, (std::vector<std::string>{"tmp"}));
  // A typed "/" is not doubled; a later word is a word of its own.
  EXPECT_EQ(texts(QuotedCompleterFunc("/tm", 3, words::Quoting::None, root)), fromRoot);
  EXPECT_EQ(texts(QuotedCompleterFunc("x a", 3, words::Quoting::None, root)),
            (std::vector<std::string>{"a.md"}));
}

// A directory of names that the splitter or a shell would act on.
class QuotedNamesTest : public ArgumentsTest {
 protected:
  void SetUp() override {
    ArgumentsTest::SetUp();
    for (const char* name : {"my file.txt", "it's", "a$b", "my dir/x y", "my dir/plain"}) {
      fs::create_directories((root_ / name).parent_path());
      std::ofstream(root_ / name) << "x";
    }
  }
};

TEST_F(QuotedNamesTest, AcceptedNamesAreQuotedForTheirPlace) {
  using words::Quoting;
  const struct {
    std::string text;  // the cursor at its end
    Quoting where;
    std::vector<std::string> want;
    std::size_t start;  // where acceptance replaces from
  } cases[] = {
      {"my", Quoting::None, {"my\\ dir", "my\\ file.txt"}, 0},
      {"it", Quoting::None, {"it\\'s"}, 0},
      {"a", Quoting::None, {"a\\$b", "a.md"}, 0},
      {"my\\ f", Quoting::None, {"my\\ file.txt"}, 0},
      {"cp my\\ f", Quoting::None, {"my\\ file.txt"}, 3},
      {"my\\ dir/", Quoting::None, {"plain", "x\\ y"}, 8},
      {"\"my dir/x", Quoting::None, {"x y"}, 8},  // inside a quote the user opened
      {"my", Quoting::Double, {"my dir", "my file.txt"}, 0},
      {"a", Quoting::Double, {"a\\$b", "a.md"}, 0},
      {"it", Quoting::Single, {"it'\\''s"}, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(texts(QuotedCompleterFunc(c.text, c.text.size(), c.where)), c.want);
    for (const lineedit::Suggestion& g : QuotedCompleterFunc(c.text, c.text.size(), c.where)) {
      // The menu shows the name itself.
      EXPECT_EQ(words::Unquote(g.text, c.where), g.MenuText()) << g.text;
    }
    const lineedit::Settings s = ArgumentSettings("path", c.where);
    EXPECT_EQ(s.wordStart(c.text, c.text.size()), c.start);
  }
}

TEST_F(QuotedNamesTest, AnAcceptedNameReachesTheProgramAsOneWord) {
  using words::Quoting;
  for (const char* name : {"my file.txt", "it's", "a$b"}) {
    for (const auto& [cmd, where] : {std::pair<std::string, Quoting>{"cat {{file}}", Quoting::None},
                                     {"cat \"{{file}}\"", Quoting::Double},
                                     {"cat '{{file}}'", Quoting::Single}}) {
      SCOPED_TRACE(std::string(name) + " in " + cmd);
      const std::string typed = std::string(name).substr(0, 2);
      std::vector<lineedit::Suggestion> got = QuotedCompleterFunc(typed, typed.size(), where);
      ASSERT_FALSE(got.empty());
      const std::string accepted = got.back().text;
      const std::string filled = filledIn(command(cmd), {accepted});
      const auto stages = words::Split(filled);
      ASSERT_TRUE(stages) << filled;
      EXPECT_EQ(*stages, (std::vector<words::Stage>{{"cat", name}})) << filled;
    }
  }
}

TEST_F(ArgumentsTest, TheQuotingOfEachPlaceholdersPlace) {
  auto tip = std::make_shared<pages::Tip>(
      pages::Tip{"d", command("x {{a}} \"{{b}} {{c}}\" '{{d}}' \"it's {{e}}\" {{f}}")});
  std::vector<std::string> acceptance;
  auto out = SuggestCommandWith(tip, [&](const lineedit::Settings& s) -> base::Result<std::string> {
    // What acceptance of a name with a blank and a quote would insert.
    std::ofstream("q \"x") << "x";
    acceptance.push_back(texts(s.completer("q", 1)).at(0));
    return std::string("v");
  });
  ASSERT_TRUE(out);
  EXPECT_EQ(acceptance, (std::vector<std::string>{"q\\ \\\"x", "q \\\"x", "q \\\"x",
                                                  "q \"x", "q \\\"x", "q\\ \\\"x"}));
}

// Runs the tip with a reader that answers each line with answer(settings,
// index) and records the lines' initial texts.
struct Filled {
  base::Result<std::string> command;
  std::vector<std::string> initials;
};
template <class Answer>
Filled fill(const std::string& cmd, Answer&& answer, Reader reader = Reader::Run) {
  auto tip = std::make_shared<pages::Tip>(pages::Tip{"d", command(cmd)});
  Filled out;
  out.command = SuggestCommandWith(
      tip,
      [&](const lineedit::Settings& s) -> base::Result<std::string> {
        out.initials.push_back(s.initial);
        return answer(s, out.initials.size() - 1);
      },
      reader);
  return out;
}

TEST_F(ArgumentsTest, ARepeatIsTheValueQuotedAfreshForItsPlace) {
  // The first line gives the value as it goes in its place (here a name
  // taken from the menu inside the page's single quotes); every repeat
  // starts with the value itself and, taken as it is, is quoted for its own
  // place, so that it is the same one word everywhere, in both readers.
  const struct {
    std::string cmd;
    std::string first;   // the first line's text
    std::string value;   // the word it makes
    std::vector<std::string> words;  // the program's words
  } cases[] = {
      {"yq '{{f}}' {{f}} \"{{f}}\"", "cfg;touch X.yaml", "cfg;touch X.yaml",
       {"yq", "cfg;touch X.yaml", "cfg;touch X.yaml", "cfg;touch X.yaml"}},
      {"cp '{{f}}' {{f}}.bak", "a b", "a b", {"cp", "a b", "a b.bak"}},
      {"cp {{f}} '{{f}}'", "it\\'s\\ \\$x", "it's $x", {"cp", "it's $x", "it's $x"}},
      {"cp \"{{f}}\" '{{f}}' {{f}}", "a\\\"b\"\\`\"c", "a\"b`c", {"cp", "a\"b`c", "a\"b`c", "a\"b`c"}},
  };
  for (Reader reader : {Reader::Run, Reader::ShellLine}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(c.cmd);
      Filled f = fill(
          c.cmd, [&](const lineedit::Settings& s, std::size_t i) { return i == 0 ? c.first : s.initial; },
          reader);
      ASSERT_TRUE(f.command) << f.command.error().Message();
      for (std::size_t i = 1; i < f.initials.size(); ++i) EXPECT_EQ(f.initials[i], c.value) << i;
      const auto stages = words::Split(*f.command);
      ASSERT_TRUE(stages) << *f.command;
      EXPECT_EQ(*stages, (std::vector<words::Stage>{c.words})) << *f.command;
    }
  }
}

TEST_F(ArgumentsTest, ARepeatOfSeveralWordsOrOfShellSyntaxStaysTyped) {
  // What the user typed for the shell to act on is reused as typed where
  // the quoting is the same, and nowhere else.
  const struct {
    std::string cmd;
    std::string first;
    std::vector<std::string> initials;
  } cases[] = {
      {"x {{o}} {{o}}", "-a -b", {"", "-a -b"}},
      {"x {{o}} '{{o}}'", "-a -b", {"", ""}},
      {"x {{p}} {{p}}", "$HOME/*.txt", {"", "$HOME/*.txt"}},
      {"x {{p}} \"{{p}}\"", "$HOME/x", {"", ""}},
      {"x {{p}} {{p}}", "", {"", ""}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.cmd);
    Filled f = fill(c.cmd, [&](const lineedit::Settings& s, std::size_t i) {
      return i == 0 ? c.first : s.initial;
    });
    ASSERT_TRUE(f.command);
    EXPECT_EQ(f.initials, c.initials);
  }
}

TEST_F(ArgumentsTest, ARepeatLineTakesItsTextAsAValueButAChoiceAsWritten) {
  Filled typed = fill("x {{f}} {{f}}", [](const lineedit::Settings&, std::size_t i) {
    return std::string(i == 0 ? "a" : "b c;d");
  });
  EXPECT_EQ(*typed.command, "x a b\\ c\\;d");
  Filled chosen = fill("x {{['a;b'|c]}} {{['a;b'|c]}} '{{['a;b'|c]}}'",
                       [](const lineedit::Settings& s, std::size_t i) {
                         return i == 0 ? std::string("'a;b'") : i == 1 ? s.choices.at(0) : s.initial;
                       });
  EXPECT_EQ(chosen.initials, (std::vector<std::string>{"", "a;b", "a;b"}));
  EXPECT_EQ(*chosen.command, "x 'a;b' 'a;b' 'a;b'");
}

// The history as read back from the bytes of these records.
history::History historyOf(const std::vector<history::Record>& records, std::string* bytes = nullptr) {
  std::string all;
  for (const history::Record& r : records) all += history::Encode(r);
  if (bytes) *bytes = all;
  history::FileBytes b;
  b.data = std::make_unique<char[]>(all.size());
  std::copy(all.begin(), all.end(), b.data.get());
  b.size = all.size();
  return history::History::FromBytes(std::move(b));
}

// The command with its placeholder inside these quotes, and "y" for "x".
std::string quotedAgain(const std::string& cmd, const std::string& quote) {
  const std::size_t open = cmd.find("{{");
  return "y " + quote + cmd.substr(open) + quote;
}

// A value given once is kept unquoted (or, giving no one value, as typed),
// and comes back, by Up and by the hint, written for the place it goes to,
// so that the command holds it quoted exactly once, wherever it goes.
TEST_F(ArgumentsTest, AValueGivenBeforeIsKeptPlainAndQuotedOnce) {
  const struct {
    std::string cmd;    // the first run's command
    std::string typed;  // its line
    std::string kept;   // the value kept, after its kind
    std::vector<std::string> words;  // what the program gets in every run
  } cases[] = {
      {"x {{v}}", "'a b'", "=a b", {"a b"}},
      {"x {{v}}", "it\\'s", "=it's", {"it's"}},
      {"x {{v}}", "'$HOME'", "=$HOME", {"$HOME"}},
      {"x {{v}}", "\"say \\\"hi\\\"\"", "=say \"hi\"", {"say \"hi\""}},
      {"x {{v}}", "'a\nb'", "=a\nb", {"a\nb"}},
      {"x {{v}}", "'a\x01b\tc'", "=a\x01b\tc", {"a\x01b\tc"}},
      {"x {{v}}", "plain", "=plain", {"plain"}},
      // A form picked from the menu, as written; free text in a menu line.
      {"x {{[-?|-h]}}", "-?", "=-?", {"-?"}},
      {"x {{[-?|-h]}}", "'c d'", "=c d", {"c d"}},
      // No one value: kept as typed, and reused so.
      {"x {{v}}", "-l -a", ":-l -a", {"-l", "-a"}},
      {"x {{v}}", "$HOME/*", ":$HOME/*", {"$HOME/*"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    auto tip = std::make_shared<pages::Tip>(pages::Tip{"d", command(c.cmd)});
    ArgumentMemory first;
    const history::History none;
    first.past = &none;
    auto made = SuggestCommandWith(
        tip, [&](const lineedit::Settings&) -> base::Result<std::string> { return c.typed; },
        Reader::Run, &first);
    ASSERT_TRUE(made);
    ASSERT_EQ(first.given.size(), 1u);
    const std::string name = first.given[0].name;
    std::string bytes;
    const history::History past =
        historyOf({{1, "p", c.cmd, "", first.given}}, &bytes);
    std::string field;
    history::Escape(c.kept.substr(1), field);
    EXPECT_NE(bytes.find("\t" + name + "\t" + c.kept.substr(0, 1) + field + "\n"), std::string::npos)
        << bytes;
    // Up brings it back, in each quoting of its place; the hint shows it.
    for (const std::string& again : {c.cmd, quotedAgain(c.cmd, "'"), quotedAgain(c.cmd, "\"")}) {
      const bool typedText = c.kept[0] == ':';
      if (typedText && again != c.cmd) continue;  // syntax is the shell's only outside quotes
      SCOPED_TRACE(again);
      ArgumentMemory second;
      second.past = &past;
      second.page = "p";
      auto redone = SuggestCommandWith(
          std::make_shared<pages::Tip>(pages::Tip{"d", command(again)}),
          [&](const lineedit::Settings& s) -> base::Result<std::string> {
            EXPECT_EQ(s.recalled.size(), 1u);
            if (s.recalled.empty()) return std::string();
            if (s.choices.empty()) {
              EXPECT_EQ(s.hint, s.recalled[0]);
            }
            return s.recalled[0];
          },
          Reader::Run, &second);
      ASSERT_TRUE(redone);
      const auto stages = words::Split(*redone);
      ASSERT_TRUE(stages) << *redone;
      std::vector<std::string> want{again.substr(0, 1)};
      want.insert(want.end(), c.words.begin(), c.words.end());
      EXPECT_EQ(stages->at(0), want) << *redone;
      // And it is kept as it was.
      ASSERT_EQ(second.given.size(), 1u);
      EXPECT_EQ(second.given[0].value, c.kept.substr(1));
      EXPECT_EQ(second.given[0].typed, typedText);
    }
  }
}

// A history of the first form kept lines as typed: they come back so.
TEST_F(ArgumentsTest, ValuesOfTheFirstFormComeBackAsTheyWereKept) {
  const std::string line = "v1\t1\tp\tx {{v}}\t\tv\t'a b'\n";
  history::FileBytes b;
  b.data = std::make_unique<char[]>(line.size());
  std::copy(line.begin(), line.end(), b.data.get());
  b.size = line.size();
  const history::History past = history::History::FromBytes(std::move(b));
  ArgumentMemory memory;
  memory.past = &past;
  memory.page = "p";
  auto made = SuggestCommandWith(
      std::make_shared<pages::Tip>(pages::Tip{"d", command("x {{v}}")}),
      [&](const lineedit::Settings& s) -> base::Result<std::string> {
        EXPECT_EQ(s.recalled, std::vector<std::string>{"'a b'"});
        return s.recalled.empty() ? std::string() : s.recalled[0];
      },
      Reader::Run, &memory);
  ASSERT_TRUE(made);
  EXPECT_EQ(*made, "x 'a b'");
  EXPECT_EQ(memory.given.at(0).value, "a b");
}

TEST_F(QuotedNamesTest, ARepeatLineCompletesNamesUnquoted) {
  std::ofstream(root_ / "-rf") << "x";
  const lineedit::Settings s = ArgumentSettings("path", words::Quoting::None, {}, true);
  EXPECT_EQ(texts(s.completer("my f", 4)), (std::vector<std::string>{"my file.txt"}));
  EXPECT_EQ(texts(s.completer("my dir/x", 8)), (std::vector<std::string>{"x y"}));
  EXPECT_EQ(s.wordStart("my dir/x", 8), 7u);
  EXPECT_EQ(s.wordStart("my f", 4), 0u);
  EXPECT_EQ(texts(s.completer("-", 1)), (std::vector<std::string>{"./-rf"}));
  EXPECT_EQ(s.completer("-", 1).at(0).MenuText(), "-rf");
}

TEST_F(QuotedNamesTest, ANameStartingWithADashIsNoOption) {
  fs::create_directories(root_ / "d");
  for (const char* name : {"-rf", "-n x", "d/-rf"}) std::ofstream(root_ / name) << "x";
  using words::Quoting;
  const struct {
    std::string text;
    Quoting where;
    std::vector<std::string> want;
  } cases[] = {
      {"-", Quoting::None, {"./-n\\ x", "./-rf"}},
      {"-", Quoting::Single, {"./-n x", "./-rf"}},
      {"rm -", Quoting::None, {"./-n\\ x", "./-rf"}},
      {"d/-", Quoting::None, {"-rf"}},  // behind a directory it is no option
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(texts(QuotedCompleterFunc(c.text, c.text.size(), c.where)), c.want);
  }
  // As the program gets it.
  const std::string filled =
      filledIn(command("rm {{file}}"), {QuotedCompleterFunc("-", 1, Quoting::None).at(1).text});
  EXPECT_EQ(*words::Split(filled), (std::vector<words::Stage>{{"rm", "./-rf"}}));
}

TEST_F(QuotedNamesTest, AShellLineFollowsTheShellsQuotingAndRefusesWhatTheyCouldMisread) {
  std::ofstream(root_ / "$(touch X)") << "x";
  // After $'...' the shells have closed the quotes where the splitter has
  // not: the name is quoted for outside them.
  Filled certain = fill("echo $'it\\'s' {{f}}", [](const lineedit::Settings& s, std::size_t) {
    return texts(s.completer("$", 1)).at(0);
  }, Reader::ShellLine);
  ASSERT_TRUE(certain.command) << certain.command.error().Message();
  EXPECT_EQ(*certain.command, "echo $'it\\'s' \\$\\(touch\\ X\\)");

  const struct {
    std::string cmd;
    std::string value;
    std::string error;  // "" for none
  } cases[] = {
      {"echo 'it\\'s' {{f}}", "plain-name.txt", ""},
      {"echo 'it\\'s' {{f}}", "", ""},
      {"echo 'it\\'s' {{f}}", "\\(touch\\ X\\)",
       "bash, zsh and fish read the quoting before {{f}} in different ways, so only a plain word "
       "(letters, digits and -_./:@+,) can go there: \\(touch\\ X\\) is not put on the shell's line"},
      {"echo \"$(echo \")\" {{f}}", "a b", "bash, zsh and fish read the quoting before {{f}}"},
      {"cat {{f}}", "a\x1b[2Jb",
       "the file name a\xef\xbf\xbd[2Jb holds a control character: it is not put on the shell's line"},
      {"cat '{{f}}' {{f}}", "a\x01", "the file name a\xef\xbf\xbd holds a control character"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.cmd + " " + c.value);
    Filled f = fill(c.cmd, [&](const lineedit::Settings&, std::size_t) { return c.value; },
                    Reader::ShellLine);
    if (c.error.empty()) {
      EXPECT_TRUE(f.command);
    } else {
      ASSERT_FALSE(f.command);
      EXPECT_EQ(f.command.error().Message().substr(0, c.error.size()), c.error);
      EXPECT_EQ(f.initials.size(), 1u);  // asks nothing more
    }
    // vesk's own run knows where its splitter stands.
    Filled run = fill(c.cmd, [&](const lineedit::Settings&, std::size_t) { return c.value; });
    EXPECT_TRUE(run.command);
  }
}

TEST_F(ArgumentsTest, QuotesInsideAPlaceholderOpenNothing) {
  // The placeholder's own text is gone once its value is in: the quote in
  // "{{it's}}" leaves the next place inside the page's single quotes, for
  // the splitter and for the shells alike.
  std::ofstream("q \"x") << "x";
  for (Reader reader : {Reader::Run, Reader::ShellLine}) {
    std::vector<std::string> acceptance;
    Filled f = fill("echo {{it's}} '{{f}}' {{g}}", [&](const lineedit::Settings& s, std::size_t) {
      acceptance.push_back(texts(s.completer("q", 1)).at(0));
      return std::string("v");
    }, reader);
    ASSERT_TRUE(f.command);
    EXPECT_EQ(acceptance, (std::vector<std::string>{"q\\ \\\"x", "q \"x", "q\\ \\\"x"}));
  }
}

}  // namespace
}  // namespace app
