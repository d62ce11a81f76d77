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
#include <optional>
#include <random>
#include <system_error>
#include <thread>

#include "base/readfile.h"
#include "base/safetext.h"
#include "base/utf8.h"
#include "base/uniquefd.h"

namespace pages {

namespace {

// Where dir really is, links resolved, and "/"; empty when it cannot be
// resolved (then nothing lies inside it).
std::string RealDir(const std::string& dir) {
  char* real = ::realpath(dir.c_str(), nullptr);
  if (real == nullptr) return {};
  std::string out = real;
  std::free(real);
  if (!out.ends_with('/')) out.push_back('/');
  return out;
}

// The real tree of each root (Root::base resolved), in the same order,
// every one worked out; roots sharing a base share the work.
std::vector<std::optional<std::string>> RealBases(std::span<const Root> roots) {
  std::vector<std::optional<std::string>> real(roots.size());
  for (std::size_t i = 0; i < roots.size(); ++i) {
    if (i > 0 && roots[i].base == roots[i - 1].base) {
      real[i] = real[i - 1];
    } else {
      real[i] = RealDir(roots[i].base);
    }
  }
  return real;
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

// Where a page file may come from: the tree it was looked up in, as
// written and with links resolved.
struct Tree {
  const std::string& base;
  // The tree with links resolved (RealDir of base), worked out when first
  // needed and kept there: a lookup resolves only a tree it finds a page
  // in. Readers on several threads share trees already worked out.
  std::optional<std::string>& real;
};

// Whether the file open at fd, reached by path, may be shown as a page: it
// lies inside the tree, or it is exactly the file the path names with no
// link followed (words with ".." lead out of the tree only as the user
// wrote them; a link from the tree never does).
bool MayRead(int fd, const std::string& path, const Tree& tree) {
  const std::string real = RealPathOf(fd, path);
  if (real.empty()) return false;
  if (!tree.real) tree.real = RealDir(tree.base);
  const std::string& realTree = *tree.real;
  if (!realTree.empty() && real.starts_with(realTree)) return true;
  if (realTree.empty() || !path.starts_with(tree.base)) return false;
  const std::string inRealTree = realTree + path.substr(tree.base.size());
  return std::filesystem::path(inRealTree).lexically_normal() == real;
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
// the tree: only the type is checked again then, and a link put in its
// place since the listing is not followed.
base::Result<std::string_view> ReadOpened(base::UniqueFd fd, const std::string& path,
                                          const Tree& tree, std::string& buf, bool known);

base::Result<std::string_view> ReadFile(const std::string& path, const Tree& tree,
                                        std::string& buf, bool known = false) {
  if (!known) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return base::Fail(base::SysError(errno));
    if (!S_ISREG(st.st_mode)) return base::Fail(base::SysError(EINVAL));
  }
  const int noFollow = known ? O_NOFOLLOW : 0;
  base::UniqueFd fd(
      ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | noFollow));
  if (!fd) return base::Fail(base::SysError(errno));
  return ReadOpened(std::move(fd), path, tree, buf, known);
}

// ReadFile of a known entry `name` of the folder open at dir (path names
// the same file, for errors): opened relative to the folder, so the
// system does not walk the whole path again for every page.
base::Result<std::string_view> ReadEntry(int dir, const std::string& name, const std::string& path,
                                         const Tree& tree, std::string& buf) {
  base::UniqueFd fd(
      ::openat(dir, name.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | O_NOFOLLOW));
  if (!fd) return base::Fail(base::SysError(errno));
  return ReadOpened(std::move(fd), path, tree, buf, true);
}

base::Result<std::string_view> ReadOpened(base::UniqueFd fd, const std::string& path,
                                          const Tree& tree, std::string& buf, bool known) {
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) return base::Fail(base::SysError(errno));
  if (!S_ISREG(st.st_mode)) return base::Fail(base::SysError(EINVAL));
  // EXDEV: the file lies outside the tree (SkipReason).
  if (!known && !MayRead(fd.get(), path, tree)) return base::Fail(base::SysError(EXDEV));
  if (static_cast<std::uint64_t>(st.st_size) > kMaxPageBytes) return base::Fail(TooLarge(path));

