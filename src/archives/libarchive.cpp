/*
 * Opens libarchive and fills one static table with its functions, keeping the outcome for the rest
 * of the process.
 */
#include "archives/libarchive.h"

#include <string>

#include "base/dynlib.h"

#ifndef VESK_LIBARCHIVE_SONAME
#define VESK_LIBARCHIVE_SONAME "libarchive.so.13"
#endif

namespace archives {

namespace {

base::Result<const ArchiveApi*> open() {
  static ArchiveApi table;
  const auto library = base::Library::Open(VESK_LIBARCHIVE_SONAME, "libarchive.so", "libarchive");
  if (!library) return base::Fail(library.error());
// Expands to one check per function; the first that cannot be bound ends open(), so a half-filled
// table is never handed out.
#define VESK_ARCHIVE_RESOLVE(name) \
  if (auto bound = library->Bind(table.name, #name); !bound) return base::Fail(bound.error());
  VESK_ARCHIVE_FUNCTIONS(VESK_ARCHIVE_RESOLVE)
#undef VESK_ARCHIVE_RESOLVE
  return &table;
}

}  // namespace

// A failure is kept as well: later calls return the same error without trying again.
base::Result<const ArchiveApi*> LoadArchive() {
  static const base::Result<const ArchiveApi*> loaded = open();
  return loaded;
}

}  // namespace archives
