#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Times the rewrites next to Info-ZIP: `tarvex-cli repair` against
# `zip -F --out` and `tarvex-cli delete` (one entry) against `zip -d`, on an
# archive of 65,535 small entries and on one of about 1 GB (four stored
# 256 MiB files and a small one). Every run starts from a fresh copy, so
# the copying is not timed. Prints the best of $RUNS runs (default 3) and the
# ratio ours / zip (below 1.00 is faster).
# Usage: bench/bench_rewrite.sh [BUILD_DIR]   (default: build)
set -euo pipefail
cd "$(dirname "$0")/.."
CLI=$PWD/${1:-build}/bin/tarvex-cli
RUNS=${RUNS:-3}
[ -x "$CLI" ] || { echo "build first: scripts/build.sh" >&2; exit 1; }
WORK=$(mktemp -d "${TMPDIR:-/tmp}/tarvex-bench-rewrite-XXXXXX")
trap 'rm -rf "$WORK"' EXIT

python3 - "$WORK/many.zip" <<'PY'
import sys, zipfile
with zipfile.ZipFile(sys.argv[1], 'w') as z:
    for i in range(65535):
        z.writestr('d/f%05d.txt' % i, 'entry %d\n' % i)
PY
mkdir "$WORK/big"
for i in 1 2 3 4; do head -c 268435456 /dev/urandom >"$WORK/big/part$i.bin"; done
echo small >"$WORK/big/small.txt"
(cd "$WORK/big" && zip -q0 "$WORK/big.zip" part1.bin part2.bin part3.bin part4.bin small.txt)
rm -rf "$WORK/big"

seconds() { local s e; s=$(date +%s.%N); "$@" >/dev/null 2>&1 || true; e=$(date +%s.%N); echo "$e - $s" | bc; }
# best SOURCE COMMAND...: the command runs on $WORK/in.zip, a fresh copy.
best() {
  local source=$1 b=999999 t
  shift
  for _ in $(seq "$RUNS"); do
    cp "$source" "$WORK/in.zip"
    rm -f "$WORK/out.zip"
    sync
    t=$(seconds "$@")
    b=$(echo "if ($t < $b) $t else $b" | bc)
  done
  echo "$b"
}
row() {
  printf "%-22s %9.2fs %9.2fs %6.2f\n" "$1" "$2" "$3" "$(echo "$2 / $3" | bc -l)"
}

printf "%-22s %10s %10s %6s\n" case tarvex zip ratio
for name in ${CASES:-many big}; do
  src=$WORK/$name.zip
  entry=$([ $name = many ] && echo d/f30000.txt || echo small.txt)
  row "repair $name" "$(best "$src" "$CLI" repair "$WORK/in.zip" "$WORK/out.zip")" \
    "$(best "$src" zip -F "$WORK/in.zip" --out "$WORK/out.zip")"
  row "delete $name" "$(best "$src" "$CLI" delete "$WORK/in.zip" "$entry")" \
    "$(best "$src" zip -qd "$WORK/in.zip" "$entry")"
done
