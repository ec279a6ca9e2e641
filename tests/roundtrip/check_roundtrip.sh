#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The round trip a Linux user trusts: a project folder zipped and unzipped
# again comes back the same, whichever tool is at either end. The tree holds
# what went missing or changed before: hidden folders, empty folders, folder
# modes and times, names with \ < > | [ ] * ? : in them, NFD and emoji names,
# empty files, symbolic links, and dates at both ends of the MS-DOS range.
# Directions: ours -> ours, ours -> unzip / 7z / bsdtar, zip -> ours. Each
# extracted tree is compared with the original by find and stat: names,
# types, bytes, modes, link targets and modification times (within 2 s, the
# MS-DOS resolution).
#
# Usage: check_roundtrip.sh BIN_DIR   (BIN_DIR holds tarvex-cli)
# Exit 77 (skipped) when a peer is missing.
set -euo pipefail
bin=$1
cli=$bin/tarvex-cli
for peer in zip unzip 7z bsdtar; do
  command -v "$peer" >/dev/null || { echo "skipped: $peer is not installed"; exit 77; }
done
export TZ=UTC LC_ALL=C.UTF-8
umask 022
work=$(mktemp -d)
trap 'chmod -R u+rwx "$work"; rm -rf "$work"' EXIT
src=$work/src
mkdir -p "$src/proj"
cd "$src/proj"

# Hidden and empty folders, folders with modes of their own.
mkdir -p .git/objects .config build private shared/deep
echo '[core]' >.git/config
echo 'secret' >private/key.txt
chmod 600 private/key.txt
echo 'deep' >shared/deep/file.txt
# Names that are characters on Linux, not separators or patterns.
echo 'backslash' >'back\slash.txt'
echo 'angles' >'a<b>|c.txt'
echo 'brackets' >'[x].txt'
echo 'star' >'star*q?.txt'
echo 'colon' >'a:b.txt'
echo 'nfd' >"cafe$(printf '\xcc\x81').txt"
echo 'emoji' >"$(printf '\xf0\x9f\x98\x80').txt"
: >empty.txt
printf '#!/bin/sh\necho hi\n' >run.sh
chmod 755 run.sh
ln -s 'a<b>|c.txt' link.txt
ln -s shared/deep linkdir
# Both ends of the MS-DOS date range.
echo 'old' >old.txt
touch -d '1980-01-01 00:00:00' old.txt
echo 'far' >far.txt
touch -d '2107-12-31 23:59:58' far.txt
# Folder times last, after their contents were written.
touch -d '2001-02-03 04:05:06' build .config shared/deep
touch -d '2002-03-04 05:06:08' private shared .git/objects .git
chmod 700 private
chmod 750 shared
cd "$src"
touch -d '2003-04-05 06:07:08' proj

# One line per item: path, type, mode, size or link target, content hash,
# modification time. Links carry no mode or time of their own on Linux.
snapshot() {
  (cd "$1" && find . -mindepth 1 -printf '%P\t%y\t%m\t%s\t%l\t%T@\n' | sort) |
    while IFS=$'\t' read -r path type mode size target mtime; do
      hash=-
      case $type in
        f) hash=$(sha256sum <"$1/$path" | cut -c1-16) ;;
        l) mode=- size=$target mtime=0 ;;
        d) size=- ;;
      esac
      printf '%s\t%s\t%s\t%s\t%s\t%s\n' "$path" "$type" "$mode" "$size" "$hash" "${mtime%.*}"
    done
}

failures=0 passes=0
# compare NAME ORIGINAL EXTRACTED [IGNORED_PATH_REGEX]: the trees must match.
compare() {
  local name=$1 want=$2 got=$3 ignore=${4:-'^$'}
  if ! awk -F'\t' -v ignore="$ignore" '
      NR == FNR { if ($1 !~ ignore) want[$1] = $0; next }
      $1 ~ ignore { next }
      !($1 in want) { print "  extra: " $1; bad = 1; next }
      {
        split(want[$1], w, "\t")
        for (i = 2; i <= 5; i++)
          if (w[i] != $i) { print "  differs: " $1 " (" w[i] " -> " $i ")"; bad = 1 }
        d = w[6] - $6
        if (d > 2 || d < -2) { print "  time differs: " $1 " (" w[6] " -> " $6 ")"; bad = 1 }
        delete want[$1]
      }
      END {
        for (p in want) { print "  missing: " p; bad = 1 }
        exit bad
      }' <(snapshot "$want") <(snapshot "$got"); then
    echo "FAIL $name"
    failures=$((failures + 1))
  else
    echo "ok   $name"
    passes=$((passes + 1))
  fi
}

"$cli" add "$work/ours.zip" proj -r --symlinks >/dev/null
(cd "$src" && zip -q -r -y "$work/zip.zip" proj)

mkdir "$work/out-ours" "$work/out-unzip" "$work/out-7z" "$work/out-bsdtar" "$work/out-zip"
"$cli" extract "$work/ours.zip" -d "$work/out-ours" >/dev/null
unzip -q "$work/ours.zip" -d "$work/out-unzip"
7z x -bd -y "$work/ours.zip" -o"$work/out-7z" >/dev/null
bsdtar -xf "$work/ours.zip" -C "$work/out-bsdtar"
"$cli" extract "$work/zip.zip" -d "$work/out-zip" >/dev/null

compare "ours -> ours" "$src" "$work/out-ours"
compare "ours -> unzip" "$src" "$work/out-unzip"
compare "ours -> 7z" "$src" "$work/out-7z"
# bsdtar turns names flagged as UTF-8 into NFC (libarchive normalises every
# UTF-8 name it converts); the NFD name comes back composed, its bytes intact.
compare "ours -> bsdtar" "$src" "$work/out-bsdtar" '^proj/caf'
bsdtar_nfc=$(printf 'proj/caf\xc3\xa9.txt')
if [ "$(cat "$work/out-bsdtar/$bsdtar_nfc" 2>/dev/null)" = nfd ]; then
  passes=$((passes + 1))
else
  echo "FAIL ours -> bsdtar: the NFD name"
  failures=$((failures + 1))
fi
compare "zip -> ours" "$src" "$work/out-zip"
echo "$passes passed, $failures failed"
[ "$failures" = 0 ]
