#include "pages/pages.h"

#include <dirent.h>
#include <fcntl.h>
#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <random>
#include <thread>

#include "config/configurer.h"
#include "config/settings.h"
#include "config/source.h"

namespace pages {

namespace {

// Reads a whole file into buf (which keeps its capacity between calls) and
// returns its bytes; a directory or any other failure is an error.
base::Result<std::string_view> ReadFile(const std::string& path, std::string& buf) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return base::Fail(base::SysError(errno));
  if (buf.size() < 4096) buf.resize(4096);
  std::size_t used = 0;
  for (;;) {
    const ssize_t n = ::read(fd, buf.data() + used, buf.size() - used);
    if (n < 0) {
      if (errno == EINTR) continue;
      const int err = errno;
      ::close(fd);
      return base::Fail(base::SysError(err));
    }
    if (n == 0) break;
    used += static_cast<std::size_t>(n);
    if (used == buf.size()) buf.resize(buf.size() * 2);
  }
  ::close(fd);
  return std::string_view(buf.data(), used);
}

// The processors this process may run on (a CPU set from taskset or a
// container can be smaller than the machine).
std::size_t UsableCpus() {
  cpu_set_t set;
  if (sched_getaffinity(0, sizeof set, &set) == 0) {
    return std::max(1, CPU_COUNT(&set));
  }
  return std::max(1u, std::thread::hardware_concurrency());
}

base::Result<std::shared_ptr<Page>> ReadPage(const std::string& path, std::string& buf) {
  auto text = ReadFile(path, buf);
  if (!text) return base::Fail(text.error());
  return ParsePage(*text);
}

base::Result<PageRef> ReadPage(const std::string& path) {
  std::string buf;
  auto page = ReadPage(path, buf);
  if (!page) return base::Fail(page.error());
  return PageRef(std::move(*page));
}

base::Error NotFound(const std::string& name) {
  return base::Error("This page (" + name + ") doesn't exist yet!\nSubmit new pages here: " +
                     config::WebAddress());
}

}  // namespace

std::string CommonDir() { return config::RepoDir() + "/pages/common/"; }

std::string PlatformDir(const std::string& platform) {
  return config::RepoDir() + "/pages/" + platform + "/";
}

base::Result<std::vector<std::string>> ListPageNames(const std::string& dir) {
  DIR* d = ::opendir(dir.c_str());
  if (d == nullptr) return base::Fail(base::SysError(errno));
  std::vector<std::string> names;
  errno = 0;
  while (const dirent* e = ::readdir(d)) {
    const std::string_view name = e->d_name;
    if (name.size() >= 3 && name.ends_with(".md")) {
      names.emplace_back(name.substr(0, name.size() - 3));
    }
    errno = 0;
  }
  const int err = errno;
  ::closedir(d);
  if (err != 0) return base::Fail(base::SysError(err));
  std::sort(names.begin(), names.end());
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
  if (auto page = queryCommon(name)) return page;
  if (auto page = queryOS(name)) return page;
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
    return base::Fail("no pages to pick from in " + config::RepoDir() + "/pages");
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

  std::vector<std::string> names;
  std::size_t commonCount = 0;
  if (auto common = ListPageNames(CommonDir())) {
    names = std::move(*common);
    commonCount = names.size();
    if (auto os = ListPageNames(PlatformDir(platform))) {
      // Platform pages that the common directory also has are read from
      // there already.
      std::vector<std::string> extra;
      std::set_difference(os->begin(), os->end(), names.begin(), names.end(),
                          std::back_inserter(extra));
      names.insert(names.end(), extra.begin(), extra.end());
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
  auto work = [&](std::size_t first, std::size_t step) {
    std::string buf;
    std::string path;
    for (std::size_t i = first; i < names.size(); i += step) {
      path.assign(i < commonCount ? common : os).append(names[i]).append(".md");
      auto page = ReadPage(path, buf);
      if (!page && i < commonCount) {
        path.assign(os).append(names[i]).append(".md");
        page = ReadPage(path, buf);
      }
      if (page) tips[i] = std::move((*page)->Tips);
    }
  };
  const std::size_t threads = std::min<std::size_t>({UsableCpus(), 8, names.size() / 64 + 1});
  {
    std::vector<std::jthread> helpers;
    for (std::size_t t = 1; t < threads; ++t) helpers.emplace_back(work, t, threads);
    work(0, threads);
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
