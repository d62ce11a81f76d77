/*
 * Checks how KeyDecoder turns terminal bytes into the keys of a KeyBatch, and what it leaves
 * undecoded. Each test hands Decode a pending string, which the call cuts down to its unfinished
 * tail, then compares key names, that tail or the bytes the batch recorded. The later tests cover
 * a paste split over several reads and the bytes behind keys that a caller did not take.
 */
#include "prompt/keys.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../support/key_names.h"

namespace prompt {
namespace {

// The keys of a batch by name; pasted keys as "p:" and the name.
std::vector<std::string> names(const KeyBatch& b) {
  std::vector<std::string> out;
  for (const ListKey& k : b.keys) out.push_back((k.pasted ? "p:" : "") + testing_keys::KeyName(k.key));
  return out;
}

struct Case {
  const char* name;
  std::string bytes;
  // Decode's second argument: false keeps a lone escape or "\x1b[1;" pending, true turns the first
  // into Escape and drops the second.
  bool quiet;
  std::vector<std::string> keys;
  std::string left = "";  // what stays pending
};

TEST(ListKeysTest, BytesToKeys) {
  const std::vector<Case> cases = {
      {"text", "abc", false, {"a", "b", "c"}},
      {"utf-8", "\xC3\xA9", false, {"é"}},
      {"controls", "\x03\x04\r\n\x15\x7f\x08", false, {"C-c", "C-d", "Enter", "C-j", "C-u", "BSpace", "C-h"}},
      {"csi arrows", "\x1b[A\x1b[B\x1b[C\x1b[D\x1b[H\x1b[F", false, {"Up", "Down", "Right", "Left", "Home", "End"}},
      {"ss3 arrows are the same keys", "\x1bOA\x1bOB\x1bOC\x1bOD\x1bOH\x1bOF", false,
       {"Up", "Down", "Right", "Left", "Home", "End"}},
      {"delete", "\x1b[3~x", false, {"DC", "x"}},
      {"page keys and function keys give nothing", "\x1b[5~\x1b[6~\x1b[2~\x1b[15~\x1bOPz", false,
       {"z"}},
      {"modified arrows give nothing", "\x1b[1;5A\x1b[1;3Bq", false, {"q"}},
      {"alt combinations are ignored", "\x1bj\x1b" "f\x1b?k", false, {"k"}},
      {"old mouse report skipped whole", "\x1b[M !!j", false, {"j"}},
      {"sgr mouse reports skipped whole", "\x1b[<0;10;5M\x1b[<0;10;5mj", false, {"j"}},
      {"a control string is skipped", "\x1b]11;rgb:0/0/0\x07j", false, {"j"}},
      {"shift-tab", "\x1b[Zj", false, {"BTab", "j"}},
      {"paste markers dropped, text kept and marked", "a\x1b[200~b\rc\x1b[201~d", false,
       {"a", "p:b", "p: ", "p:c", "d"}},
      {"a paste is text only", "\x1b[200~\x03/\x1bOBx\r\ny\t\x1b[201~\x03", false,
       {"p:/", "p:O", "p:B", "p:x", "p: ", "p:y", "p: ", "C-c"}},
      {"an unfinished sequence waits", "j\x1b[1;", false, {"j"}, "\x1b[1;"},
      {"an unfinished sequence is skipped once quiet", "j\x1b[1;", true, {"j"}},
      {"a lone escape waits", "\x1b", false, {}, "\x1b"},
      {"a lone escape once quiet", "\x1b", true, {"Escape"}},
      {"an unfinished character waits", "a\xC3", false, {"a"}, "\xC3"},
      {"invalid bytes give nothing", "\xff\xfe" "a", false, {"a"}},
      {"c1 controls give nothing", "\xC2\x9B" "a", false, {"a"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    KeyDecoder d;
    // A new batch for each case, because Decode appends to the one it is given.
    KeyBatch b;
    std::string pending = c.bytes;
    d.Decode(pending, c.quiet, b);
    EXPECT_EQ(names(b), c.keys);
    EXPECT_EQ(pending, c.left);
    // Skipped bytes, such as a mouse report, must be recorded too, so that nothing read is lost:
    // "a\xC3" splits into "a" taken and "\xC3" pending.
    EXPECT_EQ(b.bytes + pending, c.bytes);
  }
}

TEST(ListKeysTest, PasteStaysOpenAcrossReads) {
  KeyDecoder d;
  KeyBatch b;
  std::string pending = "\x1b[200~ab";
  d.Decode(pending, false, b);
  // The end marker is cut short here; it has to wait, not be typed as pasted text.
  pending = "c\x1b[201";
  d.Decode(pending, false, b);
  EXPECT_EQ(pending, "\x1b[201");
  // Appended, not assigned: the marker is recognised only with its kept first part in front.
  pending += "~d";
  d.Decode(pending, false, b);
  EXPECT_EQ(names(b), (std::vector<std::string>{"p:a", "p:b", "p:c", "d"}));
  EXPECT_FALSE(b.endsInPaste);
  pending = "\x1b[200~e";
  d.Decode(pending, false, b);
  EXPECT_TRUE(b.endsInPaste);
  EXPECT_TRUE(d.InPaste());
}

TEST(ListKeysTest, AfterGivesTheBytesOfKeysNotTaken) {
  KeyDecoder d;
  KeyBatch b;
  std::string pending = "j\x1b[B\rnext";
  d.Decode(pending, false, b);
  // Nine bytes but seven keys, since the arrow takes three. After counts keys, so After(2) passes
  // over four bytes.
  ASSERT_EQ(b.keys.size(), 7u);
  EXPECT_EQ(b.After(0), "j\x1b[B\rnext");
  EXPECT_EQ(b.After(2), "\rnext");
  EXPECT_EQ(b.After(3), "next");
  EXPECT_EQ(b.After(7), "");
}

}  // namespace
}  // namespace prompt
