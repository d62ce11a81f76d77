// Where the local clone of the page repository lives, and keeping it: a
// fresh clone, a pull, and its age.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

#include "base/error.h"

namespace config {

// $HOME followed by "/.local/share"; an unset HOME counts as empty. Reads the
// environment on every call.
std::string DataDir();

// DataDir() + "/vesk", computed at the first call and fixed for the rest of
// the process (main calls it before anything else).
const std::string& RepoDir();

// The folder of the user's own pages: $XDG_CONFIG_HOME/vesk/pages, or
// $HOME/.config/vesk/pages when XDG_CONFIG_HOME is unset, empty or not an
// absolute path (base::UserFolder); empty, for no own pages, when HOME is
// not an absolute path either. Reads the environment on every call; nothing here or in
// the clone's maintenance ever writes there.
std::string OwnPagesDir();

// Whether RepoDir's own modification time lies more than 14 days in the
// past; an error when the directory cannot be opened or examined.
base::Result<bool> Staled();

// Clones the page repository (CloneAddress) afresh: the banner and the
// progress go to out as it goes, into a temporary directory beside RepoDir,
// which replaces RepoDir only once it is complete, submodules included; the
// clone in place is kept until then and on any failure. Returns
// "Successfully cloned into: " and RepoDir, or fails with "could not clone
// <address>: <reason>" ("the repository does not exist" for a local path
// that names nothing), or "could not make the directory <path>: <reason>"
// naming the directory that failed. Texts from outside (paths and names
// from the repository, libgit2's messages) are shown with control
// characters as U+FFFD. A termination signal during the clone removes the
// temporary directory and ends the process by that signal.
base::Result<std::string> Clear(std::FILE* out);

// Pulls RepoDir from "origin", the progress to out, and returns what
// happened: "Successfully pulled into: " and RepoDir, or "No changes at
// vesk-pages repository.", both of which mark RepoDir as modified now. A
// pull failure is a notice (base::Notice: it belongs on standard output;
// local changes in the way are named, with `vesk -c` as the way out);
// "could not update <RepoDir>: <reason>" an error, when RepoDir is no
// repository or has no work tree.
base::Result<std::string> PullSource(std::FILE* out);

// What redraws a progress line written to out in place: the line-erase
// sequence when out is a terminal, nothing otherwise (a line per phase).
std::string_view ProgressErase(std::FILE* out);

// Makes a new private-named, empty directory beside RepoDir (its parent is
// made when missing) to fill and then put in place with ReplaceRepoDir;
// RemoveLeftovers removes it once its process is gone. The error names
// the directory that could not be made.
base::Result<std::string> MakeTempBeside();

// Puts the complete directory fresh in place of RepoDir, in one atomic
// exchange where the file system can, and removes what was there.
base::Status ReplaceRepoDir(const std::string& fresh);

// Removes path and everything below it; symbolic links are removed, never
// followed.
void RemoveTree(const std::string& path);

// Removes temporary clone directories beside RepoDir that processes which
// no longer run have left behind (a clone killed without a chance to clean
// up), and moves a backup at RepoDir + ".old" back when RepoDir itself is
// missing (a swap cut short between its two renames).
void RemoveLeftovers();

}  // namespace config