  // One byte more than the limit tells a file that grew past it.
  const std::size_t want = std::min<std::size_t>(static_cast<std::size_t>(st.st_size), kMaxPageBytes) + 1;
  if (buf.size() < std::max<std::size_t>(want, 4096)) buf.resize(std::max<std::size_t>(want, 4096));
  // A regular file that gives less than was asked is at its end: no second
  // read to learn it.
  const auto got = base::ReadBounded(fd.get(), buf, kMaxPageBytes, true);
  if (!got) return base::Fail(got.error());
  if (got->over) return base::Fail(TooLarge(path));
  return std::string_view(buf.data(), got->size);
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

base::Result<std::shared_ptr<Page>> ReadPage(const std::string& path, const Tree& tree,
                                             std::string& buf, bool known = false) {
  auto text = ReadFile(path, tree, buf, known);
  if (!text) return base::Fail(text.error());
  return ParsePage(*text);
}

// A *.md entry of a page directory: its name without ".md", and whether it
// is a regular file itself (not a link, not anything else).
struct Entry {
  std::string name;
  bool plain = false;
};

bool EntryLess(const Entry& a, const Entry& b) { return PageNameLess(a.name, b.name); }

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
  std::sort(entries.begin(), entries.end(), EntryLess);
  return entries;
}

// The entries of every root, in the roots' order; none for a root that
// cannot be listed. A language of the clone whose common folder cannot be
// listed has its platform folder left unlisted too: the common folders are
// listed first.
std::vector<std::optional<std::vector<Entry>>> ListRoots(std::span<const Root> roots) {
  std::vector<std::optional<std::vector<Entry>>> lists(roots.size());
  std::vector<std::string_view> commonFailed;  // languages of the clone
  for (std::size_t i = 0; i < roots.size(); ++i) {
    const Root& root = roots[i];
    if (!IsCommon(root)) continue;
    if (auto entries = ListEntries(root.dir)) {
      lists[i] = std::move(*entries);
    } else if (!root.own) {
      commonFailed.push_back(root.language);
    }
  }
  for (std::size_t i = 0; i < roots.size(); ++i) {
    const Root& root = roots[i];
    if (IsCommon(root) || root.dir.empty()) continue;
    if (!root.own && std::find(commonFailed.begin(), commonFailed.end(), root.language) != commonFailed.end()) {
      continue;
    }
    if (auto entries = ListEntries(root.dir)) lists[i] = std::move(*entries);
  }
  return lists;
}

// One page name of all the roots' listings, with the roots that list it.
struct Listed {
  std::string_view name;
  // The listing entries of that name, in the roots' order.
  std::size_t first = 0;
  std::size_t count = 0;
  // Whether a common folder lists it.
  bool common = false;
};

// An entry of one root's listing.
struct Candidate {
  const Entry* entry;
  std::size_t root;
};

// Every name of the listings once, the names some common folder lists
// first, each part in file-name order (PageNameLess); candidates gets the
// entries of each name in the roots' order, where Listed points.
std::vector<Listed> MergeListings(std::span<const Root> roots,
                                  const std::vector<std::optional<std::vector<Entry>>>& lists,
                                  std::vector<Candidate>& candidates) {
  candidates.clear();
  std::vector<std::size_t> ends;
  for (std::size_t r = 0; r < lists.size(); ++r) {
    if (!lists[r] || lists[r]->empty()) continue;
    for (const Entry& e : *lists[r]) candidates.push_back({&e, r});
    ends.push_back(candidates.size());
  }
  // Each root's part is sorted already; merging the parts pairwise keeps
  // equal names in the roots' order.
  const auto less = [](const Candidate& a, const Candidate& b) {
    return PageNameLess(a.entry->name, b.entry->name);
  };
  const auto at = [&](std::size_t i) { return candidates.begin() + static_cast<std::ptrdiff_t>(i); };
  while (ends.size() > 1) {
    std::vector<std::size_t> merged;
    std::size_t begin = 0;
    for (std::size_t i = 0; i < ends.size(); i += 2) {
      if (i + 1 < ends.size()) {
        std::inplace_merge(at(begin), at(ends[i]), at(ends[i + 1]), less);
        merged.push_back(ends[i + 1]);
      } else {
        merged.push_back(ends[i]);
      }
      begin = merged.back();
    }
    ends = std::move(merged);
  }
  std::vector<Listed> names;
  for (std::size_t i = 0; i < candidates.size(); ++i) {
    const std::string_view name = candidates[i].entry->name;
    if (names.empty() || names.back().name != name) names.push_back({name, i, 0, false});
    Listed& listed = names.back();
    ++listed.count;
    listed.common = listed.common || IsCommon(roots[candidates[i].root]);
  }
  std::stable_partition(names.begin(), names.end(), [](const Listed& l) { return l.common; });
  return names;
}

base::Error NotFound(const Places& places, const std::string& name) {
  return base::Error("This page (" + base::SafeText(name) +
                     ") doesn't exist yet!\nSubmit new pages here: " + places.submitAddress);
}

// Why a page file that ReadFile refused with e was skipped, or none when
// there is no such file (or it is only too large, which ends the search).
std::optional<std::string> SkipReason(const std::string& path, const base::Error& e) {
  if (e.Kind() != base::ErrorKind::System) return std::nullopt;
  switch (e.Errno()) {
    case ENOENT:
    case ENOTDIR:
    case EFBIG:
      return std::nullopt;
    case ELOOP:
      return "its links form a loop";
    case EXDEV:
      return "it is a link to a file outside its folder";
    case EINVAL: {
      struct stat st {};
      if (::stat(path.c_str(), &st) != 0) break;
      if (S_ISFIFO(st.st_mode)) return "it is a FIFO";
      if (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode)) return "it is a device";
      if (S_ISSOCK(st.st_mode)) return "it is a socket";
      if (S_ISDIR(st.st_mode)) return "it is a directory";
      return "it is not a regular file";
    }
    default:
      break;
  }
  return e.Message();
}

