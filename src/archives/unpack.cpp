/*
 * Reads a zip entry by entry through libarchive and writes its pages below one folder. For each
 * header Unpack classifies the name, then checks the type; only a regular file with a page's name
 * is written, piece by piece, with the limits checked before each write. Names are resolved
 * against a descriptor of the target folder, and a folder is made when its first page comes, not
 * from its own entry. The first failure returns at once and leaves what was already written.
 */
#include "archives/unpack.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <set>
#include <string_view>
#include <vector>

#include "archives/libarchive.h"
#include "base/safetext.h"
#include "base/uniquefd.h"
#include "base/writeall.h"
#include "git/progress.h"

namespace archives {

namespace {

enum class Kind { Page, Skip, Escapes };

// What a name of the archive is: a page at "<folder>/<name>.md", something
// to pass over, or a name that leaves the folder.
Kind classify(std::string_view name) {
  // An entry whose name libarchive cannot give arrives here as "" and so fails the whole archive.
  if (name.empty() || name.front() == '/') return Kind::Escapes;
  std::vector<std::string_view> parts;
  std::string_view rest = name;
  if (rest.ends_with('/')) rest.remove_suffix(1);  // a folder's entry
  while (true) {
    const auto slash = rest.find('/');
    const std::string_view part = rest.substr(0, slash);
    // Tested before the layout check below, so "a/b/../c" fails the archive rather than being
    // skipped.
    if (part == "..") return Kind::Escapes;
    parts.push_back(part);
    if (slash == std::string_view::npos) break;
    rest.remove_prefix(slash + 1);
  }
  // "common/tar.md" gives two parts and goes on; "LICENSE" gives one and "a//b.md" three, the
  // middle one empty, and both are skipped.
  if (name.ends_with('/') || parts.size() != 2) return Kind::Skip;
  for (const std::string_view part : parts) {
    // A leading dot covers "." and hidden names. 255 bytes is the usual longest file name on
    // Linux, so a longer one is passed over here instead of failing when the file is made.
    if (part.empty() || part.front() == '.' || part.size() > 255) return Kind::Skip;
  }
  if (parts[1].size() <= 3 || !parts[1].ends_with(".md")) return Kind::Skip;
  // A name that could not be shown as it stands is no page name.
  if (base::SafeText(name) != name || name.find('\\') != std::string_view::npos) return Kind::Skip;
  return Kind::Page;
}

struct ReaderFree {
  const ArchiveApi* api;
  void operator()(struct archive* a) const noexcept { api->archive_read_free(a); }
};

base::Unexpected failed(std::string_view why, std::string_view name) {
  return base::Fail(std::string(why) + base::SafeText(name));
}

}  // namespace

base::Result<Unpacked> Unpack(int zipFd, const std::string& dir, const Limits& limits) {
  const auto loaded = LoadArchive();
  if (!loaded) return base::Fail(loaded.error());
  const ArchiveApi& api = **loaded;
  const std::unique_ptr<struct archive, ReaderFree> reader(api.archive_read_new(), ReaderFree{&api});
  if (!reader) return base::Fail("out of memory");
  struct archive* a = reader.get();
  const auto libraryError = [&] {
    const char* why = api.archive_error_string(a);
    return base::Fail(std::string("not a readable zip archive: ") + (why != nullptr ? why : "unknown reason"));
  };
  // The seekable reader takes each entry's type from the central directory,
  // where a zip records links; the streaming one would not see them.
  if (api.archive_read_support_format_zip_seekable(a) != ARCHIVE_OK) return libraryError();
  if (api.archive_read_open_fd(a, zipFd, 64 * 1024) != ARCHIVE_OK) return libraryError();

  const base::UniqueFd root(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!root) return base::Fail("could not open " + base::SafeText(dir) + ": " + base::SysMessage(errno));

  Unpacked done;
  std::size_t entries = 0;
  std::set<std::string, std::less<>> folders;
  std::vector<char> buffer(64 * 1024);
  archive_entry* entry = nullptr;
  while (true) {
    const int r = api.archive_read_next_header(a, &entry);
    if (r == ARCHIVE_EOF) break;
    if (r != ARCHIVE_OK && r != ARCHIVE_WARN) return libraryError();
    // Skipped entries count too, so an archive of countless empty folders is bounded as well.
    if (++entries > limits.entries) {
      return base::Fail("it holds more than " + std::to_string(limits.entries) + " entries");
    }
    const char* utf8 = api.archive_entry_pathname_utf8(entry);
    const char* raw = utf8 != nullptr ? utf8 : api.archive_entry_pathname(entry);
    const std::string name = raw != nullptr ? raw : "";
    const Kind kind = classify(name);
    if (kind == Kind::Escapes) return failed("it names a file outside its folder: ", name);
    const mode_t type = static_cast<mode_t>(api.archive_entry_filetype(entry));
    // Links and special files are refused before the skip below, so they fail the archive even
    // under a name that would have been passed over.
    const char* hardlink = api.archive_entry_hardlink(entry);
    if (type == AE_IFLNK || (hardlink != nullptr && *hardlink != '\0')) return failed("it holds a link: ", name);
    if (type != AE_IFREG && type != AE_IFDIR) return failed("it holds a device or other special file: ", name);
    if (type != AE_IFREG || kind != Kind::Page) continue;  // the data is skipped by the next header

    const auto tooLarge = [&] {
      return failed("it holds a page larger than " + git::FormatBytes(limits.page) + ": ", name);
    };
    // Only an early way out: the claimed size may be missing or wrong, so the read loop counts for
    // itself. A negative size turns huge in the cast and is refused.
    if (api.archive_entry_size_is_set(entry) != 0 &&
        static_cast<std::uint64_t>(api.archive_entry_size(entry)) > limits.page) {
      return tooLarge();
    }
    const auto slash = name.find('/');
    const std::string folder = name.substr(0, slash);
    if (!folders.contains(folder)) {
      // `folders` holds just the folders made in this run. One that was in `dir` beforehand fails
      // here with EEXIST, which is why `dir` must start empty.
      if (::mkdirat(root.get(), folder.c_str(), 0777) != 0) {
        return base::Fail("could not make " + base::SafeText(dir + "/" + folder) + ": " + base::SysMessage(errno));
      }
      folders.insert(folder);
    }
    // O_EXCL makes a repeated name fail with EEXIST instead of overwriting the first page.
    const base::UniqueFd out(
        ::openat(root.get(), name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
    if (!out) {
      if (errno == EEXIST) return failed("it names a page twice: ", name);
      return base::Fail("could not write " + base::SafeText(dir + "/" + name) + ": " + base::SysMessage(errno));
    }
    std::uint64_t size = 0;
    while (true) {
      const la_ssize_t n = api.archive_read_data(a, buffer.data(), buffer.size());
      if (n < 0) return libraryError();
      if (n == 0) break;
      const auto got = static_cast<std::uint64_t>(n);
      size += got;
      // Checked before the write: under a limit of 1,048,576 bytes, a piece of 65,536 after
      // 1,000,000 makes 1,065,536 and is not written.
      if (size > limits.page) return tooLarge();
      // done.bytes holds finished pages only, so the current page's size is added for this check
      // and joins the total after its last piece.
      if (done.bytes + size > limits.total) {
        return base::Fail("it holds more than " + git::FormatBytes(limits.total) + " of pages");
      }
      if (auto written = base::WriteAll(out.get(), std::string_view(buffer.data(), static_cast<std::size_t>(n)));
          !written) {
        return base::Fail("could not write " + base::SafeText(dir + "/" + name) + ": " + written.error().Message());
      }
    }
    done.bytes += size;
    ++done.pages;
  }
  // An archive whose entries were all skipped is a failure, not an empty success.
  if (done.pages == 0) return base::Fail("it holds no pages");
  return done;
}

}  // namespace archives
