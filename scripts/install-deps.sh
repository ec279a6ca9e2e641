#!/usr/bin/env bash
# Installs what building and testing Tarvex needs on a Debian machine.
set -euo pipefail
SUDO=""
if [ "$(id -u)" != 0 ]; then SUDO=sudo; fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends \
  build-essential cmake clang libclang-rt-14-dev googletest libgtest-dev pkg-config \
  libssl-dev libbz2-dev liblzma-dev libzstd-dev \
  qt6-base-dev qt6-base-dev-tools libgl-dev xvfb xauth \
  zip unzip p7zip-full libarchive-tools python3 hyperfine bc \
  desktop-file-utils appstream man-db zsh fish >/dev/null
