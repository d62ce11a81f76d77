#include "archives/libcurl.h"

#include <dlfcn.h>

#include <string>

#ifndef VESK_LIBCURL_SONAME
#define VESK_LIBCURL_SONAME "libcurl.so.4"
#endif

namespace archives {

namespace {

base::Result<const CurlApi*> open() {
  static CurlApi table;
  void* handle = dlopen(VESK_LIBCURL_SONAME, RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) handle = dlopen("libcurl.so", RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    const char* why = dlerror();
    return base::Fail(std::string("could not load libcurl: ") + (why ? why : "unknown reason"));
  }
  // The handle stays open for the rest of the process.
#define VESK_CURL_RESOLVE(name)                                               \
  table.name = reinterpret_cast<decltype(&::name)>(dlsym(handle, #name));     \
  if (table.name == nullptr) return base::Fail("could not load libcurl: no " #name);
  VESK_CURL_FUNCTIONS(VESK_CURL_RESOLVE)
#undef VESK_CURL_RESOLVE
  if (const CURLcode r = table.curl_global_init(CURL_GLOBAL_DEFAULT); r != CURLE_OK) {
    return base::Fail(std::string("could not initialise libcurl: ") + table.curl_easy_strerror(r));
  }
  return &table;
}

}  // namespace

base::Result<const CurlApi*> LoadCurl() {
  static const base::Result<const CurlApi*> loaded = open();
  return loaded;
}

}  // namespace archives
