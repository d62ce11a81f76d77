// libgit2, loaded on demand.
//
// An ordinary start of vesk never touches libgit2: the library (and the TLS,
// SSH and compression libraries it pulls in) is opened with dlopen only by
// the paths that clone or pull, and its functions are reached through a
// table of typed pointers. Only this unit and the git layer use the table.
#pragma once

#include <git2.h>

#include <memory>
#include <string>
#include <string_view>

#include "base/error.h"

namespace git {

// Every libgit2 function the git layer calls, as X(name).
#define VESK_GIT_FUNCTIONS(X)            \
  X(git_libgit2_init)                    \
  X(git_libgit2_opts)                    \
  X(git_error_last)                      \
  X(git_clone_options_init)              \
  X(git_clone)                           \
  X(git_fetch_options_init)              \
  X(git_checkout_options_init)           \
  X(git_repository_open_ext)             \
  X(git_repository_free)                 \
  X(git_repository_workdir)              \
  X(git_repository_head)                 \
  X(git_repository_config)               \
  X(git_config_set_string)               \
  X(git_config_free)                     \
  X(git_submodule_foreach)               \
  X(git_submodule_lookup)                \
  X(git_submodule_free)                  \
  X(git_submodule_init)                  \
  X(git_submodule_url)                   \
  X(git_submodule_path)                  \
  X(git_submodule_index_id)              \
  X(git_submodule_update_options_init)   \
  X(git_submodule_update)                \
  X(git_submodule_open)                  \
  X(git_remote_lookup)                   \
  X(git_remote_free)                     \
  X(git_remote_url)                      \
  X(git_remote_fetch)                    \
  X(git_reference_free)                  \
  X(git_reference_shorthand)             \
  X(git_reference_set_target)            \
  X(git_branch_upstream)                 \
  X(git_annotated_commit_from_ref)       \
  X(git_annotated_commit_free)           \
  X(git_annotated_commit_id)             \
  X(git_merge_analysis)                  \
  X(git_object_lookup)                   \
  X(git_object_free)                     \
  X(git_checkout_tree)

// The table of libgit2 entry points, filled by Load.
struct Api {
#define VESK_GIT_MEMBER(name) decltype(&::name) name = nullptr;
  VESK_GIT_FUNCTIONS(VESK_GIT_MEMBER)
#undef VESK_GIT_MEMBER
};

// Opens libgit2 once per process, resolves every function of the table and
// initialises the library, with the certificates of SSL_CERT_FILE and
// SSL_CERT_DIR when they are set. Later calls return the same table. Fails with the loader's reason when the
// library or one of its functions is missing, or with libgit2's own message
// when its initialisation fails.
base::Result<const Api*> Load();

// The loaded table; only valid after a successful Load.
const Api& Lib();

// Frees any libgit2 object through the table; the deleter of Ptr.
struct Free {
  void operator()(git_repository* p) const noexcept { Lib().git_repository_free(p); }
  void operator()(git_remote* p) const noexcept { Lib().git_remote_free(p); }
  void operator()(git_reference* p) const noexcept { Lib().git_reference_free(p); }
  void operator()(git_annotated_commit* p) const noexcept { Lib().git_annotated_commit_free(p); }
  void operator()(git_object* p) const noexcept { Lib().git_object_free(p); }
  void operator()(git_submodule* p) const noexcept { Lib().git_submodule_free(p); }
  void operator()(git_config* p) const noexcept { Lib().git_config_free(p); }
};

// Sole owner of one libgit2 object.
template <class T>
using Ptr = std::unique_ptr<T, Free>;

// The text of libgit2's last error, or fallback when there is none (the
// slot can be empty, and the next libgit2 call overwrites it).
std::string LastError(std::string_view fallback = "unknown libgit2 error");

}  // namespace git
