#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Checks the launcher entry and the metainfo file with the desktop's own
# validators: desktop-file-validate and appstreamcli (offline).
#   check_validators.sh DESKTOP_FILE METAINFO_FILE
set -euo pipefail
desktop=$1 metainfo=$2
missing=()
for tool in desktop-file-validate appstreamcli; do
  command -v "$tool" >/dev/null || missing+=("$tool")
done
if ((${#missing[@]})); then
  echo "skipped: ${missing[*]} not installed (scripts/install-deps.sh installs them)"
  exit 77
fi
desktop-file-validate "$desktop"
appstreamcli validate --no-net --pedantic "$metainfo"
# A zip-based document type (a spreadsheet, an e-book, a Java archive) is not
# ours to open: those belong to the programs that understand them.
mimes=$(sed -n 's/^MimeType=//p' "$desktop")
if [[ "$mimes" != "application/zip;application/x-zip-compressed;" ]]; then
  echo "unexpected MimeType list: $mimes" >&2
  exit 1
fi
grep -qx 'Icon=tarvex' "$desktop" || { echo "the entry must use the tarvex icon" >&2; exit 1; }
echo "desktop entry and metainfo are valid"
