#include "config/configurer.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>

#include "base/stdstreams.h"
#include "color/color.h"
#include "config/archives.h"
#include "config/clone.h"
#include "config/settings.h"
#include "envconf/envconf.h"
#include "pages/languages.h"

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

base::Result<std::string> OSName() {
  if (auto name = TryOSName()) return *name;
  return base::Fail(base::Notice("Operating system couldn't be recognized"));
}

pages::Places PagePlaces() {
  return pages::MakePlaces(pages::Languages(), OSName(), RepoDir(), OwnPagesDir(), WebAddress());
}

std::pair<bool, base::Status> Exists(const std::string& path) {
  struct stat st {};
  if (stat(path.c_str(), &st) == 0) return {true, {}};
  if (errno == ENOENT) return {false, {}};
  return {true, base::Fail(base::SysError(errno))};
}

namespace {

// The upkeep that ends the run, with the line that says what it did.
base::Result<Upkeep> ended(base::Result<std::string> done) {
  if (!done) return base::Fail(done.error());
  return Upkeep{std::move(*done), false};
}

}  // namespace

base::Result<Upkeep> StartUp(bool clearCache, bool update, const std::vector<std::string>& languages,
                             std::FILE* out) {
  RemoveLeftovers();
  const bool present = Exists(RepoDir()).first;
  const auto stale = Staled();
  if (stale && *stale && !update) {
    std::fprintf(out, "%s\n",
                 color::Wrap("VESK repository is older than 2 weeks, consider updating it with -u option.",
                             color::kYellow)
                     .c_str());
  }
  if (const auto archives = ArchivesAddress()) {
    if (clearCache || !present) {
      auto fetched = ended(FetchArchives(*archives, languages, /*everything=*/true, out));
      // A first run goes on to the page it was asked for.
      if (fetched && !clearCache && !update) fetched->goOn = true;
      return fetched;
    }
    if (update) return ended(FetchArchives(*archives, languages, /*everything=*/false, out));
    return Upkeep{};
  }
  if (clearCache || !present) return ended(Clear(out));
  if (update) return ended(PullSource(out));
  return Upkeep{};
}

}  // namespace config
