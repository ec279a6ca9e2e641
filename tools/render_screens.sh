#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Renders the desktop program with a real archive open, under a virtual X
# server, into PNG files: both pages, the entry list sorted by a click on
# its Size header (long names elided, sizes in units, type icons, the lock
# of an encrypted entry), the list as a tree narrowed by the filter, the
# question before replacing a file, the password question, an unzip run in
# progress with its progress strip, and both pages in German. Brings the
# program up to date first.
#   tools/render_screens.sh [output folder]   (default: build/screens)
# docs/ holds the renders shown in the README: tools/render_screens.sh docs
#
# Where the system allows it (a user namespace), the program runs with an
# empty /home of its own, so that the folder trees in the pictures show a
# tidy home folder and not this machine's temporary files.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=$(realpath -m "${BUILD_DIR:-build}")
OUT=$(realpath -m "${1:-$BUILD_DIR/screens}")

if [[ -z ${TARVEX_RENDER_INSIDE:-} ]]; then
  [[ -f "$BUILD_DIR/CMakeCache.txt" ]] || cmake -S . -B "$BUILD_DIR" >/dev/null
  cmake --build "$BUILD_DIR" --target tarvex -j"$(nproc)" >/dev/null
  if [[ $OUT != /home/* ]] && unshare -rm true 2>/dev/null; then
    TARVEX_RENDER_INSIDE=1 exec unshare -rm --propagation private "$0" "$OUT"
  fi
fi

if [[ -n ${TARVEX_RENDER_INSIDE:-} ]]; then
  mount -t tmpfs tmpfs /home
  home=/home/user
else
  home=$(mktemp -d)
  trap 'rm -rf "$home"' EXIT
fi
sample=$home/Documents/sample
mkdir -p "$sample/docs" "$home/.config" "$home/Desktop" "$home/Downloads" "$OUT"
printf 'Tarvex sample\n' >"$sample/readme.txt"
seq 1 50000 >"$sample/docs/numbers.txt"
cp README.md "$sample/docs/"
mkdir -p "$sample/src/app" "$sample/src/engine"
cp app/main.cpp app/browser.cpp "$sample/src/app/"
cp zip/vodizora.cpp zip/zorazi.cpp "$sample/src/engine/"
printf 'main.cpp browser.cpp\n' >"$sample/src/app/files.txt"
long="notes from the meeting about the new release, with the list of everything that"
long="$long still has to be done before it can go out, and who takes care of which part.txt"
printf 'Release notes\n' >"$sample/docs/$long"
(cd "$sample" && zip -qr "$home/Documents/sample.zip" .)
# One entry encrypted, as archives mixed by hand often are.
mkdir -p "$home/private"
printf 'The key is under the mat.\n' >"$home/private/secret.txt"
(cd "$home" && zip -q -P secret "$home/Documents/sample.zip" private/secret.txt)
rm -r "$home/private"

# A settings folder of its own, so the user's remembered archive is untouched.
cd "$home/Documents"
HOME=$home XDG_CONFIG_HOME=$home/.config xvfb-run -a -s "-screen 0 1280x800x24" \
  "$BUILD_DIR/bin/tarvex" --screenshot "$OUT" "$home/Documents/sample.zip"

# The same pages in German: the program follows the user's locale.
german=$(mktemp -d)
rm -rf "$home/.config/tarvex"
HOME=$home XDG_CONFIG_HOME=$home/.config LANG=de_DE.UTF-8 LANGUAGE=de \
  xvfb-run -a -s "-screen 0 1280x800x24" \
  "$BUILD_DIR/bin/tarvex" --screenshot "$german" "$home/Documents/sample.zip"
for page in unzip zip; do cp "$german/tarvex-$page.png" "$OUT/tarvex-$page-de.png"; done
rm -r "$german"

echo "Screens written to:"
ls -1 "$OUT"/tarvex-*.png | sed 's/^/  /'
