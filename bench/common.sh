# SPDX-License-Identifier: MIT
# Shared set-up of the benchmark scripts (sourced): the CLI of the build
# folder given as $1, the corpus (built once and cached), a scratch folder.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[1]}")/.."
BUILD=${1:-build}
CLI=$PWD/$BUILD/bin/tarvex-cli
CORPUS=${TARVEX_CORPUS:-/tmp/tarvex-bench-corpus}
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT

[ -x "$CLI" ] || { echo "build first: scripts/build.sh" >&2; exit 1; }
if [ ! -d "$CORPUS/corpus" ]; then
  bash ../shared/bench/make_corpus.sh "$CORPUS" >/dev/null
fi
