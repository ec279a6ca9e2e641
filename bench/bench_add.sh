#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Times archive creation from the benchmark corpus: `tarvex-cli add -r -l N`
# against Info-ZIP `zip -r -N` for N = 1, 6, 9, on the same corpus in the same
# run, and prints times, archive sizes and the ratios ours / zip (below 1.00
# is faster or smaller). Both store paths relative to the corpus folder.
# Usage: bench/bench_add.sh [BUILD_DIR]   (default: build)
source "$(dirname "$0")/common.sh"
echo "corpus: $(du -sb "$CORPUS/corpus" | cut -f1) bytes, $(find "$CORPUS/corpus" -type f | wc -l) files"

seconds() { local s e; s=$(date +%s.%N); "$@" >/dev/null 2>&1; e=$(date +%s.%N); echo "$e - $s" | bc; }
# Best of three; every run starts from a missing archive.
best() {
  local out=$1 b=999999 t
  shift
  for _ in 1 2 3; do
    rm -f "$out"
    t=$(cd "$CORPUS" && seconds "$@")
    b=$(echo "if ($t < $b) $t else $b" | bc)
  done
  echo "$b"
}

printf "%-6s %10s %10s %6s %12s %12s %6s\n" level tarvex zip ratio "tarvex B" "zip B" ratio
for n in 1 6 9; do
  ours=$(best "$WORK/ours.zip" "$CLI" add "$WORK/ours.zip" corpus -r -l "$n" --paths)
  theirs=$(best "$WORK/zip.zip" zip -qr "-$n" "$WORK/zip.zip" corpus)
  so=$(stat -c %s "$WORK/ours.zip")
  sz=$(stat -c %s "$WORK/zip.zip")
  printf "%-6s %9.2fs %9.2fs %6.2f %12d %12d %6.3f\n" "$n" "$ours" "$theirs" \
    "$(echo "$ours / $theirs" | bc -l)" "$so" "$sz" "$(echo "$so / $sz" | bc -l)"
done
