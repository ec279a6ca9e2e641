#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Makes the Debian package in a build folder and checks it as a packager
# would: the files it holds, its Depends, the installed tarvex-cli --version,
# stripped programs, and lintian's errors (when lintian is installed).
# With --install (as root, on a machine of its own such as CI's) the package
# is also installed with apt-get, which brings in what it Depends on, the
# installed tarvex-cli from PATH must say the version, and the package is
# purged again.
#   packaging/check_deb.sh BUILD_DIR [--install]
set -euo pipefail
build=$(cd "$1" && pwd)
install=${2:-}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() {
  echo "FAIL: $*" >&2
  exit 1
}

version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
(cd "$build" && cpack -G DEB -B "$work/out" >"$work/cpack.log") || {
  cat "$work/cpack.log"
  fail "cpack -G DEB"
}
deb=$(ls "$work"/out/tarvex_*.deb)
echo "made $(cd "$work/out" && echo *.deb)"
# The library and its development files come as packages of their own.
lib=$(ls "$work"/out/libtarvex1_*.deb)
dev=$(ls "$work"/out/libtarvex-dev_*.deb)
dpkg-deb -c "$lib" >"$work/lib-contents"
dpkg-deb -c "$dev" >"$work/dev-contents"
grep -q '/libtarvex\.so\.1 -> ' "$work/lib-contents" || fail "libtarvex1 lacks libtarvex.so.1"
for f in /usr/include/tarvex/tarvex.h /tarvex.pc /TarvexConfig.cmake '/libtarvex\.so -> '; do
  grep -q "$f" "$work/dev-contents" || fail "libtarvex-dev lacks $f"
done

dpkg-deb -c "$deb" >"$work/contents"
expected=(./usr/bin/tarvex-cli ./usr/libexec/tarvex/ZazAVU32.bin ./usr/share/doc/tarvex/copyright
  ./usr/share/man/man1/tarvex-cli.1.gz ./usr/share/icons/hicolor/scalable/apps/tarvex.svg)
# The launcher, the metainfo and the program's page come with the program.
if grep -q " ./usr/bin/tarvex\$" "$work/contents"; then
  expected+=(./usr/share/applications/io.github.tarvex.Tarvex.desktop
    ./usr/share/metainfo/io.github.tarvex.Tarvex.metainfo.xml ./usr/share/man/man1/tarvex.1.gz)
fi
for f in "${expected[@]}"; do
  grep -q " $f\$" "$work/contents" || fail "the package lacks $f"
done
if grep -qE ' ./usr/share/man/.*\.[0-9]$' "$work/contents"; then fail "a manual page is not compressed"; fi
if grep -q 'libtarvex' "$work/contents"; then fail "the programs' package holds the library"; fi
depends=$(dpkg-deb -f "$deb" Depends)
echo "Depends: $depends"
[[ $depends == *libssl3* ]] || fail "Depends does not name libssl3 (libcrypto is opened with dlopen)"
[[ $depends == *libzstd1* && $depends == *libbz2* && $depends == *liblzma5* ]] ||
  fail "Depends lacks a library dpkg-shlibdeps should have found"

# Unpacked as dpkg would install it, into a folder of its own.
dpkg-deb -x "$deb" "$work/root"
got=$("$work/root/usr/bin/tarvex-cli" --version | head -n 1 | awk '{print $NF}')
[[ $got == "$version" ]] || fail "the installed tarvex-cli --version says '$got', not $version"
echo "installed tarvex-cli --version: $got"
for program in "$work"/root/usr/bin/* "$work"/root/usr/libexec/tarvex/*; do
  if file "$program" | grep -q "not stripped"; then fail "$(basename "$program") is not stripped"; fi
done

if command -v lintian >/dev/null; then
  lintian --tag-display-limit 0 "$deb" "$lib" "$dev" | tee "$work/lintian" || true
  if grep -q '^E:' "$work/lintian"; then fail "lintian reports errors"; fi
else
  echo "lintian is not installed: not run"
fi

if [[ $install == --install ]]; then
  # apt-get wants a path, not a bare name, to take a file for a package.
  cp "$deb" "$work/"
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "$work/$(basename "$deb")" >"$work/apt.log" 2>&1 || {
    cat "$work/apt.log"
    fail "apt-get could not install the package"
  }
  got=$(PATH=/usr/bin:/bin tarvex-cli --version | head -n 1 | awk '{print $NF}')
  echo "installed with apt-get; tarvex-cli --version: $got"
  DEBIAN_FRONTEND=noninteractive apt-get purge -y -qq tarvex >/dev/null 2>&1
  [[ $got == "$version" ]] || fail "the tarvex-cli apt-get installed says '$got', not $version"
fi
echo "the package installs and its tarvex-cli says $version"
