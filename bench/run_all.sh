#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The benchmark table: each case run by tarvex-cli and by every installed peer
# (Info-ZIP zip/unzip, 7-Zip, bsdtar) on the same input, in pairs whose order
# alternates from run to run, so that a change of machine load hits both
# sides alike. Prints per case and peer the median wall time of each side,
# the ratio (tarvex / peer; below 1.00 is faster), the median CPU time ratio
# and the peak resident memory of each side (bench/timed_run.cpp).
#
# Cases: compress the corpus at levels 1, 6 and 9; test and extract it; test
# and extract one big file; test, extract and add 65,535 small entries;
# update one file in and delete one entry from that archive; list it in
# stored order, by name and by rate; PPMd vs 7-Zip. With a CLI that knows --threads, every
# tarvex case runs with 1 thread and with all cores.
#
# Usage: bench/run_all.sh [--quick] [BUILD_DIR]    (default build folder: build)
#   --quick   3 pairs per case (else $RUNS, default 5), a 128 MiB big file
#             (else $BIG_MB, default 1024), 16,384 small entries (else 65,535)
#   ONLY=regex  run only the cases whose name matches
#   SKIP="7z"   leave out the peers named (7z, bsdtar), e.g. 7-Zip's -mx9 minutes
# The corpus is ../shared/bench/make_corpus.sh's, built once into
# $TARVEX_CORPUS (default /tmp/tarvex-bench-corpus).
set -euo pipefail
cd "$(dirname "$0")/.."

QUICK=0
BUILD=build
for arg in "$@"; do
  case $arg in
    --quick) QUICK=1 ;;
    -h | --help) sed -n '2,23p' "$0"; exit 0 ;;
    *) BUILD=$arg ;;
  esac
done
CLI=$PWD/$BUILD/bin/tarvex-cli
[ -x "$CLI" ] || { echo "build first: scripts/build.sh" >&2; exit 1; }
TIMED=$PWD/$BUILD/bin/timed_run
[ -x "$TIMED" ] || { echo "build first: scripts/build.sh (bench/timed_run)" >&2; exit 1; }
if [ $QUICK = 1 ]; then
  RUNS=${RUNS:-3} BIG_MB=${BIG_MB:-128} SMALL=${SMALL:-16384}
else
  RUNS=${RUNS:-5} BIG_MB=${BIG_MB:-1024} SMALL=${SMALL:-65535}
fi
ONLY=${ONLY:-.}
CORPUS=${TARVEX_CORPUS:-/tmp/tarvex-bench-corpus}
WORK=$(mktemp -d "${TMPDIR:-/tmp}/tarvex-bench-all-XXXXXX")
trap 'rm -rf "$WORK"' EXIT
CORES=$(nproc)

have() { [[ " ${SKIP:-} " != *" $1 "* ]] && command -v "$1" >/dev/null 2>&1; }
THREADS=("")
# grep reads the whole help: with -q it would stop early, and the pipe fail.
if "$CLI" --help 2>&1 | grep -- '--threads' >/dev/null; then THREADS=(1 "$CORES"); fi

# --- inputs (not timed) -------------------------------------------------------------
if [ ! -d "$CORPUS/corpus" ]; then
  echo "building the corpus in $CORPUS ..." >&2
  bash ../shared/bench/make_corpus.sh "$CORPUS" >/dev/null
fi
echo "preparing inputs in $WORK ..." >&2
(cd "$CORPUS" && zip -qr -6 "$WORK/corpus.zip" corpus)
mkdir -p "$WORK/bigsrc"
# Text-like and binary halves, so that the decoder meets both.
python3 - "$WORK/bigsrc/big.bin" "$BIG_MB" "$CORPUS/corpus/big" <<'PY'
import os, sys
out, mb, src = sys.argv[1], int(sys.argv[2]), sys.argv[3]
seed = b''.join(open(os.path.join(src, f), 'rb').read() for f in sorted(os.listdir(src)))
left = mb << 20
with open(out, 'wb') as f:
    while left > 0:
        piece = seed[:left]
        f.write(piece)
        left -= len(piece)
PY
(cd "$WORK/bigsrc" && zip -q -6 "$WORK/big.zip" big.bin)
rm -rf "$WORK/bigsrc"
mkdir -p "$WORK/small/d"
python3 - "$WORK/small/d" "$SMALL" <<'PY'
import os, sys
d, n = sys.argv[1], int(sys.argv[2])
for i in range(n):
    with open(os.path.join(d, 'f%05d.txt' % i), 'w') as f:
        f.write(('entry %d of the small-file set\n' % i) * (1 + i % 7))
PY
(cd "$WORK/small" && zip -qr -6 "$WORK/many.zip" d)
touch -d '2030-01-01' "$WORK/small/d/f00100.txt"  # newer than its entry: update replaces it

# --- measuring ----------------------------------------------------------------------
# One timed run of a command line (eval'd in $WORK); appends "wall cpu rss",
# times to the microsecond (bench/timed_run.cpp).
timed() {
  (cd "$WORK" && "$TIMED" "$1" "$2") || true
}
median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
col() { awk -v c="$1" '{ print $c }' "$2" | median; }

