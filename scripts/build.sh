#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Configures and builds into build/ (or the folder given as $BUILD_DIR).
# Extra arguments go to cmake's configure step. BUILD_TYPE names the build
# type; without it a new build folder gets RelWithDebInfo and an existing one
# keeps its own (so that running this again never rebuilds everything).
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${BUILD_DIR:-build}
type=()
if [ -n "${BUILD_TYPE:-}" ]; then
  type=(-DCMAKE_BUILD_TYPE="$BUILD_TYPE")
elif [ ! -f "$BUILD_DIR/CMakeCache.txt" ]; then
  type=(-DCMAKE_BUILD_TYPE=RelWithDebInfo)
fi
cmake -S . -B "$BUILD_DIR" "${type[@]}" "$@" >/dev/null
cmake --build "$BUILD_DIR" -j"$(nproc)"
