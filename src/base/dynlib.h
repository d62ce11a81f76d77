// A shared library opened at run time, for the layers that load theirs
// only when a run needs it (libgit2, libcurl, libarchive): an ordinary
// start then maps none of them, nor what they pull in.
#pragma once

#include <dlfcn.h>

#include <string>

#include "base/error.h"

namespace base {

class Library {
 public:
  // Opens the library by its soname, or failing that by its development
  // name (libcurl.so). The library stays loaded for the rest of the
  // process. Fails with "could not load <what>: <the loader's reason>".
  static Result<Library> Open(const char* soname, const char* devName, std::string what);

  // Points slot at the function name; fails with "could not load <what>:
  // no <name>".
  template <class F>
  Status Bind(F*& slot, const char* name) const {
    void* found = ::dlsym(handle_, name);
    if (found == nullptr) return Fail("could not load " + what_ + ": no " + name);
    slot = reinterpret_cast<F*>(found);
    return {};
  }

 private:
  Library(void* handle, std::string what) : handle_(handle), what_(std::move(what)) {}

  void* handle_;
  std::string what_;
};

}  // namespace base
