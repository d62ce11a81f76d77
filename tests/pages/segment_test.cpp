/*
 * Checks how a command line is cut into text and placeholder pieces, and how a placeholder's name
 * is sorted into a form with its alternatives. Most cases sit in tables run by one loop, so a new
 * case is one more row. The cutting tests compare pieces through a compact string, while others
 * look at positions, the limit on placeholders and a reused output vector. The last test calls
 * PlaceholderForm directly, then checks that Segment stores the same answers in its pieces.
 */
#include "pages/segment.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace pages {
namespace {

// A piece written compactly: "text" or "[name]" for a placeholder.
std::string brief(const std::vector<Piece>& pieces) {
  std::string out;
  for (const Piece& p : pieces) {
    // Text gets its own marks so that the cuts show: two text pieces in a row would read "<a><b>",
    // not "<ab>".
    out += p.placeholder ? "[" + p.text + "]" : "<" + p.text + ">";
  }
  return out;
}

TEST(Segment, TextAndPlaceholdersInOrder) {
  // Rows that combine the brace rules are best traced by hand. In "{{}{{}}}}}" the second "{{"
  // opens again, so "{{}" before it becomes text; of the five "}" that follow, the last two close
  // and three stay in the name.
  const struct {
    std::string command;
    std::string want;
  } cases[] = {
      {"", ""},
      {"uptime -p", "<uptime -p>"},
      {"tar -xf {{archive}}", "<tar -xf >[archive]"},
      {"{{command}} --help", "[command]< --help>"},
      {"cp {{source}} {{target}}", "<cp >[source]< >[target]"},
      {"{{a}}{{b}}", "[a][b]"},
      {"{{file}} {{file}}", "[file]< >[file]"},
      {"{{}}", "[]"},
      {"sort -o {{o}}", "<sort -o >[o]"},
      {"gr\xc3\xbc\xc3\x9f {{name}}", "<gr\xc3\xbc\xc3\x9f >[name]"},
      // Odd braces: a later "{{" opens the placeholder again, "}}" with
      // none open and "{{" never closed are text, a lone brace is text.
      // In a longer run the first two "{" open, the last two "}" close.
      {"{{{x}}}", "[{x}]"},
      {"{{{{b}}}} {{b}}", "[{{b}}]< >[b]"},
      {"curl -d '{{{\"name\":\"bob\"}}}'", "<curl -d '>[{\"name\":\"bob\"}]<'>"},
      {"git stash show {{stash@{0}}}", "<git stash show >[stash@{0}]"},
      {"echo ${{{array[@]}}} {{b}}", "<echo $>[{array[@]}]< >[b]"},
      {"{{a}}}} x", "[a}}]< x>"},
      {"{{a}} }}}", "[a]< }}}>"},
      {"{{x {{{y}}}", "<{{x >[{y}]"},
      {"echo }}", "<echo }}>"},
      {"a {{x}} b}}", "<a >[x]< b}}>"},
      {"{{a {{b}} c}}", "<{{a >[b]< c}}>"},
      {"{{}{{}}}}}", "<{{}>[}}}]"},
      {"open {{never", "<open {{never>"},
      {"{ x } {{y}", "<{ x } {{y}>"},
      {"{", "<{>"},
      {"}}}{{", "<}}}{{>"},
      // Escaped braces are literal braces, in text and in a name, and
      // never a placeholder's; only where both braces are escaped.
      {"docker inspect {{[-f|--format]}} '\\{\\{.Id\\}\\}'",
       "<docker inspect >[[-f|--format]]< '{{.Id}}'>"},
      {"cmake -G {{\\{\\{Generator\\}\\}}}", "<cmake -G >[{{Generator}}]"},
      {"\\{\\{x}}", "<{{x}}>"},
      {"{{a\\}\\}b}}", "[a}}b]"},
      {"\\{{x}}", "<\\>[x]"},
      {"\\{\\{{{y}}\\}\\}", "<{{>[y]<}}>"},
      {"{\\{x\\}}", "<{\\{x\\}}>"},
      {"a \\}\\} b", "<a }} b>"},
      {"\\{\\", "<\\{\\>"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(brief(Segment(c.command)), c.want) << c.command;
  }
}

TEST(Segment, PositionsCoverTheCommand) {
  const std::string cmd = "cp {{source}} {{target}}!";
  const std::vector<Piece> pieces = Segment(cmd);
  ASSERT_EQ(pieces.size(), 5u);
  // Start and length in bytes, braces included: "cp " is 0 to 3, "{{source}}" adds 10 and ends at
  // 13, the blank ends at 14, "{{target}}" at 24 and "!" at 25. Each start is the previous start
  // plus length, so no byte is skipped or counted twice.
  const std::pair<std::size_t, std::size_t> want[] = {{0, 3}, {3, 10}, {13, 1}, {14, 10}, {24, 1}};
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    EXPECT_EQ(pieces[i].start, want[i].first) << i;
    EXPECT_EQ(pieces[i].length, want[i].second) << i;
  }
  EXPECT_EQ(cmd.substr(pieces[1].start, pieces[1].length), "{{source}}");
}

TEST(Segment, AtMostSoManyPlaceholders) {
  std::string cmd;
  for (std::size_t i = 0; i < kMaxPlaceholders + 3; ++i) cmd += "{{a}}";
  const std::vector<Piece> pieces = Segment(cmd);
  // The three placeholders over the limit come back as one text piece with their braces, hence one
  // more piece and not three.
  ASSERT_EQ(pieces.size(), kMaxPlaceholders + 1);
  for (std::size_t i = 0; i < kMaxPlaceholders; ++i) EXPECT_TRUE(pieces[i].placeholder);
  EXPECT_FALSE(pieces.back().placeholder);
  EXPECT_EQ(pieces.back().text, "{{a}}{{a}}{{a}}");
}

TEST(Segment, StorageReusedGivesTheSamePieces) {
  std::vector<Piece> out;
  // Leaves five pieces in out, with an option and its alternatives at index 1, just where the next
  // call puts the plain name y. Pieces kept from here would make the vectors differ in size.
  Segment("a {{[-v|--verbose]}} b {{c}} d", out);
  Segment("x {{y}}", out);
  EXPECT_EQ(out, Segment("x {{y}}"));
}

TEST(PlaceholderForm, OptionsAndChoices) {
  using Alts = std::vector<std::string>;
  // Brackets count only around the whole name, and an empty alternative makes the name Free.
  // Dropping the last "..." may leave a single alternative, as in "csv|...", but not none, as in
  // "|...".
  const struct {
    std::string name;
    Form form;
    Alts alternatives;
  } cases[] = {
      {"[-C|--directory]", Form::Option, {"-C", "--directory"}},
      {"[ls|list]", Form::Option, {"ls", "list"}},
      {"[-a|-b|--all]", Form::Option, {"-a", "-b", "--all"}},
      {"[a/b|c]", Form::Option, {"a/b", "c"}},  // options may hold "/"
      {"on|off", Form::Choice, {"on", "off"}},
      {"true|false", Form::Choice, {"true", "false"}},
      {"1|2|3", Form::Choice, {"1", "2", "3"}},
      // Option forms may hold anything: blanks, a trailing "=".
      {"[-dc|--decompress --stdout]", Form::Option, {"-dc", "--decompress --stdout"}},
      {"[images|image ls]", Form::Option, {"images", "image ls"}},
      {"[-o|--opt=]", Form::Option, {"-o", "--opt="}},
      {"[-ngl|--gpu-layers|--n-gpu-layers]", Form::Option, {"-ngl", "--gpu-layers", "--n-gpu-layers"}},
      {"[-?|-h|--help]", Form::Option, {"-?", "-h", "--help"}},
      // A last "..." says more may be typed: it is no alternative.
      {"json|yaml|...", Form::Choice, {"json", "yaml"}},
      {"csv|...", Form::Choice, {"csv"}},
      {"[-v|-vv|...]", Form::Option, {"-v", "-vv"}},
      {"...|a", Form::Choice, {"...", "a"}},
      {"a|...|b", Form::Choice, {"a", "...", "b"}},
      {"|...", Form::Free, {}},
      {"...", Form::Free, {}},
      {"path/to/a|path/to/b", Form::Free, {}},  // "/" names files
      {"a b|c", Form::Free, {}},
      {"a||b", Form::Free, {}},
      {"|a", Form::Free, {}},
      {"a|", Form::Free, {}},
      {"[-v]", Form::Free, {}},
      {"[|]", Form::Free, {}},
      {"[-o|--out] file", Form::Free, {}},
      {"file", Form::Free, {}},
      {"", Form::Free, {}},
  };
  for (const auto& c : cases) {
    // Starts out filled, so the Free rows also prove that old contents are cleared and the others
    // that they are replaced, not added to.
    Alts alts = {"stale"};
    EXPECT_EQ(PlaceholderForm(c.name, alts), c.form) << c.name;
    EXPECT_EQ(alts, c.alternatives) << c.name;
  }
  const std::vector<Piece> pieces = Segment("tar {{[-C|--directory]}} {{on|off}}");
  // Text, option, text, choice: the blank between the placeholders is a piece too, which puts them
  // at 1 and 3. The assertion stops the test before a shorter vector is indexed.
  ASSERT_EQ(pieces.size(), 4u);
  EXPECT_EQ(pieces[1].text, "[-C|--directory]");
  EXPECT_EQ(pieces[1].form, Form::Option);
  EXPECT_EQ(pieces[3].alternatives, (Alts{"on", "off"}));
}

}  // namespace
}  // namespace pages
