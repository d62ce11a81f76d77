#include "pages/pages.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <system_error>
#include <thread>

#include "base/safetext.h"
#include "base/uniquefd.h"

#include "config/configurer.h"
#include "config/settings.h"
#include "config/source.h"

namespace pages {

namespace {

// Where the repository directory really is, links resolved, and "/"; empty
// when it cannot be resolved (then nothing lies inside it).
std::string RealRepoDir() {
  char* real = ::realpath(config::RepoDir().c_str(), nullptr);
  if (real == nullptr) return {};
  std::string dir = real;
  std::free(real);
  if (!dir.ends_with('/')) dir.push_back('/');
  return dir;
}

// The path of the file open at fd, links resolved.
std::string RealPathOf(int fd, const std::string& path) {
  char link[64];
  std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  char buf[PATH_MAX];
  const ssize_t n = ::readlink(link, buf, sizeof buf);
  if (n > 0 && static_cast<std::size_t>(n) < sizeof buf) return std::string(buf, static_cast<std::size_t>(n));
  // Without /proc, ask the path again.
  char* real = ::realpath(path.c_str(), nullptr);
  if (real == nullptr) return {};
  std::string out = real;
  std::free(real);
  return out;
}

// Whether the file open at fd, reached by path, may be shown as a page: it
// lies inside the repository directory, or it is exactly the file the path
// names with no link followed (words with ".." lead out of the repository
// only as the user wrote them; a link from the repository never does).
bool MayRead(int fd, const std::string& path, const std::string& realRepo) {
  const std::string real = RealPathOf(fd, path);
  if (real.empty()) return false;
  if (!realRepo.empty() && real.starts_with(realRepo)) return true;
  if (realRepo.empty() || !path.starts_with(config::RepoDir())) return false;
  const std::string inRealRepo = realRepo + path.substr(config::RepoDir().size());
  return std::filesystem::path(inRealRepo).lexically_normal() == real;
}

base::Error TooLarge(const std::string& path) {
  return base::Error("the page " + base::SafeText(path) + " is larger than " +
                         std::to_string(kMaxPageBytes >> 20) + " MiB",
                     base::ErrorKind::System, EFBIG);
}

bool IsTooLarge(const base::Error& e) {
  return e.Kind() == base::ErrorKind::System && e.Errno() == EFBIG;
}

// Reads a whole page file into buf (which keeps its capacity between calls)
// and returns its bytes. Only a regular file (links followed) that MayRead
// allows is read, and at most kMaxPageBytes of it: anything else is an
// error. Nothing blocks: a FIFO or a device is never read, and not even
// opened when it is one already before the open. `known` says that path is
// a directory entry already seen to be a regular file, in a directory inside
// the repository: only the type is checked again then, and a link put in
// its place since the listing is not followed.
base::Result<std::string_view> ReadFile(const std::string& path, const std::string& realRepo,
                                        std::string& buf, bool known = false) {
  struct stat st {};
  if (!known) {
    if (::stat(path.c_str(), &st) != 0) return base::Fail(base::SysError(errno));
    if (!S_ISREG(st.st_mode)) return base::Fail(base::SysError(EINVAL));
  }
  const int noFollow = known ? O_NOFOLLOW : 0;
  base::UniqueFd fd(
      ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | noFollow));
  if (!fd) return base::Fail(base::SysError(errno));
  if (::fstat(fd.get(), &st) != 0) return base::Fail(base::SysError(errno));
  if (!S_ISREG(st.st_mode)) return base::Fail(base::SysError(EINVAL));
  if (!known && !MayRead(fd.get(), path, realRepo)) return base::Fail(base::SysError(EACCES));
  if (static_cast<std::uint64_t>(st.st_size) > kMaxPageBytes) return base::Fail(TooLarge(path));

