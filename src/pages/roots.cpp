/*
 * Builds the ordered folder list from the languages, the platform and two base directories, and
 * derives from it a second list of last-resort folders. MakePlaces calls MakeRoots, which adds
 * folders in pairs through AddPair, so a root's position in the vector is its priority.
 * OtherPlatformRoots needs only a finished list: it reads the languages, bases and platforms back
 * out of the entries. MakeRoots works on strings alone; the disk is read only for the last-resort
 * list.
 */
#include "pages/roots.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cerrno>

#include "base/uniquefd.h"

namespace pages {

std::string LanguageFolder(std::string_view language) {
  std::string folder = "pages";
  if (!language.empty()) folder.append(".").append(language);
  return folder;
}

namespace {

// The platform's folder, then common/: the page written for this platform
// (the GNU sed of linux/) comes before the one for every platform (the
// POSIX sed of common/).
void AddPair(std::vector<Root>& roots, const std::string& base, const std::string& pagesDir,
             std::string_view language, const std::optional<std::string>& platform, bool own) {
  if (platform) {
    roots.push_back({pagesDir + *platform + "/", base, std::string(language), *platform, own});
  } else {
    // The entry keeps its place in the order, and its base and language stay filled in, because
    // OtherPlatformRoots reads both from the first root of a language.
    roots.push_back({"", base, std::string(language), "", own});
  }
  roots.push_back({pagesDir + "common/", base, std::string(language), "common", own});
}

}  // namespace

std::vector<Root> MakeRoots(std::span<const std::string> languages,
                            const std::optional<std::string>& platform, std::string_view repoDir,
                            std::string_view ownDir) {
  std::vector<Root> roots;
  roots.reserve(2 * (languages.size() + 1));
  if (!ownDir.empty()) {
    // Final slashes go, so "/a/b//" becomes "/a/b", but a lone "/" stays and never turns into the
    // empty string.
    std::string own(ownDir);
    while (own.size() > 1 && own.ends_with('/')) own.pop_back();
    AddPair(roots, own, own + "/", "", platform, true);
  }
  const std::string repo(repoDir);
  for (const std::string& language : languages) {
    AddPair(roots, repo, repo + "/" + LanguageFolder(language) + "/", language, platform, false);
  }
  return roots;
}

Places MakePlaces(std::span<const std::string> languages, base::Result<std::string> platform,
                  std::string repoDir, std::string_view ownDir, std::string submitAddress) {
  // This must come before the return, which moves from repoDir and platform.
  std::vector<Root> roots =
      MakeRoots(languages, platform ? std::optional(*platform) : std::nullopt, repoDir, ownDir);
  return {std::move(repoDir), std::move(platform), std::move(roots), std::move(submitAddress)};
}

namespace {

// The platforms a lookup tries first, in this order, when the page is
// not on this one.
constexpr std::array<std::string_view, 7> kKnownPlatforms = {
    "osx", "windows", "sunos", "android", "freebsd", "netbsd", "openbsd"};

// The sub-folders of dir (directories, not links), sorted by byte order.
std::vector<std::string> Folders(const std::string& dir) {
  std::vector<std::string> folders;
  base::DirStream d(::opendir(dir.c_str()));
  if (!d) return folders;
  while (const dirent* e = ::readdir(d.get())) {
    const std::string_view name = e->d_name;
    if (name.empty() || name.starts_with('.')) continue;
    bool isDir = e->d_type == DT_DIR;
    // Some file systems report no type in readdir. lstat does not follow links, so a link is still
    // left out here, as is an entry it fails on.
    if (e->d_type == DT_UNKNOWN) {
      struct stat st {};
      isDir = ::lstat((dir + std::string(name)).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
    }
    if (isDir) folders.emplace_back(name);
  }
  // The binary_search in OtherPlatformRoots relies on this order.
  std::sort(folders.begin(), folders.end());
  return folders;
}

}  // namespace

std::vector<Root> OtherPlatformRoots(std::span<const Root> roots) {
  std::vector<std::string_view> taken = {"common"};
  for (const Root& root : roots) taken.push_back(root.platform);
  const auto isTaken = [&](std::string_view name) {
    return std::find(taken.begin(), taken.end(), name) != taken.end();
  };
  std::vector<Root> others;
  std::vector<std::string_view> languagesDone;
  for (const Root& root : roots) {
    // A language of the clone has two roots, platform and common, so only the first one met is
    // expanded.
    if (root.own || std::find(languagesDone.begin(), languagesDone.end(), root.language) !=
                        languagesDone.end()) {
      continue;
    }
    languagesDone.push_back(root.language);
    const std::string pagesDir = root.base + "/" + LanguageFolder(root.language) + "/";
    const std::vector<std::string> folders = Folders(pagesDir);
    std::size_t added = 0;
    const auto add = [&](std::string_view name) {
      // Taken names are turned away before they count. With osx and 40 unknown folders present,
      // osx and the first 31 others are added.
      if (added == kMaxOtherPlatforms || isTaken(name)) return;
      ++added;
      others.push_back(
          {pagesDir + std::string(name) + "/", root.base, root.language, std::string(name), false});
    };
    for (std::string_view known : kKnownPlatforms) {
      if (std::binary_search(folders.begin(), folders.end(), known)) add(known);
    }
    for (const std::string& folder : folders) {
      if (std::find(kKnownPlatforms.begin(), kKnownPlatforms.end(), folder) ==
          kKnownPlatforms.end()) {
        add(folder);
      }
    }
  }
  return others;
}

}  // namespace pages
