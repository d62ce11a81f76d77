/*
 * Opens libcurl, fills one static table with its functions and runs its global initialisation
 * before the table is handed to a caller.
 */
#include "archives/libcurl.h"

#include <string>

#include "base/dynlib.h"

#ifndef VESK_LIBCURL_SONAME
#define VESK_LIBCURL_SONAME "libcurl.so.4"
#endif

namespace archives {

namespace {

base::Result<const CurlApi*> open() {
  static CurlApi table;
  const auto library = base::Library::Open(VESK_LIBCURL_SONAME, "libcurl.so", "libcurl");
  if (!library) return base::Fail(library.error());
#define VESK_CURL_RESOLVE(name) \
  if (auto bound = library->Bind(table.name, #name); !bound) return base::Fail(bound.error());
  VESK_CURL_FUNCTIONS(VESK_CURL_RESOLVE)
#undef VESK_CURL_RESOLVE
  if (const CURLcode r = table.curl_global_init(CURL_GLOBAL_DEFAULT); r != CURLE_OK) {
    // curl_easy_strerror can be called here because the whole table is bound before initialisation
    // starts.
    return base::Fail(std::string("could not initialise libcurl: ") + table.curl_easy_strerror(r));
  }
  return &table;
}

}  // namespace

// The static runs open() once, even with several threads calling; a failure is kept too and not
// tried again.
base::Result<const CurlApi*> LoadCurl() {
  static const base::Result<const CurlApi*> loaded = open();
  return loaded;
}

}  // namespace archives