  // One byte more than the limit tells a file that grew past it.
  const std::size_t want = std::min<std::size_t>(static_cast<std::size_t>(st.st_size), kMaxPageBytes) + 1;
  if (buf.size() < std::max<std::size_t>(want, 4096)) buf.resize(std::max<std::size_t>(want, 4096));
  std::size_t used = 0;
  for (;;) {
    const ssize_t n = ::read(fd.get(), buf.data() + used, buf.size() - used);
    if (n < 0) {
      if (errno == EINTR) continue;
      return base::Fail(base::SysError(errno));
    }
    if (n == 0) break;
    used += static_cast<std::size_t>(n);
    if (used > kMaxPageBytes) return base::Fail(TooLarge(path));
    if (used == buf.size()) buf.resize(std::min(buf.size() * 2, kMaxPageBytes + 1));
  }
  return std::string_view(buf.data(), used);
}

// The processors this process may run on (a CPU set from taskset or a
// container can be smaller than the machine).
std::size_t UsableCpus() {
  cpu_set_t set;
  if (sched_getaffinity(0, sizeof set, &set) == 0) {
    return static_cast<std::size_t>(std::max(1, CPU_COUNT(&set)));
  }
  return std::max(1u, std::thread::hardware_concurrency());
}

base::Result<std::shared_ptr<Page>> ReadPage(const std::string& path, const std::string& realRepo,
                                             std::string& buf, bool known = false) {
  auto text = ReadFile(path, realRepo, buf, known);
  if (!text) return base::Fail(text.error());
  return ParsePage(*text);
}

base::Result<PageRef> ReadPage(const std::string& path) {
  std::string buf;
  auto page = ReadPage(path, RealRepoDir(), buf);
  if (!page) return base::Fail(page.error());
  return PageRef(std::move(*page));
}

// A *.md entry of a page directory: its name without ".md", and whether it
// is a regular file itself (not a link, not anything else).
struct Entry {
  std::string name;
  bool plain = false;
};

base::Result<std::vector<Entry>> ListEntries(const std::string& dir);

// Whether dir, links resolved, lies inside the repository directory.
bool DirInside(const std::string& dir, const std::string& realRepo) {
  char* real = ::realpath(dir.c_str(), nullptr);
  if (real == nullptr) return false;
  std::string path = real;
  std::free(real);
  path.push_back('/');
  return !realRepo.empty() && path.starts_with(realRepo);
}

base::Error NotFound(const std::string& name) {
  return base::Error("This page (" + base::SafeText(name) +
                     ") doesn't exist yet!\nSubmit new pages here: " + config::WebAddress());
}

}  // namespace

std::string CommonDir() { return config::RepoDir() + "/pages/common/"; }

std::string PlatformDir(const std::string& platform) {
  return config::RepoDir() + "/pages/" + platform + "/";
}

bool PageNameLess(std::string_view a, std::string_view b) {
  // a + ".md" < b + ".md" byte by byte (unsigned), without making either.
  constexpr std::string_view kSuffix = ".md";
  const auto at = [&](std::string_view s, std::size_t i) {
    return static_cast<unsigned char>(i < s.size() ? s[i] : kSuffix[i - s.size()]);
  };
  const std::size_t common = std::min(a.size(), b.size());
  std::size_t i = static_cast<std::size_t>(
      std::mismatch(a.begin(), a.begin() + static_cast<std::ptrdiff_t>(common), b.begin()).first -
      a.begin());
  for (; i < a.size() + kSuffix.size() && i < b.size() + kSuffix.size(); ++i) {
    if (at(a, i) != at(b, i)) return at(a, i) < at(b, i);
  }
  return a.size() < b.size();
}

namespace {

base::Result<std::vector<Entry>> ListEntries(const std::string& dir) {
  base::DirStream d(::opendir(dir.c_str()));
  if (!d) return base::Fail(base::SysError(errno));
  std::vector<Entry> entries;
  errno = 0;
  while (const dirent* e = ::readdir(d.get())) {
    const std::string_view name = e->d_name;
    if (name.size() >= 3 && name.ends_with(".md")) {
      entries.push_back({std::string(name.substr(0, name.size() - 3)), e->d_type == DT_REG});
    }
    errno = 0;
  }
  if (errno != 0) return base::Fail(base::SysError(errno));
  std::sort(entries.begin(), entries.end(),
            [](const Entry& a, const Entry& b) { return PageNameLess(a.name, b.name); });
  return entries;
}

}  // namespace

base::Result<std::vector<std::string>> ListPageNames(const std::string& dir) {
  auto entries = ListEntries(dir);
  if (!entries) return base::Fail(entries.error());
  std::vector<std::string> names;
  names.reserve(entries->size());
  for (Entry& e : *entries) names.push_back(std::move(e.name));
  return names;
}

base::Result<PageRef> queryCommon(const std::string& name) {
  return ReadPage(CommonDir() + name + ".md");
}

base::Result<PageRef> queryOS(const std::string& name) {
  return ReadPage(PlatformDir(config::OSName()) + name + ".md");
}

