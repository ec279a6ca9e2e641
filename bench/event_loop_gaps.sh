#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The longest time the window's event loop stands still while a 1 GB
# archive is opened, extracted and while 1 GB is zipped, and while an
# archive of 65,535 entries is opened (goal: under 50 ms).
# Measured, never asserted.
#
#   bench/event_loop_gaps.sh [BUILD_DIR]     (SIZE_MB, default 1024)
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD=${1:-build}
PROG=$PWD/$BUILD/bin/event_loop_gaps
SIZE_MB=${SIZE_MB:-1024}
[ -x "$PROG" ] || { echo "build the Qt program first: scripts/build.sh" >&2; exit 1; }
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
mkdir -p "$WORK/src" "$WORK/dest"

# Text-like data (base64 of random bytes): deflate works on it, so both runs
# spend their time in the codec rather than in plain copying.
head -c $((SIZE_MB * 1024 * 1024 * 3 / 4)) /dev/urandom | base64 -w 76 >"$WORK/src/big.txt"
cp "$WORK/src/big.txt" "$WORK/src/more.txt"
(cd "$WORK/src" && zip -q -1 "$WORK/big.zip" big.txt)
echo "archive: $(stat -c %s "$WORK/big.zip") bytes holding $(stat -c %s "$WORK/src/big.txt") bytes"
# 65,535 small entries: opening fills the list from a large snapshot.
python3 - "$WORK/many.zip" <<'PY'
import sys, zipfile
with zipfile.ZipFile(sys.argv[1], "w") as z:
    for i in range(65535):
        z.writestr(f"d{i // 1000:02d}/f{i:05d}.txt", f"{i}\n")
PY
"$PROG" "$WORK/big.zip" "$WORK/dest" "$WORK/src/more.txt" "$WORK/many.zip"
