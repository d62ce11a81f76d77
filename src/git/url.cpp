/*
 * Works on the text of addresses alone and never touches the file system. Clone uses LocalPath for
 * its existence check; updateSubmodule tests an address with IsRelativeUrl before joining it to
 * the parent's with ResolveRelativeUrl.
 */
#include "git/url.h"

namespace git {

std::string LocalPath(std::string_view url) {
  if (url.starts_with("file://")) url.remove_prefix(7);
  return url.starts_with('/') ? std::string(url) : std::string();
}

bool IsRelativeUrl(std::string_view url) { return url.starts_with("./") || url.starts_with("../"); }

std::string ResolveRelativeUrl(std::string_view base, std::string_view relative) {
  // The part that no "../" may remove: "scheme://host" or "host:" of the
  // scp-like form.
  std::size_t floor = 0;
  bool scpLike = false;
  if (const auto scheme = base.find("://"); scheme != std::string_view::npos) {
    const auto path = base.find('/', scheme + 3);
    floor = path == std::string_view::npos ? base.size() : path;
  } else if (const auto colon = base.find(':');
             colon != std::string_view::npos && base.substr(0, colon).find('/') == std::string_view::npos) {
    floor = colon + 1;
    scpLike = true;
  }
  std::string out(base);
  while (out.size() > floor && out.back() == '/') out.pop_back();
  while (true) {
    if (relative.starts_with("./")) {
      relative.remove_prefix(2);
    } else if (relative.starts_with("../")) {
      relative.remove_prefix(3);
      const auto slash = out.rfind('/');
      out.resize(slash == std::string::npos || slash < floor ? floor : slash);
    } else {
      break;
    }
  }
  const bool atFloor = out.size() <= floor;
  // A slash after "host:" or after a used-up relative base would make the path absolute: "host:a"
  // with "../c" gives "host:c".
  if (!(scpLike && atFloor) && !(out.empty() && !base.starts_with('/'))) out += '/';
  out += relative;
  return out;
}

}  // namespace git
