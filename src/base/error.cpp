/*
 * Builds errors whose kind callers can test, with system messages taken from the C library's
 * untranslated descriptions.
 */
#include "base/error.h"

#include <cstring>
#include <string>

#include <fmt/format.h>

namespace base {

std::string SysMessage(int errnum) {
  // strerrordesc_np is locale-independent, unlike strerror.
  const char* desc = strerrordesc_np(errnum);
  // A number the library doesn't know gives a null description, so 9999 becomes "errno 9999".
  std::string text = desc ? desc : fmt::format("errno {}", errnum);
  if (!text.empty() && text[0] >= 'A' && text[0] <= 'Z') {
    text[0] = static_cast<char>(text[0] - 'A' + 'a');
  }
  return text;
}

Error SysError(int errnum) { return Error(SysMessage(errnum), ErrorKind::System, errnum); }

Error EndOfInput() { return Error("EOF", ErrorKind::EndOfInput); }

Error Cancelled() { return Error("cancelled", ErrorKind::Cancelled); }

}  // namespace base
