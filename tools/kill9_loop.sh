#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Kills tarvex-cli with SIGKILL at random moments of add, update, delete and
# repair over an archive of some MB. After every kill the archive must pass
# `tarvex-cli test` and `unzip -tq` and hold either its old or its new
# entries (names and CRCs), never anything else; and once the next run on
# the same archive has finished, no file of the writer may be left, neither
# beside the archive nor in TMPDIR.
#
# Usage: tools/kill9_loop.sh [-n KILLS_PER_OPERATION] [-s SIZE_MB] [-b BIN_DIR]
#   defaults: 30 kills, 8 MB, build/bin. Prints one line per operation and a
#   closing "N passed, N failed" line; exits 1 when any kill did harm.
set -euo pipefail

count=30
size_mb=8
bin="$(cd "$(dirname "$0")/.." && pwd)/build/bin"
while getopts "n:s:b:" opt; do
  case $opt in
    n) count=$OPTARG ;;
    s) size_mb=$OPTARG ;;
    b) bin=$OPTARG ;;
    *) echo "usage: $0 [-n COUNT] [-s SIZE_MB] [-b BIN_DIR]" >&2; exit 2 ;;
  esac
done
cli="$bin/tarvex-cli"
[[ -x $cli ]] || { echo "no tarvex-cli at $cli" >&2; exit 2; }
for tool in unzip python3; do
  command -v $tool >/dev/null || { echo "$tool is needed" >&2; exit 2; }
done

work=$(mktemp -d "${TMPDIR:-/tmp}/tarvex-kill9-XXXXXX")
trap 'rm -rf "$work"' EXIT
export TMPDIR=$work/tmp
mkdir -p "$TMPDIR" "$work/arc" "$work/src/base" "$work/upd/src/base"

# Sources: half random bytes, half compressible text, in a few files.
make_file() {  # path kib
  { head -c $(($2 * 512)) /dev/urandom; head -c $(($2 * 384)) /dev/urandom | base64; } >"$1"
}
per_file=$((size_mb * 1024 / 4))
for i in 1 2 3 4; do make_file "$work/src/base/f$i.dat" "$per_file"; done
make_file "$work/src/extra.dat" $((per_file * 2))
echo marker >"$work/src/marker.txt"
echo other >"$work/src/other.txt"
# The update: f1 again, other bytes and newer.
make_file "$work/upd/src/base/f1.dat" "$per_file"
touch -d '+1 hour' "$work/upd/src/base/f1.dat"

(cd "$work" && "$cli" add "$work/base.zip" src/base >/dev/null)
(cd "$work" && "$cli" add "$work/other.zip" src/other.txt >/dev/null)

# Names and CRCs of the entries, sorted: what an archive holds.
fingerprint() {
  python3 - "$1" <<'PY' 2>/dev/null || true
import sys, zipfile
with zipfile.ZipFile(sys.argv[1]) as z:
    print("\n".join(sorted(f"{i.filename} {i.CRC:08x}" for i in z.infolist())))
PY
}

# The files a run makes while it lasts: temporary and lock files, and the
# names older versions used.
leftovers() {
  find "$work/arc" "$TMPDIR" -maxdepth 1 -type f \
    \( -name '.*.tmp' -o -name '.*.lock' -o -name 'ARZ*' \) | wc -l
}

# operation: the archive it writes, the directory it runs in, its arguments.
op_target() { case $1 in repair) echo "$work/arc/r.zip" ;; *) echo "$work/arc/a.zip" ;; esac; }
op_dir() { case $1 in update) echo "$work/upd" ;; *) echo "$work" ;; esac; }
op_args() {
  case $1 in
    add) echo "add $work/arc/a.zip src/extra.dat" ;;
    update) echo "add $work/arc/a.zip src/base/f1.dat" ;;
    delete) echo "delete $work/arc/a.zip src/base/f2.dat" ;;
    repair) echo "repair $work/arc/a.zip $work/arc/r.zip" ;;
  esac
}
prepare() {
  rm -f "$work/arc"/* "$work/arc"/.[!.]* 2>/dev/null || true
  cp "$work/base.zip" "$work/arc/a.zip"
  [[ $1 == repair ]] && cp "$work/other.zip" "$work/arc/r.zip"
  return 0
}
now_ms() { date +%s%3N; }

passed=0
failed=0
for op in add update delete repair; do
  target=$(op_target $op)
  # One run to the end: its time, and the new content.
  prepare $op
  old=$(fingerprint "$target")
  start=$(now_ms)
  # shellcheck disable=SC2046
  (cd "$(op_dir $op)" && "$cli" $(op_args $op) >/dev/null 2>&1)
  took=$(($(now_ms) - start))
  new=$(fingerprint "$target")
  [[ $old != "$new" ]] || { echo "$op: changes nothing" >&2; exit 2; }
  n_old=0 n_new=0 bad=0 left_after_kill=0 left_after_next=0
  for ((i = 0; i < count; i++)); do
    prepare $op
    # shellcheck disable=SC2046
    (cd "$(op_dir $op)" && exec "$cli" $(op_args $op) >/dev/null 2>&1) &
    pid=$!
    delay=$((RANDOM * (took * 3 / 2 + 1) / 32768))
    sleep "$(printf '%d.%03d' $((delay / 1000)) $((delay % 1000)))"
    kill -9 $pid 2>/dev/null || true
    wait $pid 2>/dev/null || true
    left_after_kill=$((left_after_kill + $(leftovers)))
    now=$(fingerprint "$target")
    harm=""
    if ! "$cli" test -q "$target" >/dev/null 2>&1 || ! unzip -tq "$target" >/dev/null 2>&1; then
      harm="the archive does not test"
    elif [[ $now == "$old" ]]; then
      n_old=$((n_old + 1))
    elif [[ $now == "$new" ]]; then
      n_new=$((n_new + 1))
    else
      harm="neither the old nor the new entries"
    fi
    # The next run on the same archive clears what the killed one left.
    if ! (cd "$work" && "$cli" add "$target" src/marker.txt >/dev/null 2>&1); then
      harm="${harm:+$harm; }the next run failed"
    fi
    left=$(leftovers)
    if ((left > 0)); then
      left_after_next=$((left_after_next + left))
      harm="${harm:+$harm; }$left files left after the next run: $(ls -A "$work/arc" "$TMPDIR" | tr '\n' ' ')"
    fi
    if [[ -n $harm ]]; then
      bad=$((bad + 1))
      echo "$op: kill $i after ${delay} ms: $harm" >&2
    fi
  done
  echo "$op: $count kills within ${took} ms runs: $n_old old, $n_new new, $bad harmed;" \
    "files left by the kills: $left_after_kill, after the next run: $left_after_next"
  passed=$((passed + count - bad))
  failed=$((failed + bad))
done
echo "kill9: $passed passed, $failed failed"
((failed == 0))
