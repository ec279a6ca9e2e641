#!/usr/bin/env bash
# Renders both pages of the desktop program with a real archive open, under
# a virtual X server, into PNG files. Brings the program up to date first.
#   tools/render_screens.sh [output folder]   (default: build/screens)
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${BUILD_DIR:-build}
OUT=$(realpath -m "${1:-$BUILD_DIR/screens}")

[[ -f "$BUILD_DIR/CMakeCache.txt" ]] || cmake -S . -B "$BUILD_DIR" >/dev/null
cmake --build "$BUILD_DIR" --target tarvex -j"$(nproc)" >/dev/null

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/sample/docs" "$work/config" "$OUT"
printf 'Tarvex sample\n' >"$work/sample/readme.txt"
seq 1 50000 >"$work/sample/docs/numbers.txt"
cp README.md "$work/sample/docs/"
(cd "$work/sample" && zip -qr "$work/sample.zip" .)

# A settings folder of its own, so the user's remembered archive is untouched.
XDG_CONFIG_HOME="$work/config" xvfb-run -a -s "-screen 0 1280x800x24" \
  "$BUILD_DIR/bin/tarvex" --screenshot "$OUT" "$work/sample.zip"

echo "Screens written to:"
ls -1 "$OUT"/tarvex-*.png | sed 's/^/  /'
