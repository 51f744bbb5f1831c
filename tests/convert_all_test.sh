#!/usr/bin/env bash
# examples/convert-all on a folder of a few tickers, one made to fail, through
# xargs and through GNU parallel; and the README shows the same script.
# convert_all_test.sh SOURCE_DIR BAC2STK
set -uo pipefail
source_dir=$1
export PATH="$(dirname "$2"):$PATH"
script=$source_dir/examples/convert-all
sample=$source_dir/examples/IBM.BAC
expected=$source_dir/examples/IBM.STK
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failed=0
fail() {
  echo "FAIL: $*"
  failed=1
}

for runner in xargs parallel; do
  option=()
  [ "$runner" = parallel ] && option=(-p)
  bac=$work/$runner/bac
  stk=$work/$runner/stk
  mkdir -p "$bac" "$stk" "$bac/FOLDER.BAC"
  for name in AAA.BAC bbb.bac "C C.Bac" DDD.BAC; do cp "$sample" "$bac/$name"; done
  echo "not a history" >"$bac/notes.txt"
  # DDD.STK is a folder: that ticker fails with status 5 (access denied).
  mkdir "$stk/DDD.STK"
  "$script" "${option[@]}" "$bac" "$stk" >"$work/out" 2>"$work/err"
  status=$?
  [ "$status" -eq 1 ] || fail "$runner: status $status, not 1"
  [ "$(cat "$work/out")" = "DDD: status 5" ] ||
    fail "$runner: failed tickers: $(cat "$work/out")"
  [ "$(cat "$work/err")" = "3 converted, 1 failed" ] ||
    fail "$runner: summary: $(cat "$work/err")"
  for name in AAA.STK bbb.STK "C C.STK"; do
    cmp -s "$stk/$name" "$expected" || fail "$runner: $name differs"
  done
  [ "$(ls "$stk" | wc -l)" -eq 4 ] || fail "$runner: $(ls "$stk")"

  rmdir "$stk/DDD.STK"
  "$script" "${option[@]}" "$bac" "$stk" >"$work/out" 2>"$work/err"
  status=$?
  [ "$status" -eq 0 ] || fail "$runner: all converted, status $status"
  [ ! -s "$work/out" ] || fail "$runner: all converted: $(cat "$work/out")"
  cmp -s "$stk/DDD.STK" "$expected" || fail "$runner: DDD.STK differs"
done

"$script" "$work/none" "$work" 2>/dev/null
[ $? -eq 2 ] || fail "a missing folder is not a usage error"

# The README's copy, indented as a code block, is the script itself.
indented=$(sed 's/^./    &/' "$script")
readme=$(cat "$source_dir/README.md")
[[ $readme == *"$indented"* ]] || fail "README.md does not show examples/convert-all as it is"

[ "$failed" -eq 0 ] && echo "convert-all: passed"
exit "$failed"
