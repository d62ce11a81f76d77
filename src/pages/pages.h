// Finding pages: every lookup walks the ordered page roots (roots.h), the
// clone's pages/<platform>/<name>.md first, then pages/common/<name>.md.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "pages/page.h"
#include "pages/roots.h"

namespace pages {

// Page files are read up to this size: real pages are a few KiB.
inline constexpr std::size_t kMaxPageBytes = std::size_t{1} << 20;

// What a lookup found, and what it has to say to the user (lines for
// standard error, outside text shown with base::SafeText), whether or not
// it found a page.
struct Lookup {
  base::Result<PageRef> page = PageRef();
  std::vector<std::string> notes;
  // The page failed because no root holds the name (NotFound's message).
  bool missing = false;
};

// The page named by the words joined with "-", from the first root of
// places that holds it (the user's own pages, then each language, the
// platform before common). When none does, the other platforms' folders of
// the clone are tried (OtherPlatformRoots), and a page found there comes
// with the note "This page (<name>) is for <platform>, not for <this
// platform>.". When that finds nothing either, the name is tried once more
// in lower case (base::ToLower). A page found nowhere gives "This page
// (<name>) doesn't exist yet!\nSubmit new pages here: " and
// places.submitAddress, the name as given and shown with base::SafeText. A
// name holding a NUL byte names no page. A page file over kMaxPageBytes
// gives "the page <path> is larger than 1 MiB" instead.
//
// The clone and the own pages are outside input, so a file is read as a
// page only when it is a regular file (links followed) that lies inside
// the root's tree (Root::base), or exactly the file the words name with no
// link followed (words with ".." are the user's own). FIFOs, devices and
// links that lead out of the tree count as missing; nothing blocks on
// opening. Such a file among the user's own pages, or one whose links form
// a loop, gives the note "skipped the page <path>: " and the reason. An
// unrecognised platform gives its notice only when no common folder holds
// the page.
Lookup Read(const Places& places, std::span<const std::string> words);

// Read's lookup in the roots' common folders only, and in their platform
// folders only (an unrecognised platform gives its notice).
base::Result<PageRef> QueryCommon(const Places& places, const std::string& name);
base::Result<PageRef> QueryOS(const Places& places, const std::string& name);

// A page picked uniformly from the names the roots list, read with Read:
// the names of the common folders, then those of the platform folders, so
// a name in both kinds counts twice. The platform name is asked for first.
// When a root of the clone's common folders cannot be listed, its
// language's platform folder is not listed either.
Lookup QueryRandom(const Places& places);

// The page "Search All" with the tips of every page: the names some common
// folder lists in file-name order (PageNameLess), then the other names, in
// file-name order. Each name contributes once, read as Read reads it;
// pages that cannot be read are skipped. Lists as QueryRandom does. Fails
// only with the platform's notice.
base::Result<PageRef> ReadAll(const Places& places);

// What reading every page of all tips hands the pages to. Start comes
// once, before any Page. Page comes on the reading threads, for the
// name-th name of all tips (ReadAll's order) with that page's text, which
// is valid during the call only; calls with the same share (0 .. shares-1)
// never overlap.
class PageSink {
 public:
  virtual ~PageSink() = default;
  virtual void Start(std::size_t names, std::size_t shares) = 0;
  virtual void Page(std::size_t name, std::size_t share, std::string_view text) = 0;
  // The same with the language of the folder the page was read from ("" for
  // English); by default the language is not looked at.
  virtual void Page(std::size_t name, std::size_t share, std::string_view text,
                    std::string_view language) {
    (void)language;
    Page(name, share, text);
  }
};

// Reads the page of every name of all tips, as ReadAll does, into sink.
// Fails only with the platform's notice, before anything is read.
base::Status ReadEveryPage(const Places& places, PageSink& sink);

// The page names the roots list, root by root, for completing the command
// word; roots that cannot be listed (or an unrecognised platform) give
// none.
std::vector<std::string> CompletionNames(const Places& places);

// Whether page name a sorts before b by their file names, ".md" included
// (byte order): "git-add" before "git", as "git-add.md" < "git.md".
bool PageNameLess(std::string_view a, std::string_view b);

// Names of the *.md entries of a directory without ".md", sorted by
// PageNameLess; an error when the directory cannot be listed.
base::Result<std::vector<std::string>> ListPageNames(const std::string& dir);

}  // namespace pages
