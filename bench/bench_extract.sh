#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Times extraction and testing of the benchmark corpus: tarvex-cli against
# Info-ZIP unzip, on the same archive in the same run, and prints the ratios
# (ours / unzip; below 1.00 is faster).
# Usage: bench/bench_extract.sh [BUILD_DIR]   (default: build)
source "$(dirname "$0")/common.sh"
(cd "$CORPUS" && zip -qr -6 "$WORK/corpus.zip" corpus)
echo "archive: $(stat -c %s "$WORK/corpus.zip") bytes, $(unzip -Z1 "$WORK/corpus.zip" | wc -l) entries"

seconds() { local s e; s=$(date +%s.%N); "$@" >/dev/null 2>&1; e=$(date +%s.%N); echo "$e - $s" | bc; }
best() { local b=999999 t; for _ in 1 2 3; do t=$(seconds "$@"); b=$(echo "if ($t < $b) $t else $b" | bc); rm -rf "$WORK/out"; done; echo "$b"; }

ours_x=$(best "$CLI" extract "$WORK/corpus.zip" -d "$WORK/out" --overwrite always)
theirs_x=$(best unzip -qo "$WORK/corpus.zip" -d "$WORK/out")
ours_t=$(best "$CLI" test "$WORK/corpus.zip")
theirs_t=$(best unzip -tq "$WORK/corpus.zip")
printf "%-8s %10s %10s %7s\n" "" "tarvex" "unzip" "ratio"
printf "%-8s %9.2fs %9.2fs %7.2f\n" extract "$ours_x" "$theirs_x" "$(echo "$ours_x / $theirs_x" | bc -l)"
printf "%-8s %9.2fs %9.2fs %7.2f\n" test "$ours_t" "$theirs_t" "$(echo "$ours_t / $theirs_t" | bc -l)"
