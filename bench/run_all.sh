#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The benchmark table: each case run by tarvex-cli and by every installed peer
# (Info-ZIP zip/unzip, 7-Zip, bsdtar; pigz, libdeflate-gzip and gzip for one
# large stream) on the same input. The commands of a case run in turns whose
# order rotates from round to round, so that a change of machine load hits
# every side alike, each after a sync. Prints per case and peer the median
# wall time of each side, the ratio (tarvex / peer; below 1.00 is faster),
# the median CPU time ratio, the peak resident memory of each side
# (bench/timed_run.cpp) and, where the case writes an archive or a stream,
# the size ratio. Then the ratios against the goals.
#
# Cases: compress the corpus at levels 1, 6 and 9 (and the best level, where
# the CLI has one, against 7-Zip's -mx9); deflate one large file as a single
# stream at -6 on 1 and 2 threads against pigz, libdeflate-gzip and gzip;
# test and extract the corpus, the large file and 65,535 small entries; add
# 65,535 small files; update one file in and delete one entry from that
# archive; list it in stored order, by name and by rate; PPMd against 7-Zip
# (bench/ppmd_cases.sh). Every tarvex case runs with 1 thread and with all
# cores, but for those that take the form of a pair.
#
# Usage: bench/run_all.sh [--quick] [BUILD_DIR]    (default build folder: build)
#   The whole table takes about 12 minutes on an idle 2-core machine.
#   --quick   1 round per case (else $RUNS, default 3), a 64 MiB large file
#             (else $BIG_MB, default 512), 16,384 small entries (else 65,535)
#   ONLY=regex  run only the cases whose name matches
#   SKIP="7z"   leave out the peers named (7z, bsdtar, pigz, libdeflate-gzip)
# Commands that take minutes (7-Zip's -mx9, our best level, PPMd) run in the
# first round only. The corpus is ../shared/bench/make_corpus.sh's, built once into
# $TARVEX_CORPUS (default /tmp/tarvex-bench-corpus).
set -euo pipefail
cd "$(dirname "$0")/.."

QUICK=0
BUILD=build
for arg in "$@"; do
  case $arg in
    --quick) QUICK=1 ;;
    -h | --help) sed -n '2,30p' "$0"; exit 0 ;;
    *) BUILD=$arg ;;
  esac
done
CLI=$PWD/$BUILD/bin/tarvex-cli
[ -x "$CLI" ] || { echo "build first: scripts/build.sh" >&2; exit 1; }
TIMED=$PWD/$BUILD/bin/timed_run
[ -x "$TIMED" ] || { echo "build first: scripts/build.sh (bench/timed_run)" >&2; exit 1; }
if [ $QUICK = 1 ]; then
  RUNS=${RUNS:-1} BIG_MB=${BIG_MB:-64} SMALL=${SMALL:-16384}
else
  RUNS=${RUNS:-3} BIG_MB=${BIG_MB:-512} SMALL=${SMALL:-65535}
fi
ONLY=${ONLY:-.}
CORPUS=${TARVEX_CORPUS:-/tmp/tarvex-bench-corpus}
WORK=$(mktemp -d "${TMPDIR:-/tmp}/tarvex-bench-all-XXXXXX")
trap 'rm -rf "$WORK"' EXIT
CORES=$(nproc)
START=$SECONDS

have() { [[ " ${SKIP:-} " != *" $1 "* ]] && command -v "$1" >/dev/null 2>&1; }
TV=$CLI
# The best level, where the CLI has levels above 9.
BEST=""
for level in 12 11 10; do
  if "$TV" add "$WORK/probe.zip" "$0" -l $level -q >/dev/null 2>&1; then BEST=$level; break; fi
done
rm -f "$WORK/probe.zip"

# --- inputs (not timed) -------------------------------------------------------------
if [ ! -d "$CORPUS/corpus" ]; then
  echo "building the corpus in $CORPUS ..." >&2
  bash ../shared/bench/make_corpus.sh "$CORPUS" >/dev/null
