/*
 * Brings RepoDir up to date from a folder of zip archives. The published sums are fetched first
 * and compared with those recorded in RepoDir, which sorts the archives into ones to download and
 * ones to keep; a temporary directory is then filled from both lists and swapped in. The steps
 * share stopSignal, which the handler sets and the code between steps checks, so cleanup runs in
 * normal code rather than in the handler. Errors travel back as results, and the outermost
 * function removes the temporary directory.
 */
#include "config/archives.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "archives/download.h"
#include "archives/sha256.h"
#include "archives/sums.h"
#include "archives/unpack.h"
#include "base/readfile.h"
#include "base/safetext.h"
#include "base/signals.h"
#include "base/uniquefd.h"
#include "base/writeall.h"
#include "config/clone.h"
#include "config/messages.h"
#include "config/settings.h"
#include "git/progress.h"
#include "pages/roots.h"
#include "term/escapes.h"

namespace config {

namespace {

constexpr std::string_view kSumsFile = "sha256sums";
// 1 MiB, applied both to the downloaded sums and to the state file read back from RepoDir.
constexpr std::size_t kSumsLimit = 1 << 20;
constexpr std::uint64_t kArchiveLimit = std::uint64_t{256} << 20;

// Zero until a signal arrives, then its number. Downloads get its address as options.stop, and the
// steps between them test it directly.
volatile std::sig_atomic_t stopSignal = 0;

extern "C" void onStopSignal(int sig) { stopSignal = sig; }

// A termination signal during a fetch: what was fetched is removed, then
// the process ends by that signal.
[[noreturn]] void stopBy(int sig, const std::string& temp) {
  // An empty temp means there is nothing to remove: either no directory has been made yet, or the
  // new pages are already in place.
  if (!temp.empty()) RemoveTree(temp);
  (void)std::fflush(stdout);
  (void)std::fflush(stderr);
  base::DieBy(sig);
}

// An address as it may be shown: no credentials, no control characters.
std::string shown(std::string_view url) { return base::SafeText(WithoutCredentials(url)); }

// The folder address without its trailing slashes; only https, http and
// file:// are taken.
base::Result<std::string> folderOf(std::string address) {
  const auto scheme = address.find("://");
  // Without "://" this is the empty string; the npos test below then refuses the address.
  std::string lower = address.substr(0, scheme == std::string::npos ? 0 : scheme);
  for (char& c : lower) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  if (scheme == std::string::npos || (lower != "https" && lower != "http" && lower != "file")) {
    return base::Fail("VESK_ARCHIVES must name an https://, http:// or file:// folder, not " + shown(address));
  }
  address.replace(0, scheme, lower);
  while (address.size() > scheme + 3 && address.back() == '/') address.pop_back();
  return address;
}

std::string under(const std::string& dir, std::string_view name) { return dir + "/" + std::string(name); }

bool isDirectory(const std::string& path) {
  // lstat, not stat: a symbolic link to a directory does not count as one.
  struct stat st {};
  return lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The sums the pages in RepoDir came from; none when there are none or
// they cannot be read (then every tree counts as changed).
std::vector<archives::Sum> stateSums() {
  const base::UniqueFd fd(open(under(RepoDir(), pages::kArchiveStateFile).c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
  if (!fd) return {};
  std::string text;
  const auto read = base::ReadBounded(fd.get(), text, kSumsLimit);
  if (!read || read->over) return {};
  // The byte count comes back separately from the buffer, so the text is cut to it before parsing.
  text.resize(read->size);
  auto sums = archives::ParseSums(text, pages::kArchiveStateFile);
  return sums ? std::move(*sums) : std::vector<archives::Sum>{};
}

base::Result<std::string> fetchText(const std::string& url) {
  std::string body;
  archives::FetchOptions options;
  options.maxBytes = kSumsLimit;
  options.stop = &stopSignal;
  auto fetched = archives::Fetch(
      url,
      [&body](std::string_view piece) -> base::Status {
        body.append(piece);
        return {};
      },
      options);
  if (!fetched) return base::Fail(fetched.error().Wrap("could not download " + shown(url) + ": "));
  return body;
}

// Downloads one archive into temp, checks it against its sum and unpacks
// it into its tree there; the archive itself is removed afterwards.
base::Status fetchArchive(const std::string& folder, const archives::Sum& sum, const std::string& temp,
                          git::Progress& progress) {
  const std::string url = folder + "/" + sum.file;
  // The leading dot keeps the archive's name apart from the tree names: "pages.zip" is stored as
  // ".pages.zip".
  const std::string zip = under(temp, "." + sum.file);
  // Opened for reading too, because Unpack works on this same descriptor. O_EXCL makes a file
  // already there an error instead of overwriting it.
  const base::UniqueFd out(open(zip.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
  if (!out) return base::Fail("could not write " + base::SafeText(zip) + ": " + base::SysMessage(errno));
  archives::Sha256 hash;
  archives::FetchOptions options;
  options.maxBytes = kArchiveLimit;
  options.stop = &stopSignal;
  options.progress = [&](std::uint64_t received, std::uint64_t total) {
    progress.Download(sum.file, received, total);
  };
  progress.Reset();
  auto fetched = archives::Fetch(
      url,
      [&](std::string_view piece) -> base::Status {
        // Hashing the pieces as they are written gives the sum without a second pass over the
        // file.
        hash.Update(piece);
        return base::WriteAll(out.get(), piece);
      },
      options);
  // Ends the progress line before the result is looked at, so that an error message does not land
  // on it.
  progress.End();
  if (!fetched) return base::Fail(fetched.error().Wrap("could not download " + shown(url) + ": "));
  // Compared before the tree's folder is made: an archive with another sum is never unpacked. The
  // file itself stays in temp, which the caller removes on failure.
  if (const std::string digest = hash.HexDigest(); digest != sum.digest) {
    return base::Fail("could not use " + shown(url) + ": its SHA-256 sum is " + digest + ", not " + sum.digest +
                      " as " + std::string(kSumsFile) + " says");
  }
  const std::string tree = *archives::TreeFor(sum.file);
  const std::string dir = under(temp, tree);
  if (mkdir(dir.c_str(), 0777) != 0) {
    return base::Fail("could not make " + base::SafeText(dir) + ": " + base::SysMessage(errno));
  }
  // The writes left the offset at the end of the archive; unpacking has to start from its first
  // byte.
  if (lseek(out.get(), 0, SEEK_SET) != 0) return base::Fail(base::SysError(errno));
  auto unpacked = archives::Unpack(out.get(), dir);
  // Unlinked before the result is tested, so the archive goes whether or not unpacking worked, and
  // it does not end up in the new RepoDir.
  unlink(zip.c_str());
  if (!unpacked) return base::Fail(unpacked.error().Wrap("could not unpack " + shown(url) + ": "));
  return {};
}

// Links the pages of the tree from into the new tree to (copying where
// the file system takes no links): the folders and regular files of the
// layout, as an archive put them there.
base::Status linkTree(const std::string& from, const std::string& to) {
  const auto fail = [](const std::string& path) {
    return base::Fail("could not keep " + base::SafeText(path) + ": " + base::SysMessage(errno));
  };
  // mkdir fails when the tree exists, so a tree may be filled by a download or by linking, not
  // both.
  if (mkdir(to.c_str(), 0777) != 0) return fail(to);
  const base::DirStream top(opendir(from.c_str()));
  if (!top) return fail(from);
  while (const dirent* folder = readdir(top.get())) {
    if (folder->d_name[0] == '.') continue;
    const std::string src = under(from, folder->d_name);
    if (!isDirectory(src)) continue;
    const std::string dst = under(to, folder->d_name);
    if (mkdir(dst.c_str(), 0777) != 0) return fail(dst);
    const base::DirStream pages(opendir(src.c_str()));
    if (!pages) return fail(src);
    while (const dirent* page = readdir(pages.get())) {
      if (page->d_name[0] == '.') continue;
      const std::string file = under(src, page->d_name);
      struct stat st {};
      // Anything but a regular file is passed over without an error, symbolic links included,
      // since lstat does not follow them.
      if (lstat(file.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
      const std::string target = under(dst, page->d_name);
      // A hard link shares the page's inode with the old tree, so the page survives the old tree's
      // removal. Writing to it in place would change both trees.
      if (link(file.c_str(), target.c_str()) == 0) continue;
      // No links here: a copy.
      const base::UniqueFd in(open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
      const base::UniqueFd out(open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
      if (!in) return fail(file);
      if (!out) return fail(target);
      std::string bytes;
      // The copy is held in memory, so it is bounded by the same page limit that the archives
      // module defines.
      const auto read = base::ReadBounded(in.get(), bytes, static_cast<std::size_t>(archives::Limits{}.page));
      if (!read) return fail(file);
      if (read->over) return base::Fail("could not keep " + base::SafeText(file) + ": larger than a page may be");
      if (auto written = base::WriteAll(out.get(), std::string_view(bytes.data(), read->size)); !written) {
        return base::Fail(written.error().Wrap("could not keep " + base::SafeText(target) + ": "));
      }
    }
  }
  return {};
}

base::Status writeState(const std::string& temp, const std::vector<archives::Sum>& sums) {
  // Written into temp, not RepoDir, so that the record and the pages it describes are swapped in
  // together.
  const std::string path = under(temp, pages::kArchiveStateFile);
  const base::UniqueFd fd(open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
  if (!fd) return base::Fail("could not write " + base::SafeText(path) + ": " + base::SysMessage(errno));
  if (auto written = base::WriteAll(fd.get(), archives::FormatSums(sums)); !written) {
    return base::Fail(written.error().Wrap("could not write " + base::SafeText(path) + ": "));
  }
  return {};
}

// A RepoDir its owner made read-only is left alone: the pages are pinned.
base::Status checkWritable() {
  const std::string& dir = RepoDir();
  struct stat st {};
  if (stat(dir.c_str(), &st) != 0) return {};  // a first run
  // Both tests are needed: access() succeeds for root even when the owner's write bit is off,
  // while the mode alone misses other obstacles such as a read-only mount. The mode test sets no
  // errno, hence the fixed EACCES in the message.
  if ((st.st_mode & S_IWUSR) == 0 || access(dir.c_str(), W_OK) != 0) {
    return base::Fail("could not update " + base::SafeText(dir) + ": " + base::SysMessage(EACCES) +
                      " (the folder is read-only)");
  }
  return {};
}

// Each wanted archive goes into exactly one of the lists; joined, they become the new state file.
struct Plan {
  std::vector<archives::Sum> fetch;  // downloaded and unpacked
  std::vector<archives::Sum> keep;   // linked over from RepoDir
};

// What a fetch must do, from the published sums, the sums the pages came
// from and the language list.
base::Result<Plan> planFor(const std::vector<archives::Sum>& published, const std::vector<archives::Sum>& state,
                           const std::vector<std::string>& languages, bool everything,
                           const std::string& sumsUrl) {
  // The archive for the empty language is required: without it in the published sums the whole
  // fetch is refused.
  std::vector<std::string> wanted{archives::ArchiveFor("")};
  if (archives::Find(published, wanted.front()) == nullptr) {
    return base::Fail("could not use " + shown(sumsUrl) + ": it names no " + wanted.front());
  }
  const auto listed = [&wanted](const std::string& file) {
    return std::find(wanted.begin(), wanted.end(), file) != wanted.end();
  };
  for (const std::string& language : languages) {
    const std::string file = archives::ArchiveFor(language);
    // A listed language that is not published is skipped silently, and one named twice is added
    // once.
    if (!listed(file) && archives::Find(published, file) != nullptr) wanted.push_back(file);
  }
  // Languages fetched before stay, updated when their sum changed.
  for (const archives::Sum& had : state) {
    // A recorded archive whose folder is gone is not brought back by the record alone; it returns
    // only if the language list asks for it.
    if (!listed(had.file) && isDirectory(under(RepoDir(), *archives::TreeFor(had.file)))) {
      wanted.push_back(had.file);
    }
  }
  Plan plan;
  for (const std::string& file : wanted) {
    const archives::Sum* now = archives::Find(published, file);
    const archives::Sum* had = archives::Find(state, file);
    // The record alone is not enough: if pages.de was deleted but its sum still matches, the
    // archive is fetched again.
    const bool present = had != nullptr && isDirectory(under(RepoDir(), *archives::TreeFor(file)));
    if (now == nullptr) {
      // had is set here: the first archive and the listed languages were checked against the
      // published sums, so an unpublished name can only have come from state.
      plan.keep.push_back(*had);  // no longer published: kept as it is
    } else if (everything || !present || had->digest != now->digest) {
      // The order matters: !present also covers a null had, so its digest is read only when there
      // is one.
      plan.fetch.push_back(*now);
    } else {
      plan.keep.push_back(*now);
    }
  }
  return plan;
}

// Fills temp with the new pages of plan.
base::Status fill(const std::string& folder, const Plan& plan, const std::string& temp, std::FILE* out) {
  git::Progress progress(out, ProgressErase(out));
  for (const archives::Sum& sum : plan.fetch) {
    if (auto fetched = fetchArchive(folder, sum, temp, progress); !fetched) return fetched;
    // Returns success with temp only partly filled and no state file. The caller must therefore
    // test stopSignal before it looks at the status.
    if (stopSignal != 0) return {};
  }
  for (const archives::Sum& sum : plan.keep) {
    const std::string tree = *archives::TreeFor(sum.file);
    if (auto kept = linkTree(under(RepoDir(), tree), under(temp, tree)); !kept) return kept;
  }
  // Kept archives are recorded as well; left out, they would no longer count as present and would
  // be downloaded again at the next update if still wanted.
  std::vector<archives::Sum> state = plan.fetch;
  state.insert(state.end(), plan.keep.begin(), plan.keep.end());
  return writeState(temp, state);
}

base::Result<std::string> fetchArchives(const std::string& address,
                                        const std::vector<std::string>& languages, bool everything,
                                        std::FILE* out) {
  const auto folder = folderOf(address);
  if (!folder) return base::Fail(folder.error());
  if (auto writable = checkWritable(); !writable) return base::Fail(writable.error());
  if (everything) PrintLogo(out);

  // Installed before the first download. With restartCalls false a blocked system call is
  // interrupted rather than resumed, so a stalled transfer can notice stopSignal.
  const base::FatalSignals signals(onStopSignal, /*restartCalls=*/false);
  const std::string sumsUrl = *folder + "/" + std::string(kSumsFile);
  const auto text = fetchText(sumsUrl);
  // Tested before the result, because an interrupted download may also come back as an error, and
  // the process should then end by the signal and not with a message.
  if (stopSignal != 0) stopBy(stopSignal, {});
  if (!text) return base::Fail(text.error());
  const auto published = archives::ParseSums(*text, kSumsFile);
  if (!published) return base::Fail(published.error().Wrap("could not use " + shown(sumsUrl) + ": "));

  const auto plan = planFor(*published, stateSums(), languages, everything, sumsUrl);
  if (!plan) return base::Fail(plan.error());
  // Not reached with everything set: the required archive is published by now and always lands in
  // fetch.
  if (plan->fetch.empty()) {
    // Nothing new; the age of the pages counts from this update.
    utimensat(AT_FDCWD, RepoDir().c_str(), nullptr, 0);
    return std::string("No changes at vesk-pages repository.");
  }

  const auto temp = MakeTempBeside();
  if (!temp) return base::Fail(temp.error());
  base::Status done = fill(*folder, *plan, *temp, out);
  // Comes before the swap, since a fill cut short by a signal can report success.
  if (stopSignal != 0) stopBy(stopSignal, *temp);
  if (done) done = ReplaceRepoDir(*temp);
  // Covers a failed fill and a failed swap alike; done keeps the first error, as the swap is tried
  // only after a successful fill.
  if (!done) {
    RemoveTree(*temp);
    return base::Fail(done.error());
  }
  // The new pages are in place: a signal now only ends the run.
  if (stopSignal != 0) stopBy(stopSignal, {});
  return "Successfully downloaded into: " + RepoDir();
}

}  // namespace

std::optional<std::string> ArchivesAddress() {
  const char* address = std::getenv("VESK_ARCHIVES");
  if (address == nullptr || *address == '\0') return std::nullopt;
  return address;
}

base::Result<std::string> FetchArchives(const std::string& address,
                                        const std::vector<std::string>& languages, bool everything,
                                        std::FILE* out) {
  return fetchArchives(address, languages, everything, out);
}

}  // namespace config
