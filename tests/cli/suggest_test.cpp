#include "cli/suggest.h"

#include <stdlib.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace cli {
namespace {

namespace fs = std::filesystem;
using lineedit::Suggestion;

TEST(GetFileExtension, Table) {
  // The extension runs from the last dot and may have at most three code points after it. Three
  // letters of two bytes each still count as an extension although they take six bytes, and a
  // fourth makes the result empty. A name holding ".." has none, wherever the dots stand.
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
  for (const auto& [name, want] : cases) EXPECT_EQ(getFileExtension(name), want) << name;
}

TEST(RemoveDuplicates, KeepsTheFirstOfEachInOrder) {
  // Both fields count for equality: {"a", ""} and {"a", "x"} are different entries and each is
  // kept once, at its first place.
  const std::vector<Suggestion> in = {{"b", ""}, {"a", ""}, {"b", ""}, {"a", "x"}, {"c", ""},
                                      {"a", ""}, {"a", "x"}};
  const std::vector<Suggestion> want = {{"b", ""}, {"a", ""}, {"a", "x"}, {"c", ""}};
  EXPECT_EQ(removeDuplicates(in), want);
  EXPECT_EQ(removeDuplicates({}), std::vector<Suggestion>{});
}

// Takes the arguments from the text itself, so that their number and order agree with the
// placeholders.
pages::Command command(std::string text) {
  return pages::Command{text, pages::stripCommandArgs(text)};
}

TEST(FillCommand, ValuesInPlaceOfTheArguments) {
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
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.cmd);
    EXPECT_EQ(fillCommand(command(c.cmd), c.values), c.want);
  }
}

TEST(FillCommand, BracesAroundAPlaceholderStayText) {
  // The inner "{{b}}" is the first placeholder; the braces around it open
  // and close nothing, as the highlighting shows them.
  const pages::Command cmd{"{{{{b}}}} {{b}}", {"b", "b"}};
  EXPECT_EQ(fillCommand(cmd, {"1", "2"}), "{{1}} 2");
}

class ArgumentsTest : public testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the final name over the six X characters, so this has to be a writable array
    // and not a pointer to a literal.
    char tmpl[] = "/tmp/vesk-suggest-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    root_ = tmpl;
    std::ofstream(root_ / "a.md") << "x";
    std::ofstream(root_ / "b.txt") << "x";
    fs::create_directories(root_ / "c");
    // Saved before the move, since TearDown has to return there.
    old_ = fs::current_path();
    fs::current_path(root_);
  }
  void TearDown() override {
    // The process leaves the directory before it is removed; otherwise later tests would run in
    // one that no longer exists.
    fs::current_path(old_);
    fs::remove_all(root_);
    // The extension is global and would otherwise change the order of suggestions in the next
    // test.
    setCurrentExtension("");
  }
  fs::path root_, old_;
};

// Takes the text that acceptance inserts, which for a quoted name differs from what the menu
// shows.
std::vector<std::string> texts(const std::vector<Suggestion>& s) {
  std::vector<std::string> out;
  for (const auto& x : s) out.push_back(x.Text);
  return out;
}

TEST_F(ArgumentsTest, EntriesOfTheExtensionFirst) {
  setCurrentExtension(".txt");
  // The extension reorders and does not filter: b.txt moves to the front and the other entries
  // follow in name order.
  EXPECT_EQ(texts(fileExtCompleterFunc("", 0)), (std::vector<std::string>{"b.txt", "a.md", "c"}));
  setCurrentExtension(".TXT");  // the filter compares exactly
  EXPECT_EQ(texts(fileExtCompleterFunc("", 0)), (std::vector<std::string>{"a.md", "b.txt", "c"}));
  setCurrentExtension("");
  // What the user typed is matched without regard to case, unlike the extension above.
  EXPECT_EQ(texts(fileExtCompleterFunc("B", 1)), (std::vector<std::string>{"b.txt"}));
}

TEST_F(ArgumentsTest, OneLinePerArgumentInOrder) {
  auto tip = std::make_shared<pages::Tip>(
      pages::Tip{"Copy", command("cp {{source.txt}} {{target}} {{source.txt}}")});
  std::vector<std::string> prompts, extensions;
  std::vector<std::string> values = {"x y", "b", ""};
  auto out = suggestCommandWith(tip, [&](const lineedit::Settings& s) -> base::Result<std::string> {
    prompts.push_back(s.prompt);
    // The extension is read while the line is open, because it is set anew for each argument.
    // "target" has none and must clear the ".txt" left by the argument before it.
    extensions.push_back(currentExtension());
    EXPECT_EQ(s.separators, " /");
    EXPECT_EQ(s.colors.input, (term::AttrList{36}));
    EXPECT_EQ(s.colors.prompt, (term::AttrList{39}));
    // The completer of the line is the extension completer.
    EXPECT_EQ(texts(s.completer("", 0)).front(), extensions.back() == ".txt" ? "b.txt" : "a.md");
    // The prompt was pushed just above, so its count less one is the index of this line's answer.
    return values[prompts.size() - 1];
  });
  ASSERT_TRUE(out);
  // The value "x y" goes in unquoted, as typed, and the empty third answer leaves the blank at the
  // end.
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
  // Without a tip the command is empty, and without arguments it is returned unchanged. The count
  // below proves that neither case opened a line.
  EXPECT_EQ(*suggestCommandWith(nullptr, reader), "");
  auto plain = std::make_shared<pages::Tip>(pages::Tip{"List", command("ls -la")});
  EXPECT_EQ(*suggestCommandWith(plain, reader), "ls -la");
  EXPECT_EQ(reads, 0);
}

TEST_F(ArgumentsTest, AFailedReadIsReturned) {
  auto tip = std::make_shared<pages::Tip>(pages::Tip{"d", command("rm {{a}} {{b}}")});
  int reads = 0;
  auto out = suggestCommandWith(tip, [&](const lineedit::Settings&) -> base::Result<std::string> {
    ++reads;
    return base::Fail("not a terminal");
  });
  ASSERT_FALSE(out);
  EXPECT_EQ(out.error().Message(), "not a terminal");
  // The first failure ends the questions, so {{b}} is never asked for.
  EXPECT_EQ(reads, 1);
}

}  // namespace
}  // namespace cli
