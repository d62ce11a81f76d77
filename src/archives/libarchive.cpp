#include "archives/libarchive.h"

#include <dlfcn.h>

#include <string>

#ifndef VESK_LIBARCHIVE_SONAME
#define VESK_LIBARCHIVE_SONAME "libarchive.so.13"
#endif

namespace archives {

namespace {

base::Result<const ArchiveApi*> open() {
  static ArchiveApi table;
  void* handle = dlopen(VESK_LIBARCHIVE_SONAME, RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) handle = dlopen("libarchive.so", RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    const char* why = dlerror();
    return base::Fail(std::string("could not load libarchive: ") + (why ? why : "unknown reason"));
  }
  // The handle stays open for the rest of the process.
#define VESK_ARCHIVE_RESOLVE(name)                                            \
  table.name = reinterpret_cast<decltype(&::name)>(dlsym(handle, #name));     \
  if (table.name == nullptr) return base::Fail("could not load libarchive: no " #name);
  VESK_ARCHIVE_FUNCTIONS(VESK_ARCHIVE_RESOLVE)
#undef VESK_ARCHIVE_RESOLVE
  return &table;
}

}  // namespace

base::Result<const ArchiveApi*> LoadArchive() {
  static const base::Result<const ArchiveApi*> loaded = open();
  return loaded;
}

}  // namespace archives
