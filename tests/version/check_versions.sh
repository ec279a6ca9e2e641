#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Every place that names the release says the project's version: tarvex-cli
# --version, tarvex --version (when the desktop program is built), the
# self-extractor stub's --version and the metainfo's release.
#   check_versions.sh BUILD_DIR VERSION
set -euo pipefail
build=$1 version=$2
bin=$build/bin
status=0

# The last word of the first line a program prints for --version.
version_of() {
  "$@" --version </dev/null 2>&1 | head -n 1 | awk '{print $NF}'
}
expect() {
  local what=$1 got=$2
  if [[ $got == "$version" ]]; then
    echo "ok: $what says $got"
  else
    echo "FAIL: $what says '$got', the project is $version" >&2
    status=1
  fi
}

expect "tarvex-cli --version" "$(version_of "$bin/tarvex-cli")"
expect "the self-extractor stub's --version" "$(version_of "$bin/ZazAVU32.bin")"
if [[ -x $bin/tarvex ]]; then
  # Answered before any window: no display is needed.
  expect "tarvex --version" "$(env -u DISPLAY -u WAYLAND_DISPLAY "$bin/tarvex" --version </dev/null 2>&1 | head -n 1 | awk '{print $NF}')"
fi
metainfo=$build/desktop/io.github.tarvex.Tarvex.metainfo.xml
release=$(sed -n 's/.*<release version="\([^"]*\)" date="\([0-9-]*\)".*/\1 \2/p' "$metainfo")
expect "the metainfo's release" "${release%% *}"
date=${release#* }
[[ $date =~ ^[0-9]{4}-[0-9]{2}-[0-9]{2}$ ]] || {
  echo "FAIL: the metainfo's release date '$date' is not YYYY-MM-DD" >&2
  status=1
}
exit $status
