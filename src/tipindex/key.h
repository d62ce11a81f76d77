// The key of a tips index: what the tips of all pages depend on, made
// cheaply enough to check on every run (a few stat calls and small reads,
// never a walk of the clone). Two runs may share an index only when their
// keys are equal byte for byte.
//
// The key holds:
//   - the commit the clone's HEAD names (HEAD read, and the branch file it
//     points to; packed branches by their file's state);
//   - the state (size, modification time, inode) of the clone's git index
//     file, which every checkout, pull and `git add` rewrites, so that a
//     page changed under the same HEAD counts;
//   - each page folder of the clone by its path and its state, so that a
//     page added or removed without git counts too;
//   - each folder of the user's own pages by its path, and the name, size
//     and modification time of every page in it;
//   - the caller's words (the language list, the platform).
#pragma once

#include <optional>
#include <span>
#include <string>
#include <vector>

namespace tipindex {

// A folder that pages are read from.
struct Folder {
  std::string dir;
  // The user's own pages: every page in it is part of the key. Otherwise
  // the folder belongs to the clone, and its state alone is.
  bool own = false;
};

struct KeySource {
  // The clone's git folder ("<clone>/.git").
  std::string gitDir;
  // When there is no git folder: a small file written anew whenever the
  // pages change (the state file of pages unpacked from archives), whose
  // content and state stand for HEAD and the git index. Empty for none.
  std::string stamp;
  // The folders in lookup order.
  std::vector<Folder> folders;
  // Anything else the tips depend on, in a fixed order.
  std::vector<std::string> words;
};

// The key, or none when the clone's HEAD cannot be read (no git folder,
// an odd HEAD) and there is no stamp either: then no index may stand for
// the pages.
std::optional<std::string> MakeKey(const KeySource& source);

// A file's state as the key holds it: size, modification time to the
// nanosecond and inode, links followed; "-" when it cannot be seen.
std::string FileState(const std::string& path);

// The folder of vesk's cache: "$XDG_CACHE_HOME/vesk/", or "$HOME/.cache/vesk/"
// when XDG_CACHE_HOME is unset, empty or not an absolute path; none when
// HOME is not an absolute path either.
std::optional<std::string> CacheFolder();

// The tips index's file in the cache folder, or none (see CacheFolder).
std::optional<std::string> IndexPath();

// Makes dir and the folders above it that are missing, each readable by
// the user alone. True when dir is a folder afterwards.
bool MakeFolders(const std::string& dir);

}  // namespace tipindex