base::Result<PageRef> Read(std::span<const std::string> words) {
  std::string name;
  for (std::size_t i = 0; i < words.size(); ++i) {
    if (i > 0) name.push_back('-');
    name += words[i];
  }
  // A word holding a NUL byte names no file: the system would cut the
  // path short there.
  if (name.find('\0') != std::string::npos) return base::Fail(NotFound(name));
  auto common = queryCommon(name);
  if (common) return common;
  if (IsTooLarge(common.error())) return base::Fail(common.error());
  auto os = queryOS(name);
  if (os) return os;
  if (IsTooLarge(os.error())) return base::Fail(os.error());
  return base::Fail(NotFound(name));
}

base::Result<PageRef> QueryRandom() {
  const std::string platform = config::OSName();
  std::vector<std::string> names;
  if (auto common = ListPageNames(CommonDir())) {
    names = std::move(*common);
    if (auto os = ListPageNames(PlatformDir(platform))) {
      names.insert(names.end(), os->begin(), os->end());
    }
  }
  if (names.empty()) {
    return base::Fail("no pages to pick from in " + base::SafeText(config::RepoDir()) + "/pages");
  }
  const auto now = std::chrono::system_clock::now().time_since_epoch();
  std::mt19937_64 rng(static_cast<std::uint64_t>(
      std::chrono::duration_cast<std::chrono::nanoseconds>(now).count()));
  std::uniform_int_distribution<std::size_t> pick(0, names.size() - 1);
  const std::string words[] = {names[pick(rng)]};
  return Read(words);
}

base::Result<PageRef> ReadAll() {
  const std::string platform = config::OSName();
  auto all = std::make_shared<Page>();
  all->Name = "Search All";

  std::vector<Entry> names;
  std::size_t commonCount = 0;
  if (auto common = ListEntries(CommonDir())) {
    names = std::move(*common);
    commonCount = names.size();
    if (auto os = ListEntries(PlatformDir(platform))) {
      // Platform pages that the common directory also has are read from
      // there already.
      std::vector<Entry> extra;
      std::set_difference(
          std::make_move_iterator(os->begin()), std::make_move_iterator(os->end()), names.begin(),
          names.end(), std::back_inserter(extra),
          [](const Entry& a, const Entry& b) { return PageNameLess(a.name, b.name); });
      names.insert(names.end(), std::make_move_iterator(extra.begin()),
                   std::make_move_iterator(extra.end()));
    }
  }
  // The files are read and parsed on helper threads, each taking every
  // k-th name; the tips are then joined on this thread in name order, so the
  // result is the same as reading them one after the other. A common name is
  // looked up as Read looks it up (common, then platform); a platform name
  // is known not to be in the common listing.
  std::vector<std::vector<TipRef>> tips(names.size());
  const std::string common = CommonDir();
  const std::string os = PlatformDir(platform);
  const std::string realRepo = RealRepoDir();
  // A plain file listed in a directory inside the repository lies inside it.
  const bool commonInside = DirInside(common, realRepo);
  const bool osInside = DirInside(os, realRepo);
  auto work = [&](std::size_t first, std::size_t step) {
    std::string buf;
    std::string path;
    for (std::size_t i = first; i < names.size(); i += step) {
      const bool inCommon = i < commonCount;
      const bool known = names[i].plain && (inCommon ? commonInside : osInside);
      path.assign(inCommon ? common : os).append(names[i].name).append(".md");
      auto page = ReadPage(path, realRepo, buf, known);
      if (!page && inCommon) {
        path.assign(os).append(names[i].name).append(".md");
        page = ReadPage(path, realRepo, buf);
      }
      if (page) tips[i] = std::move((*page)->Tips);
    }
  };
  const std::size_t threads = std::min<std::size_t>({UsableCpus(), 8, names.size() / 64 + 1});
  {
    std::vector<std::jthread> helpers;
    helpers.reserve(threads);
    std::size_t started = 1;
    try {
      for (; started < threads; ++started) helpers.emplace_back(work, started, threads);
    } catch (const std::system_error&) {
      // No room for another thread (a tight memory or thread limit): this
      // thread reads the shares that found no helper.
    }
    work(0, threads);
    for (std::size_t t = started; t < threads; ++t) work(t, threads);
  }
  std::size_t total = 0;
  for (const auto& t : tips) total += t.size();
  all->Tips.reserve(total);
  for (auto& t : tips) {
    all->Tips.insert(all->Tips.end(), std::make_move_iterator(t.begin()),
                     std::make_move_iterator(t.end()));
  }
  return PageRef(all);
}

}  // namespace pages
