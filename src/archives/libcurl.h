// libcurl, loaded on demand: only a run that downloads opens it (with
// dlopen), so an ordinary start loads none of it, nor the TLS libraries it
// pulls in. Its functions are reached through a table of typed pointers.
#pragma once

#define CURL_DISABLE_TYPECHECK 1
#include <curl/curl.h>

#include "base/error.h"

namespace archives {

// Every libcurl function the downloader calls, as X(name).
#define VESK_CURL_FUNCTIONS(X) \
  X(curl_global_init)          \
  X(curl_easy_init)            \
  X(curl_easy_cleanup)         \
  X(curl_easy_setopt)          \
  X(curl_easy_perform)         \
  X(curl_easy_getinfo)         \
  X(curl_easy_strerror)

struct CurlApi {
#define VESK_CURL_MEMBER(name) decltype(&::name) name = nullptr;
  VESK_CURL_FUNCTIONS(VESK_CURL_MEMBER)
#undef VESK_CURL_MEMBER
};

// Opens libcurl once per process, resolves the table and initialises the
// library; later calls return the same table. Fails with the loader's
// reason, or libcurl's when its initialisation fails.
base::Result<const CurlApi*> LoadCurl();

}  // namespace archives
