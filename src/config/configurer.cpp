#include "config/configurer.h"

#include <cstdio>
#include <cstdlib>

#include "envconf/envconf.h"

namespace config {

std::optional<std::string> PlatformFor(std::string_view os) {
  std::string lower(os);
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  if (lower.empty() || lower == "linux") return "linux";
  if (lower == "darwin") return "osx";
  if (lower == "solaris") return "sunos";
  if (lower == "windows") return "windows";
  return std::nullopt;
}

std::optional<std::string> TryOSName() {
  std::string os;
  const envconf::Field fields[] = {{"OS", &os}};
  // A failing reader leaves OS empty, which means linux.
  (void)envconf::Process("vesk", fields);
  return PlatformFor(os);
}

std::string OSName() {
  if (auto name = TryOSName()) return *name;
  std::fputs("Operating system couldn't be recognized\n", stdout);
  std::fflush(stdout);
  std::exit(1);
}

void StartUp(bool clearCache, bool update) {
  // The clone is maintained by the git layer; until it is wired in, the
  // repository directory is used as it stands.
  (void)clearCache;
  (void)update;
}

}  // namespace config