printf '%-34s %-10s %8s %8s %6s %6s %8s %8s\n' case peer 'tv s' 'peer s' wall cpu 'tv MiB' 'peer MiB'
# pair NAME PEER PREP TARVEX_CMD PEER_CMD: PREP runs before every timed run.
pair() {
  local name=$1 peer=$2 prep=$3 ours=$4 theirs=$5 r
  [[ $name =~ $ONLY ]] || return 0
  : >"$WORK/.a"
  : >"$WORK/.b"
  # Each timed run starts on a file system with nothing left to write back:
  # the 65,535 files the run before wrote or its preparation removed were
  # otherwise written back during the next run, whichever side it timed.
  for ((r = 0; r < RUNS; r++)); do
    if ((r % 2 == 0)); then
      (cd "$WORK" && eval "$prep" && sync); timed "$ours" "$WORK/.a"
      (cd "$WORK" && eval "$prep" && sync); timed "$theirs" "$WORK/.b"
    else
      (cd "$WORK" && eval "$prep" && sync); timed "$theirs" "$WORK/.b"
      (cd "$WORK" && eval "$prep" && sync); timed "$ours" "$WORK/.a"
    fi
  done
  local aw bw ac bc am bm
  aw=$(col 1 "$WORK/.a") bw=$(col 1 "$WORK/.b")
  ac=$(col 2 "$WORK/.a") bc=$(col 2 "$WORK/.b")
  am=$(col 3 "$WORK/.a") bm=$(col 3 "$WORK/.b")
  awk -v n="$name" -v p="$peer" -v aw="$aw" -v bw="$bw" -v ac="$ac" -v bc="$bc" -v am="$am" -v bm="$bm" \
    'function r(x, y) { return y > 0 ? sprintf("%.2f", x / y) : "-" }
     BEGIN { printf "%-34s %-10s %8.3f %8.3f %6s %6s %8.1f %8.1f\n", n, p, aw, bw, r(aw, bw), r(ac, bc), am / 1024, bm / 1024 }'
}

TV=$CLI
for t in "${THREADS[@]}"; do
  opt=""
  label=""
  if [ -n "$t" ]; then opt="--threads $t" label=" [${t}t]"; fi
  for level in 1 6 9; do
    clean='rm -f out.zip out.7z.zip'
    pair "compress -$level corpus$label" zip "$clean" \
      "cd $CORPUS && $TV add $WORK/out.zip corpus -r -l $level $opt" "cd $CORPUS && zip -qr -$level $WORK/out.zip corpus"
    have 7z && pair "compress -$level corpus$label" "7z mx$((level == 6 ? 5 : level))" "$clean" \
      "cd $CORPUS && $TV add $WORK/out.zip corpus -r -l $level $opt" \
      "cd $CORPUS && 7z a -tzip -mx=$((level == 6 ? 5 : level)) $WORK/out.7z.zip corpus"
    have bsdtar && pair "compress -$level corpus$label" bsdtar "$clean" \
      "cd $CORPUS && $TV add $WORK/out.zip corpus -r -l $level $opt" \
      "cd $CORPUS && bsdtar -cf $WORK/out.7z.zip --format zip --options zip:compression-level=$level corpus"
  done
  for src in corpus big many; do
    pair "test $src$label" unzip ":" "$TV test -q $src.zip $opt" "unzip -tq $src.zip"
    have 7z && pair "test $src$label" 7z ":" "$TV test -q $src.zip $opt" "7z t $src.zip"
    have bsdtar && pair "test $src$label" bsdtar ":" "$TV test -q $src.zip $opt" "bsdtar -xOf $src.zip"
    pair "extract $src$label" unzip "rm -rf out" "$TV extract $src.zip -d out $opt" "unzip -qo $src.zip -d out"
    have 7z && pair "extract $src$label" 7z "rm -rf out" "$TV extract $src.zip -d out $opt" "7z x -oout $src.zip"
    have bsdtar && pair "extract $src$label" bsdtar "rm -rf out" \
      "$TV extract $src.zip -d out $opt" "mkdir out && bsdtar -xf $src.zip -C out"
  done
  pair "add $SMALL small files$label" zip "rm -f out.zip" "cd small && $TV add ../out.zip d -r $opt" \
    "cd small && zip -qr ../out.zip d"
  have 7z && pair "add $SMALL small files$label" 7z "rm -f out.zip" "cd small && $TV add ../out.zip d -r $opt" \
    "cd small && 7z a -tzip -mx=5 ../out.zip d"
  have bsdtar && pair "add $SMALL small files$label" bsdtar "rm -f out.zip" \
    "cd small && $TV add ../out.zip d -r $opt" "cd small && bsdtar -cf ../out.zip --format zip d"
done

source bench/ppmd_cases.sh
ppmd_cases

copy='cp many.zip in.zip'
pair "update one file of $SMALL" zip "$copy" "cd small && $TV add ../in.zip d/f00100.txt" \
  "cd small && zip -q ../in.zip d/f00100.txt"
pair "delete one entry of $SMALL" zip "$copy" "$TV delete in.zip d/f00200.txt" "zip -qd in.zip d/f00200.txt"
have 7z && pair "delete one entry of $SMALL" 7z "$copy" "$TV delete in.zip d/f00200.txt" "7z d in.zip d/f00200.txt"
for sort in none name rate; do
  pair "list $SMALL --sort $sort" "unzip -l" ":" "$TV list many.zip --sort $sort" "unzip -l many.zip"
done
