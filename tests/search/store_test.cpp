#include "search/store.h"

#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace search {
namespace {

std::shared_ptr<const Index> small() {
  Builder b;
  b.AddPage("tar", "Archiving utility.", "");
  b.AddTip("Extract an archive", "tar xf {{source.tar}}");
  b.AddTip("Create an archive of the files listed", "ls | tar cf {{target.tar}} -T -");
  b.AddPage("ls", "Listet Dateien auf.", "de");
  b.AddTip("Alle Dateien anzeigen", "ls -a");
  return b.Build();
}

std::vector<std::uint32_t> ranked(const Index& index, std::string_view text) {
  std::vector<std::uint32_t> out;
  for (const fuzzy::Hit& h : Ranked(index.Search(text, true))) out.push_back(h.index);
  return out;
}

// The bytes in memory aligned as a file read with new[] would be.
struct Aligned {
  explicit Aligned(const std::string& s) : words((s.size() + 3) / 4), size(s.size()) {
    // An empty text has no words to copy into (data() may be null).
    if (!s.empty()) std::memcpy(words.data(), s.data(), s.size());
  }
  std::span<const char> bytes() const { return {reinterpret_cast<const char*>(words.data()), size}; }
  std::vector<std::uint32_t> words;
  std::size_t size;
};

TEST(Store, ARoundTripSearchesAlike) {
  const auto index = small();
  const Aligned bytes(Serialize(*index));
  const auto back = Open(bytes.bytes(), 3, nullptr);
  ASSERT_TRUE(back);
  for (std::string_view q : {"extract", "archiv", "dateien", "tar", "create file", "nothing"}) {
    EXPECT_EQ(ranked(*back, q), ranked(*index, q)) << q;
  }
  EXPECT_EQ(back->PageName(2), "ls");
  EXPECT_EQ(back->PageName(0), "tar");
  const auto runs = [](const Index& i) {
    return std::vector<int>(i.Data().pageRuns.begin(), i.Data().pageRuns.end());
  };
  EXPECT_EQ(runs(*back), (std::vector<int>{0, 1}));  // tar's tip runs ls
}

TEST(Store, AnythingAmissIsNoIndex) {
  const std::string good = Serialize(*small());
  struct Case {
    const char* name;
    void (*craft)(std::string&);
  };
  const Case cases[] = {
      {"no magic", [](std::string& b) { b[0] = 'x'; }},
      {"cut short", [](std::string& b) { b.resize(b.size() - 4); }},
      {"longer", [](std::string& b) { b.append(4, '\0'); }},
      {"huge term count", [](std::string& b) { const std::uint32_t v = 0xfffffff; std::memcpy(b.data() + 4, &v, 4); }},
      {"huge posting count", [](std::string& b) { const std::uint32_t v = 0x7fffffff; std::memcpy(b.data() + 12, &v, 4); }},
      {"empty", [](std::string& b) { b.clear(); }},
  };
  for (const Case& c : cases) {
    std::string bytes = good;
    c.craft(bytes);
    const Aligned a(bytes);
    EXPECT_FALSE(Open(a.bytes(), 3, nullptr)) << c.name;
  }
  // Another number of tips than the index was made for.
  const Aligned a(good);
  EXPECT_FALSE(Open(a.bytes(), 4, nullptr));
  // Any flipped byte in the arrays either leaves a sound index or none;
  // searching what opens never reads out of bounds (the sanitizers watch).
  for (std::size_t i = 36; i < good.size(); ++i) {
    std::string bytes = good;
    bytes[i] = static_cast<char>(bytes[i] ^ 0x40);
    const Aligned f(bytes);
    if (const auto index = Open(f.bytes(), 3, nullptr)) {
      for (std::string_view q : {"extract", "a", "dateien", "tar"}) (void)index->Search(q, true);
      (void)index->PageName(2);
    }
  }
}

}  // namespace
}  // namespace search
