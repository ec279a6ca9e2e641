#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# PPMd rows of the method table: `tarvex-cli add -r --method ppmd -l N`
# against `7z a -tzip -mm=PPMd -mx=N` (the level takes the same model order
# and memory in both), then extraction of each archive by tarvex-cli and by
# 7z. Prints the compression speed in MB/s of input, the archive size as a
# ratio of the corpus size, and the extraction speed in MB/s of output.
# Usage: bench/bench_ppmd.sh [BUILD_DIR]   (default: build)
#   LEVELS="1 5 9"   the levels compared
source "$(dirname "$0")/common.sh"
total=$(du -sb "$CORPUS/corpus" | cut -f1)
echo "corpus: $total bytes, $(find "$CORPUS/corpus" -type f | wc -l) files"

seconds() { local s e; s=$(date +%s.%N); "$@" >/dev/null 2>&1; e=$(date +%s.%N); echo "$e - $s" | bc; }
mbs() { echo "$total / $1 / 1000000" | bc -l; }
ratio() { printf "%.3f" "$(echo "$(stat -c %s "$1") / $total" | bc -l)"; }

printf "%-8s %12s %12s %8s %8s %12s %12s\n" method "tarvex MB/s" "7z MB/s" "tarvex" "7z" \
  "tv x MB/s" "7z x MB/s"
printf "%-8s %12s %12s %8s %8s %12s %12s\n" "" "(add)" "(add)" "ratio" "ratio" "(extract)" "(extract)"
for level in ${LEVELS:-1 5 9}; do
  rm -f "$WORK/ours.zip" "$WORK/7z.zip"
  ours=$(cd "$CORPUS" && seconds "$CLI" add "$WORK/ours.zip" corpus -r -l "$level" --method ppmd)
  theirs=$(cd "$CORPUS" && seconds 7z a -tzip -mm=PPMd "-mx=$level" "$WORK/7z.zip" corpus)
  rm -rf "$WORK/xo" && xo=$(seconds "$CLI" extract "$WORK/ours.zip" -d "$WORK/xo" --overwrite always)
  rm -rf "$WORK/x7" && x7=$(seconds 7z x -o"$WORK/x7" "$WORK/7z.zip")
  printf "%-8s %12.1f %12.1f %8s %8s %12.1f %12.1f\n" "ppmd-$level" "$(mbs "$ours")" \
    "$(mbs "$theirs")" "$(ratio "$WORK/ours.zip")" "$(ratio "$WORK/7z.zip")" "$(mbs "$xo")" \
    "$(mbs "$x7")"
  rm -rf "$WORK/xo" "$WORK/x7"
done