// Whether a failed lookup is more than "not there": a page over the size
// limit, or an unrecognised platform.
bool EndsTheSearch(const base::Error& e) { return IsTooLarge(e) || base::IsNotice(e); }

// A page and where it was found: the index of its root.
struct Found {
  PageRef page;
  std::size_t root = 0;
};

// The page name in the first of the roots that pass `take` and hold it as
// a readable page. The folders of an unrecognised platform are passed
// over, and when no other root holds the page the search ends with the
// platform's notice. A page over the size limit ends the search with that
// error; any other failure to read counts as not there, and one of the
// user's own pages gets a note saying why it was skipped.
template <typename Take>
base::Result<Found> Walk(const Places& places, const std::string& name,
                         std::span<const Root> roots, Take take,
                         std::vector<std::string>& notes) {
  std::vector<std::optional<std::string>> real(roots.size());
  std::string buf;
  bool unrecognised = false;
  for (std::size_t i = 0; i < roots.size(); ++i) {
    const Root& root = roots[i];
    if (!take(root)) continue;
    if (root.dir.empty()) {
      unrecognised = true;
      continue;
    }
    const std::string path = root.dir + name + ".md";
    auto page = ReadPage(path, Tree{root.base, real[i]}, buf);
    if (page) return Found{PageRef(std::move(*page)), i};
    if (IsTooLarge(page.error())) return base::Fail(page.error());
    if (root.own) {
      if (auto why = SkipReason(path, page.error())) {
        notes.push_back("skipped the page " + base::SafeText(path) + ": " + *why);
      }
    }
  }
  if (unrecognised && !places.platform) return base::Fail(places.platform.error());
  return base::Fail(NotFound(places, name));
}

template <typename Take>
base::Result<PageRef> LookUp(const Places& places, const std::string& name, Take take) {
  std::vector<std::string> notes;
  auto found = Walk(places, name, places.roots, take, notes);
  if (!found) return base::Fail(found.error());
  return std::move(found->page);
}

bool Any(const Root&) { return true; }

std::string JoinWords(std::span<const std::string> words) {
  std::string name;
  for (std::size_t i = 0; i < words.size(); ++i) {
    if (i > 0) name.push_back('-');
    name += words[i];
  }
  return name;
}

}  // namespace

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

base::Result<std::vector<std::string>> ListPageNames(const std::string& dir) {
  auto entries = ListEntries(dir);
  if (!entries) return base::Fail(entries.error());
  std::vector<std::string> names;
  names.reserve(entries->size());
  for (Entry& e : *entries) names.push_back(std::move(e.name));
  return names;
}

base::Result<PageRef> QueryCommon(const Places& places, const std::string& name) {
  return LookUp(places, name, IsCommon);
}

