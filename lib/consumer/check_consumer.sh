#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Installs the library into an empty prefix, builds a C program against it
# twice, as other projects would (pkg-config and cc; CMake's find_package),
# and has each write an archive, list it and read its entries back. Info-ZIP
# unzip checks the archive they wrote.
#   check_consumer.sh BUILD_DIR CONSUMER_SOURCE_DIR
set -euo pipefail
build=$1 src=$2
for tool in cc pkg-config cmake unzip; do
  command -v "$tool" >/dev/null || { echo "skipped: $tool is needed"; exit 77; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
prefix=$work/prefix
fail() {
  echo "FAIL: $*" >&2
  exit 1
}

for component in library development; do
  cmake --install "$build" --prefix "$prefix" --component "$component" >/dev/null ||
    fail "cmake --install --component $component"
done
pc=$(find "$prefix" -name tarvex.pc)
[[ -n $pc ]] || fail "no tarvex.pc was installed"
export PKG_CONFIG_PATH=${pc%/tarvex.pc}
libdir=$(pkg-config --variable=libdir tarvex)
[[ -e $libdir/libtarvex.so ]] || fail "no libtarvex.so in $libdir"
soname=$(objdump -p "$libdir/libtarvex.so" | awk '/SONAME/ {print $2}')
[[ $soname == libtarvex.so.1 ]] || fail "the library's SONAME is '$soname'"
exported=$(nm -D --defined-only "$libdir/libtarvex.so" | awk '{print $3}' | grep -v '^tarvex_' || true)
[[ -z $exported ]] || fail "the library exports more than its interface: $(echo "$exported" | head -n 3)"

# shellcheck disable=SC2046
cc -std=c99 -Wall -Wextra -Werror -o "$work/by-pkg-config" "$src/consumer.c" \
  $(pkg-config --cflags --libs tarvex) || fail "cc with pkg-config"
cmake -S "$src" -B "$work/cmake-build" -DCMAKE_PREFIX_PATH="$prefix" >"$work/cmake.log" 2>&1 ||
  { cat "$work/cmake.log"; fail "find_package(Tarvex)"; }
cmake --build "$work/cmake-build" >"$work/cmake.log" 2>&1 || { cat "$work/cmake.log"; fail "the CMake build"; }

head -c 100000 /dev/urandom >"$work/source.bin"
for consumer in "$work/by-pkg-config" "$work/cmake-build/consumer"; do
  run() { LD_LIBRARY_PATH=$libdir "$consumer" "$@"; }
  archive=$work/$(basename "$consumer").zip
  run write "$archive" "$work/source.bin" || fail "$consumer could not write an archive"
  unzip -tq "$archive" >/dev/null || fail "unzip -t rejects what $consumer wrote"
  [[ $(unzip -p "$archive" hello.txt) == "hello from a buffer" ]] || fail "hello.txt as unzip reads it"
  listed=$(run list "$archive") || fail "$consumer could not list"
  expected=$'20 hello.txt\n'"$(printf '%s' '名前も中身も UTF-8' | wc -c | awk '{print $1 + 1}') docs/ノート.txt"$'\n100000 copied/file.bin'
  [[ $listed == "$expected" ]] || fail "$consumer listed: $listed"
  run read "$archive" copied/file.bin >"$work/read.bin" || fail "$consumer could not read"
  cmp -s "$work/read.bin" "$work/source.bin" || fail "$consumer read other bytes than were added"
  [[ $(run read "$archive" "docs/ノート.txt") == "名前も中身も UTF-8" ]] || fail "$consumer read docs/ノート.txt wrong"
done
echo "built against the installed library with pkg-config and with find_package; both write, list and read"
