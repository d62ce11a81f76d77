// libarchive, loaded on demand: only a run that unpacks archives opens it
// (with dlopen), so an ordinary start loads none of it. Its functions are
// reached through a table of typed pointers.
#pragma once

#include <archive.h>
#include <archive_entry.h>

#include "base/error.h"

namespace archives {

// Every libarchive function the unpacker calls, as X(name).
#define VESK_ARCHIVE_FUNCTIONS(X)              \
  X(archive_read_new)                          \
  X(archive_read_free)                         \
  X(archive_read_support_format_zip_seekable)  \
  X(archive_read_open_fd)                      \
  X(archive_read_next_header)                  \
  X(archive_read_data)                         \
  X(archive_error_string)                      \
  X(archive_entry_pathname)                    \
  X(archive_entry_pathname_utf8)               \
  X(archive_entry_filetype)                    \
  X(archive_entry_size)                        \
  X(archive_entry_size_is_set)                 \
  X(archive_entry_hardlink)                    \
  X(archive_entry_symlink)

struct ArchiveApi {
#define VESK_ARCHIVE_MEMBER(name) decltype(&::name) name = nullptr;
  VESK_ARCHIVE_FUNCTIONS(VESK_ARCHIVE_MEMBER)
#undef VESK_ARCHIVE_MEMBER
};

// Opens libarchive once per process and resolves the table; later calls
// return the same table. Fails with the loader's reason.
base::Result<const ArchiveApi*> LoadArchive();

}  // namespace archives
