#include "git/libgit2.h"

#include <cstdlib>
#include <string>

#include "base/dynlib.h"

#ifndef VESK_LIBGIT2_SONAME
#define VESK_LIBGIT2_SONAME "libgit2.so"
#endif

namespace git {

namespace {

Api table;

// Certificates as OpenSSL's programs take them: SSL_CERT_FILE names the CA
// bundle to trust instead of the system's, SSL_CERT_DIR a directory of
// certificates to trust. libgit2 reads neither variable itself.
base::Status applyCertificates() {
  const char* file = std::getenv("SSL_CERT_FILE");
  const char* dir = std::getenv("SSL_CERT_DIR");
  if (file != nullptr && *file == '\0') file = nullptr;
  if (dir != nullptr && *dir == '\0') dir = nullptr;
  if (file == nullptr && dir == nullptr) return {};
  if (table.git_libgit2_opts(GIT_OPT_SET_SSL_CERT_LOCATIONS, file, dir) < 0) {
    return base::Fail("could not use the certificates of " +
                      std::string(file != nullptr ? "SSL_CERT_FILE " : "SSL_CERT_DIR ") +
                      (file != nullptr ? file : dir) + ": " + LastError());
  }
  return {};
}

base::Result<const Api*> open() {
  const auto library = base::Library::Open(VESK_LIBGIT2_SONAME, "libgit2.so", "libgit2");
  if (!library) return base::Fail(library.error());
#define VESK_GIT_RESOLVE(name) \
  if (auto bound = library->Bind(table.name, #name); !bound) return base::Fail(bound.error());
  VESK_GIT_FUNCTIONS(VESK_GIT_RESOLVE)
#undef VESK_GIT_RESOLVE

  if (table.git_libgit2_init() < 0) {
    return base::Fail("could not initialise libgit2: " + LastError());
  }
  if (auto status = applyCertificates(); !status) return base::Fail(status.error());
  return &table;
}

}  // namespace

base::Result<const Api*> Load() {
  static const base::Result<const Api*> loaded = open();
  return loaded;
}

const Api& Lib() { return table; }

std::string LastError(std::string_view fallback) {
  if (table.git_error_last != nullptr) {
    const git_error* e = table.git_error_last();
    if (e != nullptr && e->message != nullptr && *e->message != '\0') return e->message;
  }
  return std::string(fallback);
}

}  // namespace git

#if defined(__SANITIZE_ADDRESS__)
// libgit2 1.5 leaks the pcre2 match data of every regular expression that
// does not match (git_regexp_match returns before freeing it); that is its
// leak, not ours.
extern "C" const char* __lsan_default_suppressions() { return "leak:libpcre2-8.so\n"; }
extern "C" const char* __lsan_default_options() { return "print_suppressions=0"; }
#endif
