#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Installs the build into an empty prefix and uses what was installed: the
# CLI makes a self-extractor with the stub it finds below the prefix (no stub
# beside the programs there), the self-extractor reproduces the files, and
# the installed program starts and renders its pages offscreen.
#   check_install.sh BUILD_DIR GUI(ON|OFF)
set -euo pipefail
build=$1 gui=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
prefix=$work/prefix

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

cmake --install "$build" --prefix "$prefix" >"$work/install.log" || {
  cat "$work/install.log"
  fail "cmake --install"
}

expected=(bin/tarvex-cli libexec/tarvex/ZazAVU32.bin share/icons/hicolor/scalable/apps/tarvex.svg
  share/doc/tarvex/copyright)
# What starts or describes the desktop program comes with it, and only with it.
with_app=(bin/tarvex share/doc/tarvex/tarvexHelp.htm share/man/man1/tarvex.1.gz
  share/applications/io.github.tarvex.Tarvex.desktop share/metainfo/io.github.tarvex.Tarvex.metainfo.xml)
if [[ $gui == ON ]]; then
  expected+=("${with_app[@]}")
else
  for f in "${with_app[@]}"; do
    [[ ! -e $prefix/$f ]] || fail "$f was installed without the desktop program"
  done
fi
for f in "${expected[@]}"; do
  [[ -f $prefix/$f ]] || fail "$f was not installed"
done
[[ -x $prefix/libexec/tarvex/ZazAVU32.bin ]] || fail "the stub is not executable"
[[ ! -e $prefix/bin/ZazAVU32.bin ]] || fail "the stub belongs below libexec, not in bin"
[[ ! -e $prefix/bin/tarvexHelp.htm ]] || fail "the help belongs with the documents, not in bin"

# A self-extractor made by the installed CLI, run from elsewhere.
mkdir -p "$work/src/docs" "$work/out"
printf 'hello from an installed tarvex\n' >"$work/src/readme.txt"
seq 1 20000 >"$work/src/docs/numbers.txt"
(cd "$work/src" && "$prefix/bin/tarvex-cli" sfx "$work/made.run" readme.txt docs >/dev/null) ||
  fail "the installed tarvex-cli could not make a self-extractor"
[[ -x $work/made.run ]] || fail "the self-extractor is not executable"
(cd "$work/out" && env -u DISPLAY -u WAYLAND_DISPLAY "$work/made.run" --auto </dev/null >/dev/null) ||
  fail "the self-extractor did not run"
diff -r "$work/src" "$work/out" || fail "the self-extractor did not reproduce the files"

if [[ $gui == ON ]]; then
  (cd "$work/src" && zip -qr "$work/sample.zip" .) 2>/dev/null ||
    cp "$work/made.run" "$work/sample.zip"
  XDG_CONFIG_HOME=$work/config QT_QPA_PLATFORM=offscreen timeout 60 \
    "$prefix/bin/tarvex" --screenshot "$work/screens" "$work/sample.zip" ||
    fail "the installed program did not start"
  for page in unzip zip; do
    [[ -s $work/screens/tarvex-$page.png ]] || fail "the installed program did not show its $page page"
  done
fi

if command -v appstreamcli >/dev/null; then
  appstreamcli validate-tree --no-net "$prefix" || fail "appstreamcli validate-tree"
fi
echo "installed into $prefix and made a working self-extractor"
