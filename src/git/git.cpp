#include "git/git.h"

#include <sys/stat.h>

#include <cerrno>

#include <string_view>
#include <utility>
#include <vector>

#include "base/safetext.h"
#include "git/progress.h"
#include "git/url.h"

namespace git {

namespace {

// What libgit2's callbacks reach through their payload.
struct Context {
  Context(const Options& opts) : progress(opts.out, opts.eraseLineEnd), stop(opts.stop) {}
  bool Stopped() const { return stop != nullptr && *stop != 0; }

  Progress progress;
  const volatile std::sig_atomic_t* stop;
};

Context& contextOf(void* payload) { return *static_cast<Context*>(payload); }

int onSideband(const char* text, int length, void* payload) {
  Context& ctx = contextOf(payload);
  if (ctx.Stopped()) return -1;
  if (length > 0) ctx.progress.Message(std::string_view(text, static_cast<std::size_t>(length)));
  return 0;
}

int onTransfer(const git_indexer_progress* stats, void* payload) {
  Context& ctx = contextOf(payload);
  if (ctx.Stopped()) return -1;
  ctx.progress.Transfer(stats->received_objects, stats->total_objects, stats->received_bytes,
                        stats->indexed_deltas, stats->total_deltas);
  return 0;
}

void onCheckout(const char*, std::size_t done, std::size_t total, void* payload) {
  contextOf(payload).progress.Checkout(done, total);
}

void setFetch(git_fetch_options& fetch, Context& ctx) {
  fetch.callbacks.sideband_progress = onSideband;
  fetch.callbacks.transfer_progress = onTransfer;
  fetch.callbacks.payload = &ctx;
  // Honour the git configuration and the usual proxy variables.
  fetch.proxy_opts.type = GIT_PROXY_AUTO;
}

void setCheckout(git_checkout_options& checkout, Context& ctx) {
  checkout.checkout_strategy = GIT_CHECKOUT_SAFE;
  // Files are written as committed. Filters (end-of-line conversion, ident)
  // need an attribute lookup per file that resolves every path with
  // realpath: about half the time of a clone of a few thousand pages.
  checkout.disable_filters = 1;
  checkout.progress_cb = onCheckout;
  checkout.progress_payload = &ctx;
}

// The failure of the libgit2 call that just returned an error.
base::Unexpected failure(const Context& ctx, std::string_view prefix = {}) {
  if (ctx.Stopped()) return base::Fail(std::string(prefix) + "interrupted");
  return base::Fail(std::string(prefix) + LastError());
}

// The files whose local changes stop a checkout.
int noteConflict(git_checkout_notify_t why, const char* path, const git_diff_file*,
                 const git_diff_file*, const git_diff_file*, void* payload) {
  if (why == GIT_CHECKOUT_NOTIFY_CONFLICT && path != nullptr) {
    static_cast<std::vector<std::string>*>(payload)->emplace_back(path);
  }
  return 0;
}

// libgit2's "N conflicts prevent checkout", with the files (the first few)
// and the way out.
std::string conflictMessage(const std::vector<std::string>& paths) {
  constexpr std::size_t kShown = 5;
  std::string text = LastError() + ": local changes to ";
  for (std::size_t i = 0; i < paths.size() && i < kShown; ++i) {
    if (i > 0) text += ", ";
    text += base::SafeText(paths[i]);
  }
  if (paths.size() > kShown) text += " and " + std::to_string(paths.size() - kShown) + " more";
  return text + "; `vesk -c` starts afresh with a new clone";
}

int collectName(git_submodule*, const char* name, void* payload) {
  static_cast<std::vector<std::string>*>(payload)->emplace_back(name);
  return 0;
}

base::Result<std::string> originUrl(git_repository* repo) {
  git_remote* raw = nullptr;
  if (Lib().git_remote_lookup(&raw, repo, "origin") < 0) return base::Fail(LastError());
  Ptr<git_remote> remote(raw);
  const char* url = Lib().git_remote_url(remote.get());
  return std::string(url ? url : "");
}

base::Status updateSubmodule(git_repository* repo, const std::string& name,
                             const std::string& superUrl, int depth, Context& ctx);

// Initialises and checks out every submodule of repo, whose remote is
// superUrl, and theirs down to depth levels.
base::Status updateSubmodules(git_repository* repo, const std::string& superUrl, int depth,
                              Context& ctx) {
  if (depth <= 0) return {};
  std::vector<std::string> names;
  if (Lib().git_submodule_foreach(repo, collectName, &names) < 0) {
    return base::Fail("could not list submodules: " + LastError());
  }
  for (const std::string& name : names) {
    if (auto status = updateSubmodule(repo, name, superUrl, depth, ctx); !status) {
      return base::Fail(status.error().Wrap("submodule '" + base::SafeText(name) + "': "));
    }
  }
  return {};
}

base::Status updateSubmodule(git_repository* repo, const std::string& name,
                             const std::string& superUrl, int depth, Context& ctx) {
  const Api& lib = Lib();
  git_submodule* rawSub = nullptr;
  if (lib.git_submodule_lookup(&rawSub, repo, name.c_str()) < 0) return failure(ctx);
  Ptr<git_submodule> sub(rawSub);
  // Only a submodule with both a commit recorded in the tree and an address
  // in .gitmodules is checked out; either alone (a submodule removed from
  // one of them only) is left alone, as git does.
  if (lib.git_submodule_index_id(sub.get()) == nullptr) return {};
  const char* declared = lib.git_submodule_url(sub.get());
  if (declared == nullptr || *declared == '\0') return {};
  const std::string url = declared;
  if (lib.git_submodule_init(sub.get(), 0) < 0) return failure(ctx);

  // libgit2 resolves "../x" against a file:// remote into "file://x":
  // resolve such addresses here and record them before the update reads
  // them back.
  if (IsRelativeUrl(url) && std::string_view(superUrl).starts_with("file://")) {
    git_config* rawConfig = nullptr;
    if (lib.git_repository_config(&rawConfig, repo) < 0) return failure(ctx);
    Ptr<git_config> config(rawConfig);
    const std::string key = "submodule." + name + ".url";
    const std::string resolved = ResolveRelativeUrl(superUrl, url);
    if (lib.git_config_set_string(config.get(), key.c_str(), resolved.c_str()) < 0) {
      return failure(ctx);
    }
  }

  const char* path = lib.git_submodule_path(sub.get());
  ctx.progress.Line("Cloning submodule '" + base::SafeText(path ? path : name) + "'");
  git_submodule_update_options update;
  lib.git_submodule_update_options_init(&update, GIT_SUBMODULE_UPDATE_OPTIONS_VERSION);
  setFetch(update.fetch_opts, ctx);
  setCheckout(update.checkout_opts, ctx);
  const int rc = lib.git_submodule_update(sub.get(), 1, &update);
  ctx.progress.Reset();
  if (rc < 0) return failure(ctx);

  git_repository* rawRepo = nullptr;
  if (lib.git_submodule_open(&rawRepo, sub.get()) < 0) return failure(ctx);
  Ptr<git_repository> subRepo(rawRepo);
  auto subUrl = originUrl(subRepo.get());
  if (!subUrl) return base::Fail(subUrl.error());
  return updateSubmodules(subRepo.get(), *subUrl, depth - 1, ctx);
}

}  // namespace

base::Status Clone(const std::string& url, const std::string& dir, const Options& opts) {
  // libgit2 takes a local path it cannot find for an address of an unknown
  // protocol.
  if (const std::string path = LocalPath(url); !path.empty()) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 && errno == ENOENT) {
      return base::Fail("the repository does not exist");
    }
  }
  if (auto lib = Load(); !lib) return base::Fail(lib.error());
  const Api& lib = Lib();
  Context ctx(opts);

  git_clone_options clone;
  lib.git_clone_options_init(&clone, GIT_CLONE_OPTIONS_VERSION);
  setFetch(clone.fetch_opts, ctx);
  setCheckout(clone.checkout_opts, ctx);
  // libgit2's in-process packer for file:// is slow and fragile on big
  // repositories; copy (or link) the object store instead, as for a path.
  if (std::string_view(url).starts_with("file://")) clone.local = GIT_CLONE_LOCAL;

  git_repository* raw = nullptr;
  const int rc = lib.git_clone(&raw, url.c_str(), dir.c_str(), &clone);
  Ptr<git_repository> repo(raw);
  ctx.progress.Reset();
  if (rc < 0) return failure(ctx);
  return updateSubmodules(repo.get(), url, kSubmoduleDepth, ctx);
}

