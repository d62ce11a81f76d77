#include "history/record.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using history::Decode;
using history::Encode;
using history::Record;

TEST(IsSecretName, NamesThatSaySecret) {
  const struct {
    const char* name;
    bool secret;
  } cases[] = {
      {"password", true},
      {"new_password", true},
      {"[-p|--password]", true},
      {"[-w|--bindPassword]", true},
      {"PASSPHRASE", true},
      {"[p|passwd]", true},
      {"access_token", true},
      {"api key", true},
      {"API_KEY", true},
      {"apiKey", true},
      {"api-key", true},
      {"private key", true},
      {"path/to/private_key", true},
      {"secret", true},
      {"client.Secret", true},
      {"auth_pin", true},
      {"[-p|--pin]", true},
      {"user:pass", true},
      {"one_time_password", true},
      {"credentials", true},
      {"otp", true},
      // Words that only look alike.
      {"keyword", false},
      {"key", false},
      {"ping", false},
      {"passenger", false},
      {"spinner", false},
      {"compass", false},
      {"public_key_file", false},
      {"author", false},
      {"path/to/file", false},
      {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(history::IsSecretName(c.name), c.secret) << c.name;
}

TEST(Record, EncodeDecodeRoundTrip) {
  const Record cases[] = {
      {1700000000, "tar", "tar -xf {{archive}}", "", {{"archive", "a.tar"}}},
      {0, "git-commit", "git commit -m {{message}}", "de", {{"message", ""}}},
      {5, "printf", "printf '{{a}}\\t{{b}}\\n'", "pt_BR", {{"a", "x\ty"}, {"b", "back\\slash\nline\r"}}},
      {7, "caf\xc3\xa9", "echo {{x}}", "", {{"x", std::string("nul\0byte", 8)}}},
      {8, "ls", "ls", "", {}},
      // A line that gave no one value, kept as typed.
      {9, "ls", "ls {{options}}", "", {{"options", "-l -a", true}, {"x", "", true}}},
  };
  for (const Record& r : cases) {
    const std::string line = Encode(r);
    ASSERT_FALSE(line.empty()) << r.command;
    ASSERT_EQ(line.back(), '\n');
    // One line: no raw line feed inside.
    EXPECT_EQ(line.find('\n'), line.size() - 1) << line;
    EXPECT_EQ(Decode(std::string_view(line).substr(0, line.size() - 1)), r) << line;
  }
}

TEST(Record, SecretValuesAreNeverWritten) {
  const Record r{1, "mysql", "mysql -u {{user}} -p{{password}} --token={{API_TOKEN}}", "",
                 {{"user", "alice"}, {"password", "hunter2"}, {"API_TOKEN", "tok-123"}}};
  const std::string line = Encode(r);
  EXPECT_NE(line.find("alice"), std::string::npos);
  EXPECT_EQ(line.find("hunter2"), std::string::npos);
  EXPECT_EQ(line.find("tok-123"), std::string::npos);
  // The name is not written either: the record holds only what is kept.
  EXPECT_EQ(Decode(line.substr(0, line.size() - 1))->values,
            (std::vector<history::Value>{{"user", "alice"}}));
}

TEST(Record, EncodeRefusesWhatCouldNotBeReadBack) {
  Record base{1, "tar", "tar -xf {{archive}}", "", {}};
  const auto with = [&](auto change) {
    Record r = base;
    change(r);
    return Encode(r);
  };
  EXPECT_EQ(with([](Record& r) { r.page.clear(); }), "");
  EXPECT_EQ(with([](Record& r) { r.command.clear(); }), "");
  EXPECT_EQ(with([](Record& r) { r.page.assign(300, 'p'); }), "");
  EXPECT_EQ(with([](Record& r) { r.command.assign(5000, 'c'); }), "");
  EXPECT_EQ(with([](Record& r) { r.language = "de\tx"; }), "");
  EXPECT_EQ(with([](Record& r) { r.time = -1; }), "");
  EXPECT_EQ(with([](Record& r) { r.command = "echo \xff"; }), "");
  EXPECT_EQ(with([](Record& r) { r.values.assign(65, {"n", "v"}); }), "");
  EXPECT_EQ(with([](Record& r) { r.values = {{"n", std::string(17000, 'v')}}; }), "");
  // Empty names are dropped, not written.
  EXPECT_EQ(with([](Record& r) { r.values = {{"", "v"}}; }), "v2\t1\ttar\ttar -xf {{archive}}\t\n");
}

TEST(Record, DecodeSkipsWhatIsNotARecord) {
  const char* bad[] = {
      "",
      "v1",
      "v3\t1\ttar\ttar\t",
      "v1\t\ttar\ttar\t",
      "v1\t-1\ttar\ttar\t",
      "v1\t12x\ttar\ttar\t",
      "v1\t1234567890123456789\ttar\ttar\t",  // past 18 digits
      "v1\t1\t\ttar\t",                        // no page
      "v1\t1\ttar\t\t",                        // no command
      "v1\t1\ttar\ttar",                       // no language field
      "v1\t1\ttar\ttar\tde-DE",                // not a language code
      "v1\t1\ttar\ttar\t\t",                   // a tab with nothing after it
      "v1\t1\ttar\ttar\t\tname",               // a name without its value
      "v1\t1\ttar\ttar\t\t\tvalue",            // an empty name
      "v1\t1\ttar\techo \\q\t",                // an unknown escape
      "v1\t1\ttar\techo \\\t",                 // a cut escape
      "v1\t1\ttar\techo \xc3\t",               // not UTF-8
      "v2\t1\ttar\ttar\t\tname\t",             // a value without its kind
      "v2\t1\ttar\ttar\t\tname\tvalue",        // an unknown kind
  };
  for (const char* line : bad) EXPECT_FALSE(Decode(line)) << line;
  EXPECT_TRUE(Decode("v1\t1\ttar\ttar\t"));
  EXPECT_TRUE(Decode("v1\t1\ttar\ttar\t\tname\t"));
  EXPECT_TRUE(Decode("v2\t1\ttar\ttar\t\tname\t="));
}

// Values are written unquoted, with their kind; those of the first form
// were lines as typed, and come back so.
TEST(Record, ValuesAndTheirKinds) {
  const Record r{1, "cp", "cp {{from}} {{to}} {{flags}}", "",
                 {{"from", "my file's $name"}, {"to", "a\nb"}, {"flags", "-r $HOME", true}}};
  EXPECT_EQ(Encode(r),
            "v2\t1\tcp\tcp {{from}} {{to}} {{flags}}\t\tfrom\t=my file's $name\tto\t=a\\nb"
            "\tflags\t:-r $HOME\n");
  EXPECT_EQ(Decode("v1\t1\tcp\tcp {{from}}\t\tfrom\t'a b'")->values,
            (std::vector<history::Value>{{"from", "'a b'", true}}));
}

}  // namespace
