#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Installs what building, testing and benchmarking Tarvex needs on a Debian
# or Ubuntu machine (packaging/NOTES.md names the packages on Fedora and Arch).
#   install-deps.sh               build, test and benchmark tools
#   install-deps.sh --build-only  only what building needs (for packagers)
set -euo pipefail

# Compiler, CMake, the libraries the engine links, Qt 6 for the desktop
# program with lupdate/lrelease for its translations, and dpkg-shlibdeps
# (dpkg-dev) for "cpack -G DEB".
BUILD=(build-essential dpkg-dev cmake pkg-config
  libssl-dev libbz2-dev liblzma-dev libzstd-dev
  qt6-base-dev qt6-base-dev-tools qt6-tools-dev qt6-l10n-tools libgl-dev)
# The suites: GoogleTest, the peers the archives are checked against, the
# display server the window tests run on, the desktop validators, man for the
# manual pages, zsh and fish for the completions, clang for the fuzz targets,
# lintian and file for the package check, xdotool to read window titles,
# Qt's own translations for the translated window.
TEST=(googletest libgtest-dev zip unzip p7zip-full libarchive-tools python3 python3-ppmd
  xvfb xauth xdotool qt6-translations-l10n desktop-file-utils appstream man-db zsh fish
  clang libclang-rt-14-dev lintian file)
# bench/: timing and arithmetic; pigz and libdeflate-gzip, the peers for one
# large deflate stream.
BENCH=(hyperfine bc pigz libdeflate-tools)

packages=("${BUILD[@]}")
case "${1:-}" in
  --build-only) ;;
  "") packages+=("${TEST[@]}" "${BENCH[@]}") ;;
  -h | --help)
    sed -n '2,5s/^# \{0,1\}//p' "$0"
    exit 0
    ;;
  *)
    echo "install-deps.sh: unknown option $1 (--build-only or nothing)" >&2
    exit 2
    ;;
esac

if ! command -v apt-get >/dev/null; then
  echo "install-deps.sh: this machine has no apt-get; packaging/NOTES.md names" >&2
  echo "the packages for Fedora (dnf) and Arch (pacman)." >&2
  exit 1
fi

# As root the packages are installed directly; otherwise through sudo when
# there is one. A fresh system or container often has no sudo: then say what
# to run instead of failing on a missing command.
SUDO=()
if [ "$(id -u)" != 0 ]; then
  if command -v sudo >/dev/null; then
    SUDO=(sudo)
  else
    echo "install-deps.sh: installing packages needs root, and there is no sudo." >&2
    echo "Run it as root (su -c '$0 ${1:-}'), or install as root:" >&2
    echo "  apt-get update && apt-get install -y --no-install-recommends ${packages[*]}" >&2
    exit 1
  fi
fi

export DEBIAN_FRONTEND=noninteractive
"${SUDO[@]}" apt-get update -qq
"${SUDO[@]}" apt-get install -y -qq --no-install-recommends "${packages[@]}" >/dev/null