base::Result<PageRef> QueryOS(const Places& places, const std::string& name) {
  return LookUp(places, name, [](const Root& root) { return !IsCommon(root); });
}

Lookup Read(const Places& places, std::span<const std::string> words) {
  const std::string name = JoinWords(words);
  Lookup out;
  // A word holding a NUL byte names no file: the system would cut the
  // path short there.
  if (name.find('\0') != std::string::npos) {
    out.page = base::Fail(NotFound(places, name));
    out.missing = true;
    return out;
  }

  const std::vector<Root>& roots = places.roots;
  std::optional<std::vector<Root>> others;
  // The roots, then the other platforms' folders, listed only when needed.
  const auto find = [&](const std::string& n) -> base::Result<Found> {
    auto found = Walk(places, n, roots, Any, out.notes);
    if (found || EndsTheSearch(found.error())) return found;
    if (!others) others = OtherPlatformRoots(roots);
    found = Walk(places, n, *others, Any, out.notes);
    if (found) found->root += roots.size();
    return found;
  };
  auto found = find(name);
  if (!found && !EndsTheSearch(found.error())) {
    if (const std::string lower = base::ToLower(name); lower != name) found = find(lower);
  }
  if (!found) {
    out.missing = !EndsTheSearch(found.error());
    out.page = base::Fail(out.missing ? NotFound(places, name) : found.error());
    return out;
  }
  if (found->root >= roots.size()) {
    const Root& other = (*others)[found->root - roots.size()];
    // Only a recognised platform gets this far (see Walk).
    const std::string here = places.platform ? *places.platform : std::string();
    out.notes.push_back("This page (" + base::SafeText(name) + ") is for " +
                        base::SafeText(other.platform) + ", not for " + here + ".");
  }
  out.page = std::move(found->page);
  return out;
}

std::vector<std::string> CompletionNames(const Places& places) {
  std::vector<std::string> names;
  for (const Root& root : places.roots) {
    if (root.dir.empty()) continue;
    if (auto listed = ListPageNames(root.dir)) names.insert(names.end(), listed->begin(), listed->end());
  }
  return names;
}

Lookup QueryRandom(const Places& places) {
  if (!places.platform) return {base::Fail(places.platform.error()), {}};
  const std::vector<Root>& roots = places.roots;
  const auto lists = ListRoots(roots);
  std::vector<Candidate> candidates;
  const std::vector<Listed> listed = MergeListings(roots, lists, candidates);
  // The common names, then the platform names, each part in file-name
  // order: a name in both kinds of folder is there twice, once for each.
  std::vector<std::string_view> names;
  std::vector<std::string_view> platformNames;
  for (const Listed& l : listed) {
    if (l.common) names.push_back(l.name);
    for (std::size_t c = l.first; c < l.first + l.count; ++c) {
      if (!IsCommon(roots[candidates[c].root])) {
        platformNames.push_back(l.name);
        break;
      }
    }
  }
  std::sort(platformNames.begin(), platformNames.end(), PageNameLess);
  names.insert(names.end(), platformNames.begin(), platformNames.end());
  if (names.empty()) {
    return {base::Fail("no pages to pick from in " + base::SafeText(places.repoDir) + "/pages"), {}};
  }
  const auto now = std::chrono::system_clock::now().time_since_epoch();
  std::mt19937_64 rng(static_cast<std::uint64_t>(
      std::chrono::duration_cast<std::chrono::nanoseconds>(now).count()));
  std::uniform_int_distribution<std::size_t> pick(0, names.size() - 1);
  const std::string words[] = {std::string(names[pick(rng)])};
  return Read(places, words);
}

namespace {

// Moves the calling thread onto cpu alone (-1: back onto every processor in
// `all`). A thread started meanwhile inherits that, so it begins on cpu
// rather than queued behind its parent; the parent then moves back.
void Pin(int cpu, const cpu_set_t& all) {
  if (cpu < 0) {
    (void)sched_setaffinity(0, sizeof all, &all);
    return;
  }
  cpu_set_t one;
  CPU_ZERO(&one);
  CPU_SET(static_cast<std::size_t>(cpu), &one);
  (void)sched_setaffinity(0, sizeof one, &one);
}

}  // namespace

