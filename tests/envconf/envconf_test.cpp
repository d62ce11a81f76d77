#include "envconf/envconf.h"

#include <limits>
#include <map>

#include <gtest/gtest.h>

namespace {

TEST(ParseInt, Syntax) {
  const std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
  const std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
  const std::vector<std::pair<std::string, std::int64_t>> ok = {
      {"5", 5},       {"+5", 5},      {"-5", -5},     {"0", 0},        {"0x10", 16},
      {"0X1f", 31},   {"0b101", 5},   {"0B1", 1},     {"0o17", 15},    {"0O7", 7},
      {"017", 15},    {"1_000", 1000}, {"0x_ff", 255}, {"0_7", 7},     {"-0x10", -16},
      {"9223372036854775807", kMax},  {"-9223372036854775808", kMin},
      {"0x7fffffffffffffff", kMax},
  };
  for (const auto& [text, want] : ok) {
    auto r = envconf::ParseInt(text);
    ASSERT_TRUE(r) << text << ": " << r.error().Message();
    EXPECT_EQ(*r, want) << text;
  }
  const std::vector<std::pair<std::string, std::string>> bad = {
      {"", "invalid syntax"},      {"-", "invalid syntax"},     {"0x", "invalid syntax"},
      {"08", "invalid syntax"},    {"1__0", "invalid syntax"},  {"_1", "invalid syntax"},
      {"1_", "invalid syntax"},    {"abc", "invalid syntax"},   {" 5", "invalid syntax"},
      {"5 ", "invalid syntax"},    {"1.5", "invalid syntax"},   {"0b2", "invalid syntax"},
      {"+-1", "invalid syntax"},   {"0x_", "invalid syntax"},
      {"9223372036854775808", "value out of range"},
      {"-9223372036854775809", "value out of range"},
      {"0x10000000000000000", "value out of range"},
  };
  for (const auto& [text, want] : bad) {
    auto r = envconf::ParseInt(text);
    ASSERT_FALSE(r) << text;
    EXPECT_EQ(r.error().Message(), want) << text;
  }
}

TEST(ParseBool, Spellings) {
  for (const char* t : {"1", "t", "T", "TRUE", "true", "True"}) EXPECT_EQ(envconf::ParseBool(t), true) << t;
  for (const char* f : {"0", "f", "F", "FALSE", "false", "False"}) EXPECT_EQ(envconf::ParseBool(f), false) << f;
  for (const char* b : {"", "yes", "no", "tRUE", "2", " true"}) EXPECT_FALSE(envconf::ParseBool(b)) << b;
}

struct Settings {
  std::int64_t size = 0;
  bool search = false;
  bool vim = false;
  std::string os;
};

base::Status Fill(Settings& s, const std::map<std::string, std::string>& env) {
  const envconf::Field fields[] = {
      {"LineSize", &s.size, "5"},
      {"StartInSearch", &s.search},
      {"VimKeys", &s.vim, "true"},
      {"OS", &s.os},
  };
  return envconf::Process("vesk", fields, [&](const std::string& name) -> std::optional<std::string> {
    auto it = env.find(name);
    if (it == env.end()) return std::nullopt;
    return it->second;
  });
}

TEST(Process, DefaultsApplyOnlyToUnsetVariables) {
  Settings s;
  ASSERT_TRUE(Fill(s, {}));
  EXPECT_EQ(s.size, 5);
  EXPECT_FALSE(s.search);
  EXPECT_TRUE(s.vim);
  EXPECT_EQ(s.os, "");

  Settings t;
  ASSERT_TRUE(Fill(t, {{"VESK_LINESIZE", "0x10"}, {"VESK_VIMKEYS", "false"}, {"VESK_OS", "Darwin"},
                       {"VESK_STARTINSEARCH", "T"}}));
  EXPECT_EQ(t.size, 16);
  EXPECT_TRUE(t.search);
  EXPECT_FALSE(t.vim);
  EXPECT_EQ(t.os, "Darwin");
}

TEST(Process, ErrorNamesVariableFieldValueTypeAndCause) {
  const std::vector<std::pair<std::map<std::string, std::string>, std::string>> cases = {
      {{{"VESK_LINESIZE", ""}},
       "envconf: assigning VESK_LINESIZE to LineSize: converting '' to type int: invalid syntax"},
      {{{"VESK_LINESIZE", "99999999999999999999"}},
       "envconf: assigning VESK_LINESIZE to LineSize: converting '99999999999999999999' to type "
       "int: value out of range"},
      {{{"VESK_STARTINSEARCH", "yes"}},
       "envconf: assigning VESK_STARTINSEARCH to StartInSearch: converting 'yes' to type bool: "
       "invalid syntax"},
      // The first failing field in declaration order wins.
      {{{"VESK_VIMKEYS", "x"}, {"VESK_LINESIZE", "y"}},
       "envconf: assigning VESK_LINESIZE to LineSize: converting 'y' to type int: invalid syntax"},
  };
  for (const auto& [env, want] : cases) {
    Settings s;
    auto r = Fill(s, env);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().Message(), want);
  }
}

}  // namespace
