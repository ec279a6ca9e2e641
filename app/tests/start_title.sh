#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The archive named at start wins over the last one, however slow that one
# is to read: under Xvfb, tarvex is started on an archive of 65,535 entries
# and closed, then started on a small one; the window's title must name the
# small one, also once the last archive would have been read.
#   start_title.sh TARVEX
# Exits 77 (skipped) without Xvfb, xdotool or Info-ZIP zip.
set -u
tarvex=$1
for tool in xvfb-run xdotool zip python3; do
  command -v "$tool" >/dev/null || {
    echo "no $tool: skipped"
    exit 77
  }
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export HOME=$work/home XDG_CONFIG_HOME=$work/config XDG_RUNTIME_DIR=$work/run TMPDIR=$work
mkdir -p "$HOME" "$XDG_CONFIG_HOME" "$XDG_RUNTIME_DIR" "$work/many"
chmod 700 "$XDG_RUNTIME_DIR"

# 65,535 empty files, zipped by Info-ZIP; and a small archive.
python3 - "$work/many" <<'PY'
import os, sys
for i in range(65535):
    open(os.path.join(sys.argv[1], "f%05d" % i), "w").close()
PY
(cd "$work/many" && zip -q -r "$work/big.zip" .) || exit 1
printf 'small\n' >"$work/small.txt"
(cd "$work" && zip -q small.zip small.txt) || exit 1

cat >"$work/session.sh" <<'SESSION'
set -u
tarvex=$1 work=$2
# The id of a window whose title contains TEXT, waiting up to 120 s.
window_named() {
  for _ in $(seq 1200); do
    id=$(xdotool search --name "$1" 2>/dev/null | head -1)
    [ -n "$id" ] && { echo "$id"; return 0; }
    sleep 0.1
  done
  return 1
}
start=$(date +%s)
"$tarvex" "$work/big.zip" &
big=$!
window_named "big.zip — Tarvex" >/dev/null || { echo "the large archive never showed"; exit 1; }
took=$(($(date +%s) - start))
kill "$big"
wait "$big" 2>/dev/null
"$tarvex" "$work/small.zip" &
small=$!
id=$(window_named "small.zip — Tarvex") || { echo "the small archive never showed"; exit 1; }
# Long enough for the last archive to have been read, had it been read.
sleep $((took * 2 + 2))
title=$(xdotool getwindowname "$id")
kill "$small"
wait "$small" 2>/dev/null
echo "title: $title"
[ "$title" = "small.zip — Tarvex" ]
SESSION
xvfb-run -a -s "-screen 0 1280x800x24 -noreset" bash "$work/session.sh" "$tarvex" "$work"