base::Status ReadEveryPage(const Places& places, PageSink& sink) {
  if (!places.platform) return base::Fail(places.platform.error());
  const std::vector<Root>& roots = places.roots;

  const auto lists = ListRoots(roots);
  std::vector<Candidate> candidates;
  const std::vector<Listed> names = MergeListings(roots, lists, candidates);

  // The files are read on helper threads, each taking every k-th name; the
  // sink puts them in name order. Each name is read from the first root
  // that lists it and holds it as a readable page, as Read would find it.
  std::vector<std::optional<std::string>> real = RealBases(roots);
  // A plain file listed in a directory inside its tree lies inside it; it
  // is opened relative to its folder.
  std::vector<char> inside(roots.size());
  std::vector<base::UniqueFd> dirs(roots.size());
  for (std::size_t r = 0; r < roots.size(); ++r) {
    inside[r] = lists[r] && !lists[r]->empty() && !real[r]->empty() &&
                RealDir(roots[r].dir).starts_with(*real[r]);
    if (inside[r]) {
      dirs[r].reset(::open(roots[r].dir.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
      inside[r] = dirs[r].valid();
    }
  }
  cpu_set_t cpus;
  CPU_ZERO(&cpus);
  const bool pinned = sched_getaffinity(0, sizeof cpus, &cpus) == 0;
  auto work = [&](std::size_t share, std::size_t step) {
    if (pinned && share > 0) Pin(-1, cpus);
    std::string buf;
    std::string path;
    std::string file;
    for (std::size_t i = share; i < names.size(); i += step) {
      const Listed& name = names[i];
      for (std::size_t c = name.first; c < name.first + name.count; ++c) {
        const Candidate& cand = candidates[c];
        const Root& root = roots[cand.root];
        const Tree tree{root.base, real[cand.root]};
        path.assign(root.dir).append(name.name).append(".md");
        base::Result<std::string_view> text =
            cand.entry->plain && inside[cand.root] != 0
                ? ReadEntry(dirs[cand.root].get(), file.assign(name.name).append(".md"), path, tree, buf)
                : ReadFile(path, tree, buf);
        if (text) {
          sink.Page(i, share, *text, root.language);
          break;
        }
      }
    }
  };
  const std::size_t threads = std::min<std::size_t>({UsableCpus(), 8, names.size() / 64 + 1});
  sink.Start(names.size(), threads);
  {
    std::vector<std::jthread> helpers;
    helpers.reserve(threads);
    std::size_t started = 1;
    // Each helper starts on a processor of its own, this thread's last.
    std::vector<int> order;
    const int self = sched_getcpu();
    for (std::size_t c = 0; pinned && c < CPU_SETSIZE; ++c) {
      if (CPU_ISSET(c, &cpus) && static_cast<int>(c) != self) order.push_back(static_cast<int>(c));
    }
    if (!order.empty() && self >= 0 && CPU_ISSET(static_cast<std::size_t>(self), &cpus)) {
      order.push_back(self);
    }
    try {
      for (; started < threads; ++started) {
        if (order.size() > 1) Pin(order[(started - 1) % order.size()], cpus);
        helpers.emplace_back(work, started, threads);
      }
    } catch (const std::system_error&) {
      // No room for another thread (a tight memory or thread limit): this
      // thread reads the shares that found no helper.
    }
    if (order.size() > 1) {
      // Back to where this thread ran, away from the helpers, then free.
      Pin(self, cpus);
      Pin(-1, cpus);
    }
    work(0, threads);
    for (std::size_t t = started; t < threads; ++t) work(t, threads);
  }
  return {};
}

base::Result<PageRef> ReadAll(const Places& places) {
  // Each page's tips, by name; joined in name order at the end.
  struct Tips : PageSink {
    std::vector<std::vector<TipRef>> tips;
    void Start(std::size_t names, std::size_t) override { tips.resize(names); }
    void Page(std::size_t name, std::size_t, std::string_view text) override {
      tips[name] = std::move(ParsePage(text)->tips);
    }
  } sink;
  if (auto st = ReadEveryPage(places, sink); !st) return base::Fail(st.error());
  auto all = std::make_shared<Page>();
  all->name = "Search All";
  std::size_t total = 0;
  for (const auto& t : sink.tips) total += t.size();
  all->tips.reserve(total);
  for (auto& t : sink.tips) {
    all->tips.insert(all->tips.end(), std::make_move_iterator(t.begin()),
                     std::make_move_iterator(t.end()));
  }
  return PageRef(all);
}

}  // namespace pages