base::Result<Repository> Repository::Open(const std::string& path) {
  if (auto lib = Load(); !lib) return base::Fail(lib.error());
  git_repository* raw = nullptr;
  if (Lib().git_repository_open_ext(&raw, path.c_str(), GIT_REPOSITORY_OPEN_NO_SEARCH, nullptr) < 0) {
    return base::Fail(LastError());
  }
  return Repository(Ptr<git_repository>(raw));
}

base::Result<std::string> Repository::Workdir() const {
  const char* dir = Lib().git_repository_workdir(repo_.get());
  if (dir == nullptr) return base::Fail("the repository is bare: it has no work tree");
  return std::string(dir);
}

base::Result<PullOutcome> Repository::Pull(const std::string& remoteName, const Options& opts) {
  const Api& lib = Lib();
  git_repository* repo = repo_.get();
  Context ctx(opts);

  git_remote* rawRemote = nullptr;
  if (lib.git_remote_lookup(&rawRemote, repo, remoteName.c_str()) < 0) return failure(ctx);
  Ptr<git_remote> remote(rawRemote);
  git_fetch_options fetch;
  lib.git_fetch_options_init(&fetch, GIT_FETCH_OPTIONS_VERSION);
  setFetch(fetch, ctx);
  const int rc = lib.git_remote_fetch(remote.get(), nullptr, &fetch, nullptr);
  ctx.progress.Reset();
  if (rc < 0) return failure(ctx);

  git_reference* rawHead = nullptr;
  if (lib.git_repository_head(&rawHead, repo) < 0) return failure(ctx);
  Ptr<git_reference> head(rawHead);
  git_reference* rawUpstream = nullptr;
  if (lib.git_branch_upstream(&rawUpstream, head.get()) < 0) return failure(ctx);
  Ptr<git_reference> upstream(rawUpstream);
  git_annotated_commit* rawTheirs = nullptr;
  if (lib.git_annotated_commit_from_ref(&rawTheirs, repo, upstream.get()) < 0) return failure(ctx);
  Ptr<git_annotated_commit> theirs(rawTheirs);

  git_merge_analysis_t analysis{};
  git_merge_preference_t preference{};
  const git_annotated_commit* heads[] = {theirs.get()};
  if (lib.git_merge_analysis(&analysis, &preference, repo, heads, 1) < 0) return failure(ctx);
  if (analysis & GIT_MERGE_ANALYSIS_UP_TO_DATE) return PullOutcome::UpToDate;
  if (!(analysis & GIT_MERGE_ANALYSIS_FASTFORWARD)) {
    return base::Fail(std::string("non-fast-forward update: ") +
                      lib.git_reference_shorthand(head.get()) + " and " +
                      lib.git_reference_shorthand(upstream.get()) +
                      " have diverged; the local branch was left as it was");
  }

  // Check out first: a conflict then leaves the branch where it was.
  const git_oid* target = lib.git_annotated_commit_id(theirs.get());
  git_object* rawCommit = nullptr;
  if (lib.git_object_lookup(&rawCommit, repo, target, GIT_OBJECT_COMMIT) < 0) return failure(ctx);
  Ptr<git_object> commit(rawCommit);
  git_checkout_options checkout;
  lib.git_checkout_options_init(&checkout, GIT_CHECKOUT_OPTIONS_VERSION);
  setCheckout(checkout, ctx);
  std::vector<std::string> conflicts;
  checkout.notify_flags = GIT_CHECKOUT_NOTIFY_CONFLICT;
  checkout.notify_cb = noteConflict;
  checkout.notify_payload = &conflicts;
  const int checked = lib.git_checkout_tree(repo, commit.get(), &checkout);
  ctx.progress.Reset();
  if (checked < 0 && !conflicts.empty() && !ctx.Stopped()) return base::Fail(conflictMessage(conflicts));
  if (checked < 0) return failure(ctx);
  git_reference* rawMoved = nullptr;
  if (lib.git_reference_set_target(&rawMoved, head.get(), target, "pull: fast-forward") < 0) {
    return failure(ctx);
  }
  Ptr<git_reference> moved(rawMoved);
  return PullOutcome::Updated;
}

}  // namespace git
