#include "pages/roots.h"

#include "config/source.h"

namespace pages {

std::string LanguageFolder(std::string_view language) {
  std::string folder = "pages";
  if (!language.empty()) folder.append(".").append(language);
  return folder;
}

namespace {

void AddPair(std::vector<Root>& roots, const std::string& base, const std::string& pagesDir,
             std::string_view language, const std::optional<std::string>& platform, bool own) {
  roots.push_back({pagesDir + "common/", base, std::string(language), "common", own});
  if (platform) {
    roots.push_back({pagesDir + *platform + "/", base, std::string(language), *platform, own});
  } else {
    roots.push_back({"", base, std::string(language), "", own});
  }
}

}  // namespace

std::vector<Root> MakeRoots(std::span<const std::string> languages,
                            const std::optional<std::string>& platform, std::string_view repoDir,
                            std::string_view ownDir) {
  std::vector<Root> roots;
  roots.reserve(2 * (languages.size() + 1));
  if (!ownDir.empty()) {
    std::string own(ownDir);
    if (!own.ends_with('/')) own.push_back('/');
    AddPair(roots, own, own, "", platform, true);
  }
  const std::string repo(repoDir);
  for (const std::string& language : languages) {
    AddPair(roots, repo, repo + "/" + LanguageFolder(language) + "/", language, platform, false);
  }
  return roots;
}

std::vector<Root> PageRoots(const std::optional<std::string>& platform) {
  static const std::string kEnglish[] = {""};
  return MakeRoots(kEnglish, platform, config::RepoDir(), "");
}

}  // namespace pages
