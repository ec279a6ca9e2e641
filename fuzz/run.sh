#!/usr/bin/env bash
# Builds every libFuzzer target with clang in build-fuzz/ and runs each one
# over a scratch copy of its seed corpus (fuzz/corpus/<name>/, where <name> is
# the target without its "fuzz_" prefix), so runs add nothing to the tree.
# Usage: fuzz/run.sh [TOTAL_SECONDS]   (default 60; each target gets at least 10)
# Fails on the first crash, leak, sanitizer report or timeout; the input that
# caused it is kept in build-fuzz/artifacts/.
set -euo pipefail
cd "$(dirname "$0")/.."
total=${1:-60}
build=${FUZZ_BUILD_DIR:-build-fuzz}

cmake -S . -B "$build" -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DTARVEX_FUZZ=ON -DTARVEX_TESTS=OFF -DTARVEX_APP=OFF >/dev/null
cmake --build "$build" --target fuzz_all -j"$(nproc)"

targets=()
for src in fuzz/fuzz_*.cpp; do targets+=("$(basename "$src" .cpp)"); done
per=$(( total / ${#targets[@]} ))
(( per < 10 )) && per=10

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
mkdir -p "$build/artifacts"
for target in "${targets[@]}"; do
  corpus="$scratch/${target#fuzz_}"
  mkdir -p "$corpus"
  if [[ -d "fuzz/corpus/${target#fuzz_}" ]]; then cp -r "fuzz/corpus/${target#fuzz_}/." "$corpus/"; fi
  echo "== $target: ${per}s"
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
