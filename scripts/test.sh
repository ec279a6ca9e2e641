#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds and runs every test suite. Extra arguments go to cmake's configure
# step; CTEST_ARGS (for example "-LE large") goes to ctest.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${BUILD_DIR:-build} scripts/build.sh "$@"
# shellcheck disable=SC2086
ctest --test-dir "${BUILD_DIR:-build}" --output-on-failure -j"$(nproc)" ${CTEST_ARGS:-}
