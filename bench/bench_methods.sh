#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Times each compression method on the benchmark corpus: `tarvex-cli add -r
# --method M -l 6` against `7z a -tzip -mm=M -mx=5` (7-Zip's normal level),
# then extraction of each archive by tarvex-cli and by 7z. Prints the
# compression speed in MB/s of input, the archive size as a ratio of the
# corpus size, and the extraction speed in MB/s of output, for both tools.
# Usage: bench/bench_methods.sh [BUILD_DIR]   (default: build)
source "$(dirname "$0")/common.sh"
total=$(du -sb "$CORPUS/corpus" | cut -f1)
echo "corpus: $total bytes, $(find "$CORPUS/corpus" -type f | wc -l) files"

seconds() { local s e; s=$(date +%s.%N); "$@" >/dev/null 2>&1; e=$(date +%s.%N); echo "$e - $s" | bc; }
mbs() { echo "$total / $1 / 1000000" | bc -l; }

# 7-Zip's names of the same methods.
declare -A SEVEN=([store]=Copy [deflate]=Deflate [bzip2]=BZip2 [lzma]=LZMA [xz]=xz [zstd]=zstd)

printf "%-8s %12s %12s %8s %8s %12s %12s\n" method "tarvex MB/s" "7z MB/s" "tarvex" "7z" \
  "tv x MB/s" "7z x MB/s"
printf "%-8s %12s %12s %8s %8s %12s %12s\n" "" "(add)" "(add)" "ratio" "ratio" "(extract)" "(extract)"
for m in store deflate bzip2 lzma xz zstd; do
  rm -f "$WORK/ours.zip" "$WORK/7z.zip"
  ours=$(cd "$CORPUS" && seconds "$CLI" add "$WORK/ours.zip" corpus -r -l 6 --paths --method "$m")
  theirs=$(cd "$CORPUS" && seconds 7z a -tzip "-mm=${SEVEN[$m]}" -mx=5 "$WORK/7z.zip" corpus)
  so=$(stat -c %s "$WORK/ours.zip")
  if [ -f "$WORK/7z.zip" ] && 7z t "$WORK/7z.zip" >/dev/null 2>&1; then
    s7=$(stat -c %s "$WORK/7z.zip")
    r7=$(printf "%.3f" "$(echo "$s7 / $total" | bc -l)")
    a7=$(printf "%.1f" "$(mbs "$theirs")")
    rm -rf "$WORK/x7" && x7=$(seconds 7z x -o"$WORK/x7" "$WORK/7z.zip")
    x7=$(printf "%.1f" "$(mbs "$x7")")
  else
    r7="-" a7="-" x7="-"  # this 7-Zip cannot write the method into a zip
  fi
  rm -rf "$WORK/xo" && xo=$(seconds "$CLI" extract "$WORK/ours.zip" -d "$WORK/xo" --overwrite always)
  printf "%-8s %12.1f %12s %8.3f %8s %12.1f %12s\n" "$m" "$(mbs "$ours")" "$a7" \
    "$(echo "$so / $total" | bc -l)" "$r7" "$(mbs "$xo")" "$x7"
  rm -rf "$WORK/xo" "$WORK/x7"
done
