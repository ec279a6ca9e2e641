#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Installs the build into an empty prefix and runs the installed file-manager
# actions as Dolphin would, with zenity and notify-send replaced by scripts
# that answer as each case needs and write down how they were called.
#   check_actions.sh BUILD_DIR
set -euo pipefail
build=$1
command -v unzip >/dev/null || { echo "skipped: Info-ZIP unzip is needed"; exit 77; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
prefix=$work/prefix
cmake --install "$build" --prefix "$prefix" >/dev/null
action=$prefix/libexec/tarvex/tarvex-file-action

fail() {
  echo "FAIL: $*" >&2
  [[ -f $work/log ]] && sed 's/^/  log: /' "$work/log" >&2
  exit 1
}

grep -qF "Exec=\"$action\" compress %F" "$prefix/share/kio/servicemenus/tarvex-compress.desktop" ||
  fail "the Dolphin menu does not run the installed helper"
[[ -x $prefix/share/tarvex/nautilus-scripts/nautilus-extract-here ]] ||
  fail "the Nautilus script was not installed"

mkdir -p "$work/fake"
cat >"$work/fake/zenity" <<'TOOL'
#!/bin/sh
{ printf 'zenity'; for a in "$@"; do printf ' [%s]' "$a"; done; echo; } >>"$FAKE_LOG"
case "$*" in
  *--file-selection*) [ -n "${FAKE_SAVE:-}" ] || exit 1; printf '%s\n' "$FAKE_SAVE" ;;
  *--question*) exit "${FAKE_QUESTION:-1}" ;;
esac
exit 0
TOOL
sed 's/zenity/notify-send/' "$work/fake/zenity" >"$work/fake/notify-send"
chmod +x "$work/fake/zenity" "$work/fake/notify-send"

run() { # ENV... -- ARGS...
  local env=()
  while [[ $1 != -- ]]; do env+=("$1"); shift; done
  shift
  env DISPLAY=:77 PATH="$work/fake:$PATH" FAKE_LOG="$work/log" "${env[@]}" "$action" "$@"
}

# A folder and a file, compressed into a name typed without extension. The
# folder goes whole: its hidden folder, its empty folder, its own entry.
mkdir -p "$work/home/proj/src" "$work/home/proj/.git" "$work/home/proj/empty" "$work/home/other"
printf 'main\n' >"$work/home/proj/src/main.c"
printf 'ref\n' >"$work/home/proj/.git/HEAD"
printf 'notes\n' >"$work/home/notes.txt"
(cd "$work/home/other" && run FAKE_SAVE="$work/home/bundle" -- compress ../proj ../notes.txt) ||
  fail "compress"
names=$(unzip -Z1 "$work/home/bundle.zip" | sort | tr '\n' ' ')
[[ $names == "notes.txt proj/ proj/.git/ proj/.git/HEAD proj/empty/ proj/src/ proj/src/main.c " ]] ||
  fail "names stored: $names"

# A pipe in a folder cannot be read: the rest is compressed and the user is
# told what was left out.
mkdir -p "$work/home/piped"
printf 'kept\n' >"$work/home/piped/kept.txt"
mkfifo "$work/home/piped/pipe"
run FAKE_SAVE="$work/home/piped.zip" -- compress "$work/home/piped" &&
  fail "a pipe left out reported plain success"
[[ $(unzip -Z1 "$work/home/piped.zip" | sort | tr '\n' ' ') == "piped/ piped/kept.txt " ]] ||
  fail "the readable files were not compressed"
grep -q "notify-send \[--icon=tarvex\] \[--urgency=critical\] \[Compressed with problems\] \[$work/home/piped.zip: .*pipe" "$work/log" ||
  fail "the file left out was not told"
grep -q "notify-send \[--icon=tarvex\] \[Compressed\] \[$work/home/bundle.zip\]" "$work/log" ||
  fail "compressing was not told"
grep -q "zenity \[--file-selection\] \[--save\] .*\[--filename=$work/home/home.zip\]" "$work/log" ||
  fail "the suggested name is not the folder's"

# Cancelled in the save dialog: nothing written.
run FAKE_SAVE= -- compress "$work/home/notes.txt" || fail "a cancel is not a failure"
[[ ! -e $work/home/notes.zip ]] || fail "written although cancelled"

# An existing archive is replaced only when the user says so.
printf 'keep me' >"$work/home/old.zip"
run FAKE_SAVE="$work/home/old.zip" FAKE_QUESTION=1 -- compress "$work/home/notes.txt" &&
  fail "declined replacement reported success"
[[ $(cat "$work/home/old.zip") == "keep me" ]] || fail "the existing file was replaced"

# Extract Here: one top-level folder comes out as it is, several items go
# into a folder named after the archive, a second run does not mix in.
mkdir -p "$work/x1" "$work/x2"
(cd "$work/home" && zip -qr "$work/x1/single.zip" proj)
(cd "$work/home" && zip -qr "$work/x2/several.zip" proj notes.txt)
run -- extract-here "$work/x1/single.zip" "$work/x2/several.zip" || fail "extract-here"
[[ $(cat "$work/x1/proj/src/main.c") == main ]] || fail "single folder not extracted beside the archive"
[[ $(cat "$work/x2/several/notes.txt") == notes ]] || fail "several items not in a folder of the archive's name"
run -- extract-here "$work/x1/single.zip" || fail "second extract-here"
[[ -f "$work/x1/single/proj/src/main.c" ]] || fail "second run mixed into the first's folder"
[[ -z $(find "$work/x1" "$work/x2" -name '.tarvex-*') ]] || fail "temporary folders left behind"
grep -q "notify-send \[--icon=tarvex\] \[Extracted\] \[several.zip into $work/x2/several\]" "$work/log" ||
  fail "extracting was not told"

# A damaged archive is reported as a failure.
printf 'not a zip' >"$work/x1/bad.zip"
run -- extract-here "$work/x1/bad.zip" && fail "a damaged archive reported success"
grep -q "notify-send \[--icon=tarvex\] \[--urgency=critical\] \[Not extracted\]" "$work/log" ||
  fail "the failure was not told"
echo "file-manager actions compress and extract as expected"
