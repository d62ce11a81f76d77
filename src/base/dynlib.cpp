/*
 * Loads a shared library with dlopen, trying its `soname` first and then its `devName`.
 */
#include "base/dynlib.h"

namespace base {

Result<Library> Library::Open(const char* soname, const char* devName, std::string what) {
  void* handle = ::dlopen(soname, RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) handle = ::dlopen(devName, RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    // dlerror tells of the latest failure, so the reason given is the one for `devName`, not
    // `soname`.
    const char* why = ::dlerror();
    return Fail("could not load " + what + ": " + (why != nullptr ? why : "unknown reason"));
  }
  return Library(handle, std::move(what));
}

}  // namespace base
