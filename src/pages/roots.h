// The ordered list of folders that pages are looked up in. Every way of
// finding pages (a name, a random page, all tips, shell completion) walks
// the same list, built here in one place.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"

namespace pages {

// One folder of page files, each named <name>.md.
struct Root {
  // The folder, ending in "/". Empty for the platform folder of an
  // unrecognised platform: a lookup by name that finds the page in no other
  // root then fails with Places::platform's notice.
  std::string dir;
  // The tree the folder belongs to (the clone's directory, or the folder
  // of the user's own pages), without a final "/": a page file must lie
  // inside it, links resolved.
  std::string base;
  // "" for English (the folder "pages"), otherwise the language's code as
  // in the folder's name: "de" for "pages.de", "pt_BR" for "pages.pt_BR".
  std::string language;
  // "common", or the platform folder's name ("linux", "osx", ...); empty
  // with dir.
  std::string platform;
  // The user's own pages rather than the clone's.
  bool own = false;

  bool operator==(const Root&) const = default;
};

// The page folder of a language in the clone: "pages" for English (""),
// "pages." + language otherwise.
std::string LanguageFolder(std::string_view language);

// The roots in lookup order: the user's own platform and common folders
// under ownDir (none when ownDir is empty), then for each language in turn
// its platform folder and its common folder in repoDir. platform is the
// platform folder's name, or none when it is not recognised.
std::vector<Root> MakeRoots(std::span<const std::string> languages,
                            const std::optional<std::string>& platform, std::string_view repoDir,
                            std::string_view ownDir);

// Where the pages of one run are, worked out once at start and handed to
// every lookup.
// Pages unpacked from archives have, beside their folders in the clone's
// directory, this file of the sums they came from, written anew with each
// fetch; it stands for the HEAD of a clone.
inline constexpr std::string_view kArchiveStateFile = ".vesk-archives";

struct Places {
  // The clone's directory, without a final "/".
  std::string repoDir;
  // The platform folder's name, or the notice a lookup that needs the
  // platform fails with when it is not recognised.
  base::Result<std::string> platform;
  // The roots in lookup order (MakeRoots, with the same platform).
  std::vector<Root> roots;
  // Where new pages are submitted: the end of the not-found message.
  std::string submitAddress;
};

// Places for the languages, platform and folders given (see MakeRoots).
Places MakePlaces(std::span<const std::string> languages, base::Result<std::string> platform,
                  std::string repoDir, std::string_view ownDir, std::string submitAddress);

// At most this many other platform folders are taken from one language
// folder of the clone.
inline constexpr std::size_t kMaxOtherPlatforms = 32;

// The clone's folders of the platforms roots do not have, the last resort
// of a lookup by name: for each language of the clone in roots, in turn,
// its folders osx, windows, sunos, android, freebsd, netbsd and openbsd
// when present, then its other folders in byte order (at most
// kMaxOtherPlatforms of each language). A folder is a directory, not a link; common,
// the platforms of roots and names beginning with "." are never taken.
std::vector<Root> OtherPlatformRoots(std::span<const Root> roots);

// Whether a root is a common folder (rather than a platform's).
inline bool IsCommon(const Root& root) { return root.platform == "common"; }

}  // namespace pages
