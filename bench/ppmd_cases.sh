# SPDX-License-Identifier: MIT
# PPMd cases of the benchmark table (sourced by run_all.sh, which defines
# pair, have and the paths): the corpus compressed with PPMd at levels 1, 5
# and 9 by tarvex-cli and by 7-Zip (the level takes the same model order and
# memory in both), then tested and extracted. Sizes are printed after the
# timed rows: the table itself has no column for them.
ppmd_cases() {
  have 7z || return 0
  local level
  # Each side removes only its own archive (a step too short to count), so
  # that both are there for the sizes afterwards.
  for level in 1 5 9; do
    pair "compress -$level ppmd corpus" "7z mx$level" ":" \
      "rm -f $WORK/ppmd-$level.zip && cd $CORPUS && $TV add $WORK/ppmd-$level.zip corpus -r -l $level --method ppmd" \
      "rm -f $WORK/ppmd-$level.7z.zip && cd $CORPUS && 7z a -tzip -mm=PPMd -mx=$level $WORK/ppmd-$level.7z.zip corpus"
  done
  [[ "extract ppmd corpus" =~ $ONLY ]] || return 0
  (cd "$CORPUS" && rm -f "$WORK/ppmd.zip" && $TV add "$WORK/ppmd.zip" corpus -r -l 5 --method ppmd >/dev/null)
  pair "test ppmd corpus" 7z ":" "$TV test -q ppmd.zip" "7z t ppmd.zip"
  pair "extract ppmd corpus" 7z "rm -rf out" "$TV extract ppmd.zip -d out" "7z x -oout ppmd.zip"
  for level in 1 5 9; do
    [ -f "$WORK/ppmd-$level.zip" ] && [ -f "$WORK/ppmd-$level.7z.zip" ] || continue
    printf '%-34s %-10s %8s %8s   sizes: tarvex %d, 7z %d bytes\n' "size -$level ppmd corpus" \
      "7z mx$level" "" "" "$(stat -c %s "$WORK/ppmd-$level.zip")" "$(stat -c %s "$WORK/ppmd-$level.7z.zip")"
  done
}
