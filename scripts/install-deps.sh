#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the benchmarks need,
# when any of them is missing. Safe to run again: it does nothing when all
# are present.
set -euo pipefail

packages=(
  build-essential cmake pkg-config
  libgit2-dev libutf8proc-dev libfmt-dev libstemmer-dev
  libcurl4-openssl-dev libarchive-dev  # pages from zip archives (loaded on demand)
  curl unzip  # the floor the archive benchmark compares a first run with
  libgtest-dev libgmock-dev libbenchmark-dev
  git tmux python3 ca-certificates man-db unicode-data
  hyperfine time openssl
  clang libclang-rt-14-dev
  zsh  # the zsh completion script and the Ctrl-G widget in the end-to-end tests
  fish  # the Ctrl-G widget, and quoted names read back as bash and zsh do, in the tests
  dpkg-dev file  # the dependency scan of the Debian package (cpack -G DEB)
  bash-completion  # loads the installed bash completion in the end-to-end tests
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -gt 0 ]; then
  echo "installing: ${missing[*]}"
  sudo_cmd=()
  [ "$(id -u)" -ne 0 ] && sudo_cmd=(sudo)
  export DEBIAN_FRONTEND=noninteractive
  "${sudo_cmd[@]}" apt-get update -qq
  "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
