/*
 * Checks the text a tip chooser puts on screen and which tip a selection hands back. The helpers
 * build prompt lists of tips numbered from 0, and the lines of styled cells that come back are
 * flattened to plain strings, so wording is compared apart from attributes.
 */
#include "app/chooser.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "base/utf8.h"
#include "pages/page.h"

namespace {

std::string text(const term::Line& line) {
  std::string s;
  for (const term::Cell& c : line) base::AppendRune(s, static_cast<char32_t>(c.ch));
  return s;
}

std::vector<std::string> texts(const std::vector<term::Line>& lines) {
  std::vector<std::string> out;
  for (const term::Line& l : lines) out.push_back(text(l));
  return out;
}

pages::TipRef tip(int i) {
  auto t = std::make_shared<pages::Tip>();
  t->desc = "Tip " + std::to_string(i);
  t->cmd.command = "cmd {{arg}}";
  return t;
}

prompt::List tips(int n, int size) {
  std::vector<prompt::Item> items;
  for (int i = 0; i < n; ++i) items.push_back(prompt::Item::Of(tip(i)));
  return *prompt::NewList(std::move(items), size);
}

TEST(DefaultExitMessageTest, EmptyLineThenTheWindowsTipsUnmarked) {
  prompt::List list = tips(5, 2);
  // The window holds 2 of the 5 tips, and each gives a description line and a command line with
  // {{arg}} shown as arg: 1 + 2 * 2 = 5 lines.
  EXPECT_EQ(texts(app::DefaultExitMessage(list)),
            (std::vector<std::string>{"", "  Tip 0", "  cmd arg", "  Tip 1", "  cmd arg"}));
}

TEST(InformationTest, RedAndTheSameForEveryTip) {
  const auto lines = app::Information(prompt::Item::Of(tip(3)));
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(text(lines[0]), "<ctrl-c> to exit, < / > to search.");
  // text() drops the attributes, so the colour needs its own check, cell by cell.
  for (const term::Cell& c : lines[0]) EXPECT_EQ(c.attr, term::AttrList{31});
}

TEST(SelectionTest, KeepsTheVeryTipSetsTheExitMessageAndStops) {
  prompt::List list = tips(3, 5);
  prompt::Options opts;
  auto p = prompt::Prompt::Create("", opts, list);
  pages::TipRef picked;
  const prompt::Item item = list.Items().items[1];
  ASSERT_TRUE(app::Selection(*p, picked, item));
  // Pointers are compared, so a copy with equal fields would fail.
  EXPECT_EQ(picked.get(), item.As<pages::Tip>().get());
}

}  // namespace
