#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds every libFuzzer target with clang in build-fuzz/ and runs each one
# over a scratch copy of its seed corpus (fuzz/corpus/<name>/, where <name> is
# the target without its "fuzz_" prefix), so runs add nothing to the tree.
# Archives from other projects' test suites are seeds too, but they are never
# copied into the repository: when ../shared/testdata (or $TARVEX_TESTDATA)
# is there, they are copied into the scratch corpora at run time.
# Usage: fuzz/run.sh [TOTAL_SECONDS [TARGET...]]
#   (default 60 seconds shared by every target; each gets at least 10)
# Fails on the first crash, leak, sanitizer report or timeout; the input that
# caused it is kept in build-fuzz/artifacts/.
set -euo pipefail
cd "$(dirname "$0")/.."
total=${1:-60}
build=${FUZZ_BUILD_DIR:-build-fuzz}

cmake -S . -B "$build" -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DTARVEX_FUZZ=ON -DTARVEX_TESTS=OFF -DTARVEX_APP=OFF >/dev/null
cmake --build "$build" --target fuzz_all -j"$(nproc)"

testdata=${TARVEX_TESTDATA:-../shared/testdata}
targets=("${@:2}")
if (( ${#targets[@]} == 0 )); then
  for src in fuzz/fuzz_*.cpp; do targets+=("$(basename "$src" .cpp)"); done
fi
per=$(( total / ${#targets[@]} ))
(( per < 10 )) && per=10

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
mkdir -p "$build/artifacts"

# Seeds of the archive targets from the shared test data: Go's reader fuzz
# corpus (a zip of raw seed files) and its crash reproducers, every peer
# archive, and the legacy-method samples.
shared_seeds() {
  local dest=$1
  [[ -d "$testdata" ]] || return 0
  local go="$testdata/peers/go"
  if [[ -f "$go/FuzzReader-raw.zip" ]]; then
    python3 -m zipfile -e "$go/FuzzReader-raw.zip" "$scratch/go-raw" >/dev/null 2>&1 || true
    [[ -d "$scratch/go-raw" ]] && find "$scratch/go-raw" -type f -size -1048576c -exec cp -t "$dest" {} +
  fi
  find "$testdata/peers" "$testdata/legacy" -type f -size -1048576c \
    \( -name '*.zip' -o -path '*FuzzReader-*/*' \) -exec cp --backup=numbered -t "$dest" {} + \
    2>/dev/null || true
}

# Seeds of the deflate target: texts of this tree, each behind the first
# byte that picks the level (1, 5, 6, 9 and 12, with 64 KiB input pieces),
# and one of them over 64 KiB, so that runs start from real text and from
# blocks that fill up to their largest symbol count.
deflate_seeds() {
  local dest=$1 n=0 file level
  cat zip/codec/*.cpp >"$scratch/sources.txt"
  truncate -s "<200000" "$scratch/sources.txt"
  for file in README.md CHANGELOG.md docs/man/tarvex-cli.1 "$scratch/sources.txt"; do
    for level in 1 5 6 9 12; do
      { printf "\\x$(printf %02x $(((level - 1) | 0x60)))"; cat "$file"; } >"$dest/text-$n"
      n=$((n + 1))
    done
  done
}

for target in "${targets[@]}"; do
  corpus="$scratch/${target#fuzz_}"
  mkdir -p "$corpus"
  if [[ -d "fuzz/corpus/${target#fuzz_}" ]]; then cp -r "fuzz/corpus/${target#fuzz_}/." "$corpus/"; fi
  case $target in
    fuzz_open_list | fuzz_extract) shared_seeds "$corpus" ;;
    # The disk and rewrite targets start from the archives extract starts from.
    fuzz_extract_disk | fuzz_rewrite)
      cp -r fuzz/corpus/extract/. "$corpus/"
      shared_seeds "$corpus"
      ;;
    fuzz_inflate_compare) cp -r fuzz/corpus/inflate/. "$corpus/" ;;
    fuzz_deflate) deflate_seeds "$corpus" ;;
  esac
  # A target that starts from no seed explores from nothing and finds little:
  # every target must have some.
  seeds=$(find "$corpus" -type f -size +0 | wc -l)
  echo "== $target: ${per}s, $seeds seeds"
  if (( seeds == 0 )); then
    echo "$target has no seeds in $corpus" >&2
    exit 1
  fi
  log="$scratch/$target.log"
  if ! "$build/bin/$target" -max_total_time="$per" -timeout=20 -rss_limit_mb=2048 \
      -print_final_stats=1 -artifact_prefix="$build/artifacts/$target-" "$corpus" >"$log" 2>&1; then
    tail -n 60 "$log"
    echo "$target failed; the input is in $build/artifacts/" >&2
    exit 1
  fi
  tail -n 12 "$log"
done
echo "All fuzz targets ran clean."
