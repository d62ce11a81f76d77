// Random zip archives and lists of sums: the unpacker either refuses an
// archive or leaves only regular files at <folder>/<name>.md inside its
// folder, within the limits; the sums parser either refuses a list or gives
// archive names with 64 lower-case hex digits.
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

#include "archives/sums.h"
#include "archives/unpack.h"
#include "base/uniquefd.h"

namespace {

namespace fs = std::filesystem;

// Depth is the number of path parts below dir: 1 for a folder, 2 for a page inside it. An empty
// tree passes.
void CheckTree(const fs::path& dir, const archives::Limits& limits) {
  std::uint64_t total = 0;
  for (const auto& entry : fs::recursive_directory_iterator(dir)) {
    const fs::path rel = fs::relative(entry.path(), dir);
    const auto depth = std::distance(rel.begin(), rel.end());
    // This comes first because is_directory and is_regular_file follow links and would accept one
    // by its target.
    if (entry.is_symlink()) std::abort();
    if (entry.is_directory()) {
      if (depth != 1) std::abort();
      continue;
    }
    if (!entry.is_regular_file() || depth != 2 || rel.extension() != ".md") std::abort();
    if (entry.file_size() > limits.page) std::abort();
    total += entry.file_size();
  }
  if (total > limits.total) std::abort();
}

void CheckSums(std::string_view text) {
  const auto sums = archives::ParseSums(text, "sha256sums");
  if (!sums) return;
  for (const archives::Sum& s : *sums) {
    if (s.digest.size() != 64 || s.digest.find_first_not_of("0123456789abcdef") != std::string::npos) std::abort();
    // Each listed name must also be one that TreeFor accepts.
    if (!archives::TreeFor(s.file)) std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  CheckSums(bytes);

  // Made once per process and shared by all inputs; mkdtemp writes into its argument, hence the
  // array.
  static const fs::path root = [] {
    char tmpl[] = "/tmp/vesk-archives-fuzz-XXXXXX";
    return fs::path(::mkdtemp(tmpl));
  }();
  const base::UniqueFd fd(::memfd_create("archive", MFD_CLOEXEC));
  // Writing leaves the offset at the end, so it is moved back to the start. An input that cannot
  // be set up is skipped, not reported.
  if (!fd || ::write(fd.get(), data, size) != static_cast<ssize_t>(size) || ::lseek(fd.get(), 0, SEEK_SET) != 0) {
    return 0;
  }
  const fs::path dir = root / "pages";
  // Starting from an empty folder keeps pages of an earlier input out of the check.
  fs::remove_all(dir);
  fs::create_directory(dir);
  archives::Limits limits;
  // Sixteen full pages of 4096 bytes reach the total of 65536 exactly, which CheckTree still
  // accepts.
  limits.page = 4096;
  limits.total = 64 * 1024;
  limits.entries = 200;
  const auto unpacked = archives::Unpack(fd.get(), dir.string(), limits);
  // After a refusal the folder's contents are not examined, only removed.
  if (unpacked) CheckTree(dir, limits);
  fs::remove_all(dir);
  return 0;
}
