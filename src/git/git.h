// The git operations vesk needs, over libgit2: clone with submodules, open,
// work tree, pull with fast-forward. Knows nothing of pages; libgit2 is
// loaded on the first call (see libgit2.h).
#pragma once

#include <csignal>
#include <cstdio>
#include <string>
#include <string_view>

#include "base/error.h"
#include "git/libgit2.h"

namespace git {

// Where progress goes, and how an operation is abandoned.
struct Options {
  std::FILE* out = stdout;
  // Empty when out is no terminal; otherwise what clears a line from the
  // cursor to its end: one progress line is redrawn in place.
  std::string_view eraseLineEnd;
  // Read during network transfer; once it is non-zero the operation stops
  // with an error at the next chance.
  const volatile std::sig_atomic_t* stop = nullptr;
};

// Submodules are cloned recursively to this depth.
inline constexpr int kSubmoduleDepth = 10;

// Clones url (https, http, file://, ssh or a path) into dir, which must be
// absent or empty: a checked-out work tree of the remote's default branch
// with full history and the remote "origin", then every submodule
// initialised and checked out, recursively to kSubmoduleDepth. The server's
// messages and the progress go to opts.out. A plain path or file:// address
// copies the object store instead of packing; one that names nothing fails
// with "the repository does not exist". On failure dir may hold a partial
// clone; the caller removes it.
base::Status Clone(const std::string& url, const std::string& dir, const Options& opts);

enum class PullOutcome { Updated, UpToDate };

// An open repository.
class Repository {
 public:
  // Opens the repository at path itself; parent directories are not
  // searched.
  static base::Result<Repository> Open(const std::string& path);

  // The work tree's path (ending in "/"); an error for a bare repository.
  base::Result<std::string> Workdir() const;

  // Fetches from remote and fast-forwards the current branch to its
  // upstream: the new tree is checked out safely first (local changes in
  // the way fail with libgit2's conflict message, the files in the way and
  // "`vesk -c` starts afresh with a new clone", and leave the branch where
  // it was), then the branch is moved. Diverged histories fail with
  // a non-fast-forward error; nothing new gives UpToDate.
  base::Result<PullOutcome> Pull(const std::string& remote, const Options& opts);

 private:
  explicit Repository(Ptr<git_repository> repo) : repo_(std::move(repo)) {}
  Ptr<git_repository> repo_;
};

}  // namespace git