fi
echo "preparing inputs in $WORK ..." >&2
(cd "$CORPUS" && zip -qr -6 "$WORK/corpus.zip" corpus)
mkdir -p "$WORK/bigsrc"
# Text-like and binary halves, so that the coders meet both.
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
# Zipped at -1, which takes a third of -6's time to prepare.
(cd "$WORK/bigsrc" && zip -q -1 "$WORK/big.zip" big.bin)
# The corpus as one 105 MB tar: one large stream of every kind of data.
(cd "$CORPUS" && tar cf "$WORK/corpus.tar" corpus)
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
median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
col() { awk -v c="$1" '{ print $c }' "$2" | median; }

declare -A WALL CPU RSS SIZE
# measure CASE PREP OUT LABEL CMD [LABEL CMD ...]: runs the commands (eval'd
# in $WORK) RUNS times each, PREP and a sync before every run, the order
# rotated by one per round; a label starting with "once:" runs in the first
# round only. Keeps each label's median wall and CPU seconds and peak KiB,
# and the size of OUT (a file in $WORK) after its last run.
measure() {
  local name=$1 prep=$2 out=$3
  shift 3
  local labels=() cmds=()
  while (($#)); do labels+=("$1"); cmds+=("$2"); shift 2; done
  local n=${#labels[@]} r i k
  for ((i = 0; i < n; i++)); do : >"$WORK/.t$i"; done
  for ((r = 0; r < RUNS; r++)); do
    for ((k = 0; k < n; k++)); do
      i=$(((k + r) % n))
      [[ ${labels[i]} == once:* && $r -gt 0 ]] && continue
      (cd "$WORK" && eval "$prep" && sync)
      (cd "$WORK" && "$TIMED" "${cmds[i]}" "$WORK/.t$i") || true
      if [ -n "$out" ] && [ -f "$WORK/$out" ]; then SIZE[$name/${labels[i]#once:}]=$(stat -c %s "$WORK/$out"); fi
    done
  done
  for ((i = 0; i < n; i++)); do
    local l=${labels[i]#once:}
    WALL[$name/$l]=$(col 1 "$WORK/.t$i") CPU[$name/$l]=$(col 2 "$WORK/.t$i") RSS[$name/$l]=$(col 3 "$WORK/.t$i")
  done
}

printf '%-34s %-16s %8s %8s %6s %6s %7s %7s %6s\n' case peer 'tv s' 'peer s' wall cpu 'tv MiB' 'pr MiB' size
# row CASE OURS PEER [SHOWN]: one line, ours against the peer's figures.
row() {
  local name=$1 a=$2 b=$3 shown=${4:-$3}
  [ -n "${WALL[$name/$a]:-}" ] && [ -n "${WALL[$name/$b]:-}" ] || return 0
  awk -v n="$name [$a]" -v p="$shown" -v aw="${WALL[$name/$a]}" -v bw="${WALL[$name/$b]}" \
    -v ac="${CPU[$name/$a]}" -v bc="${CPU[$name/$b]}" -v am="${RSS[$name/$a]}" -v bm="${RSS[$name/$b]}" \
    -v as="${SIZE[$name/$a]:-0}" -v bs="${SIZE[$name/$b]:-0}" \
    'function r(x, y) { return y > 0 ? sprintf("%.2f", x / y) : "-" }
     function s(x, y) { return (x > 0 && y > 0) ? sprintf("%.4f", x / y) : "-" }
     BEGIN { printf "%-34s %-16s %8.3f %8.3f %6s %6s %7.1f %7.1f %6s\n", n, p, aw, bw, r(aw, bw), r(ac, bc), am / 1024, bm / 1024, s(as, bs) }'
}
# ratio CASE A B: A's median wall time over B's.
ratio() {
  awk -v a="${WALL[$1/$2]:-0}" -v b="${WALL[$1/$3]:-0}" 'BEGIN { print (a > 0 && b > 0) ? sprintf("%.2f", a / b) : "-" }'
}
sizeratio() {
  awk -v a="${SIZE[$1/$2]:-0}" -v b="${SIZE[$1/$3]:-0}" 'BEGIN { print (a > 0 && b > 0) ? sprintf("%.4f", a / b) : "-" }'
}
# peers CASE OURS...: a line for each of our variants against each peer measured.
peers() {
  local name=$1 a p
  shift
  [[ $name =~ $ONLY ]] || return 0
  for a in "$@"; do
    for p in "${PEERS[@]}"; do row "$name" "$a" "$p"; done
  done
}

# pair CASE PEER PREP OURS THEIRS: one round of our command and the peer's,
# one line (the cases of other scripts, ppmd_cases.sh, take this form).
pair() {
  local name=$1 peer=$2
  [[ $name =~ $ONLY ]] || return 0
  local RUNS=1
  measure "$name" "$3" "" 1t "$4" "$peer" "$5"
  row "$name" 1t "$peer"
}

T1="--threads 1" TN="--threads $CORES"
N=${CORES}t

# Compressing the corpus: archives of the same files, sizes compared.
for level in 1 6 9; do
  name="compress -$level corpus"
  [[ $name =~ $ONLY ]] || continue
  mx=$((level == 6 ? 5 : level))
  args=(1t "cd $CORPUS && $TV add $WORK/out.zip corpus -r -l $level $T1"
    "$N" "cd $CORPUS && $TV add $WORK/out.zip corpus -r -l $level $TN"
    zip "cd $CORPUS && zip -qr -$level $WORK/out.zip corpus")
  PEERS=(zip)
  if have 7z; then
    if ((level == 9)); then args+=("once:7z mx9" "cd $CORPUS && 7z a -tzip -mx=9 $WORK/out.zip corpus"); else
      args+=("7z mx$mx" "cd $CORPUS && 7z a -tzip -mx=$mx $WORK/out.zip corpus"); fi
    PEERS+=("7z mx$mx")
  fi
  have bsdtar && args+=(bsdtar "cd $CORPUS && bsdtar -cf $WORK/out.zip --format zip --options zip:compression-level=$level corpus") && PEERS+=(bsdtar)
  if ((level == 9)) && [ -n "$BEST" ]; then
    args+=("once:-l $BEST $N" "cd $CORPUS && $TV add $WORK/out.zip corpus -r -l $BEST $TN")
  fi
  measure "$name" 'rm -f out.zip' out.zip "${args[@]}"
  peers "$name" 1t "$N"
  if ((level == 9)) && [ -n "$BEST" ]; then for p in "${PEERS[@]}"; do row "$name" "-l $BEST $N" "$p"; done; fi
done

# One large stream: the corpus as a tar, deflated at -6 into an archive by
# us, into a gzip file by the others.
name="deflate -6 corpus.tar"
if [[ $name =~ $ONLY ]]; then
  args=(1t "$TV add out.zip corpus.tar -l 6 $T1" "$N" "$TV add out.zip corpus.tar -l 6 $TN"
    gzip "gzip -6 -c corpus.tar > out.zip")
  PEERS=(gzip)
  have pigz && args+=("pigz -p 1" "pigz -6 -p 1 -c corpus.tar > out.zip" "pigz -p $CORES" "pigz -6 -p $CORES -c corpus.tar > out.zip") && PEERS+=("pigz -p 1" "pigz -p $CORES")
  have libdeflate-gzip && args+=(libdeflate "libdeflate-gzip -6 -c corpus.tar > out.zip") && PEERS+=(libdeflate)
  measure "$name" 'rm -f out.zip' out.zip "${args[@]}"
  peers "$name" 1t "$N"
fi
name="deflate -6 ${BIG_MB} MiB file"
if [[ $name =~ $ONLY ]]; then
  args=(1t "$TV add out.zip bigsrc/big.bin -l 6 $T1" "$N" "$TV add out.zip bigsrc/big.bin -l 6 $TN")
  PEERS=()
  have pigz && args+=("pigz -p $CORES" "pigz -6 -p $CORES -c bigsrc/big.bin > out.zip") && PEERS+=("pigz -p $CORES")
  measure "$name" 'rm -f out.zip' out.zip "${args[@]}"
  row "$name" "$N" 1t "ours 1t"
  peers "$name" "$N"
fi

# Reading: test and extract.
for src in corpus big many; do
  for what in test extract; do
    name="$what $src"
    [[ $name =~ $ONLY ]] || continue
    PEERS=(unzip)
    if [ $what = test ]; then
      prep=':'
      args=(1t "$TV test -q $src.zip $T1" "$N" "$TV test -q $src.zip $TN" unzip "unzip -tq $src.zip")
      have 7z && args+=(7z "7z t $src.zip") && PEERS+=(7z)
      have bsdtar && args+=(bsdtar "bsdtar -xOf $src.zip > /dev/null") && PEERS+=(bsdtar)
    else
      prep='rm -rf out'
      args=(1t "$TV extract $src.zip -d out $T1" "$N" "$TV extract $src.zip -d out $TN"
        unzip "unzip -qo $src.zip -d out")
      have 7z && args+=(7z "7z x -oout $src.zip") && PEERS+=(7z)
      have bsdtar && args+=(bsdtar "mkdir out && bsdtar -xf $src.zip -C out") && PEERS+=(bsdtar)
    fi
    measure "$name" "$prep" "" "${args[@]}"
    peers "$name" 1t "$N"
  done
done

name="add $SMALL small files"
if [[ $name =~ $ONLY ]]; then
  args=(1t "cd small && $TV add ../out.zip d -r $T1" "$N" "cd small && $TV add ../out.zip d -r $TN"
    zip "cd small && zip -qr ../out.zip d")
  PEERS=(zip)
  have 7z && args+=(7z "cd small && 7z a -tzip -mx=5 ../out.zip d") && PEERS+=(7z)
  have bsdtar && args+=(bsdtar "cd small && bsdtar -cf ../out.zip --format zip d") && PEERS+=(bsdtar)
  measure "$name" 'rm -f out.zip' out.zip "${args[@]}"
  peers "$name" 1t "$N"
fi

# PPMd against 7-Zip, one round each (they take minutes).
source bench/ppmd_cases.sh
ppmd_cases

copy='cp many.zip in.zip'
name="update one file of $SMALL"
if [[ $name =~ $ONLY ]]; then
  measure "$name" "$copy" "" 1t "cd small && $TV add ../in.zip d/f00100.txt" zip "cd small && zip -q ../in.zip d/f00100.txt"
  PEERS=(zip)
  peers "$name" 1t
fi
name="delete one entry of $SMALL"
if [[ $name =~ $ONLY ]]; then
  args=(1t "$TV delete in.zip d/f00200.txt" zip "zip -qd in.zip d/f00200.txt")
  PEERS=(zip)
  have 7z && args+=(7z "7z d in.zip d/f00200.txt") && PEERS+=(7z)
  measure "$name" "$copy" "" "${args[@]}"
  peers "$name" 1t
fi
for sort in none name rate; do
  name="list $SMALL --sort $sort"
  [[ $name =~ $ONLY ]] || continue
  measure "$name" ':' "" 1t "$TV list many.zip --sort $sort" "unzip -l" "unzip -l many.zip"
  PEERS=("unzip -l")
  peers "$name" 1t
done

# --- against the goals ----------------------------------------------------------------
goal() { printf '  %-62s %8s  (goal %s)\n' "$1" "$2" "$3"; }
echo
echo "Against the goals (wall-time ratios; sizes as ratios of bytes):"
c="deflate -6 ${BIG_MB} MiB file"
goal "one large file, $N / 1t" "$(ratio "$c" "$N" 1t)" "<= 0.55"
goal "one large file, $N / pigz -p $CORES" "$(ratio "$c" "$N" "pigz -p $CORES")" "< 1.00"
goal "one large file, size in pieces / one stream (corpus.tar, $N / gzip -6)" \
  "$(sizeratio "deflate -6 corpus.tar" "$N" gzip)" "<= 1.002 of one stream"
c="compress -9 corpus"
if [ -n "$BEST" ]; then
  goal "best level (-l $BEST, $N): time / 7z -mx9" "$(ratio "$c" "-l $BEST $N" "7z mx9")" "<= 0.25"
  goal "best level (-l $BEST, $N): archive size / 7z -mx9" "$(sizeratio "$c" "-l $BEST $N" "7z mx9")" "< 1.0000"
else
  goal "best level: the CLI has no level above 9" "-" "smaller than 7z -mx9 at <= 0.25 of its time"
fi
c="deflate -6 corpus.tar"
goal "-6 on one thread / libdeflate-gzip -6" "$(ratio "$c" 1t libdeflate)" "<= 1.30"
goal "-6 size / gzip -6" "$(sizeratio "$c" 1t gzip)" "<= 1.0000"
goal "extract $SMALL small entries, $N / unzip" "$(ratio "extract many" "$N" unzip)" "<= 0.50"
echo
echo "$RUNS rounds, ${BIG_MB} MiB large file, $SMALL small entries, $CORES cores, $((SECONDS - START)) s in all"
