#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# bac2stk-all on a folder of tickers, with names holding a blank and a
# newline, names that differ only in case, and one ticker made to fail,
# through xargs and through GNU parallel; on a terminal; when bac2stk cannot
# be run; on 2,000 tickers; and shellcheck on the script.
# bac2stk_all_test.sh SOURCE_DIR BAC2STK
set -uo pipefail
source_dir=$1
bac2stk=$2
PATH="$(dirname "$bac2stk"):$PATH"
script=$source_dir/tools/bac2stk-all
sample=$source_dir/examples/IBM.BAC
expected=$source_dir/examples/IBM.STK
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failed=0
fail() {
  echo "FAIL: $*"
  failed=1
}

newline=$'new\nline'
for runner in xargs parallel; do
  option=()
  [ "$runner" = parallel ] && option=(-p)
  bac=$work/$runner/bac
  stk=$work/$runner/stk
  mkdir -p "$bac" "$stk" "$bac/FOLDER.BAC"
  for name in AAA.BAC bbb.bac "C C.Bac" DDD.BAC "$newline.BAC" IBM.BAC \
    ibm.bac Ibm.BAC; do
    cp "$sample" "$bac/$name"
  done
  echo "not a history" >"$bac/notes.txt"
  # DDD.STK is a folder: that ticker fails with status 5 (access denied),
  # and the list shows the failure report bac2stk gives for it.
  mkdir "$stk/DDD.STK"
  report="$(TERM=dumb bac2stk "$bac" "$stk" DDD 2>/dev/null | tr -d '\r')"
  report+=" ($stk/DDD.STK: Is a directory)"
  "$script" "${option[@]}" -j 3 "$bac" "$stk" >"$work/out" 2>"$work/err"
  status=$?
  [ "$status" -eq 1 ] || fail "$runner: status $status, not 1"
  [ "$(cat "$work/out")" = "DDD: status 5: $report" ] ||
    fail "$runner: failed tickers: $(cat "$work/out")"
  # Of the three IBMs only the first in byte order is run; a name with a
  # newline counts once.
  cat >"$work/expected_err" <<'EOF'
bac2stk-all: warning: Ibm.BAC not converted: the same ticker as IBM.BAC but for letter case
bac2stk-all: warning: ibm.bac not converted: the same ticker as IBM.BAC but for letter case
5 converted, 1 failed
EOF
  diff "$work/expected_err" "$work/err" || fail "$runner: standard error"
  for name in AAA.STK bbb.STK "C C.STK" "$newline.STK" IBM.STK; do
    cmp -s "$stk/$name" "$expected" || fail "$runner: $name differs"
  done
  [ "$(find "$stk" -mindepth 1 -maxdepth 1 -printf x | wc -c)" -eq 6 ] ||
    fail "$runner: $(ls "$stk")"

  rmdir "$stk/DDD.STK"
  "$script" "${option[@]}" "$bac" "$stk" >"$work/out" 2>"$work/err"
  status=$?
  [ "$status" -eq 0 ] || fail "$runner: all converted, status $status"
  [ ! -s "$work/out" ] || fail "$runner: all converted: $(cat "$work/out")"
  [ "$(tail -n 1 "$work/err")" = "6 converted, 0 failed" ] ||
    fail "$runner: all converted: $(cat "$work/err")"
  cmp -s "$stk/DDD.STK" "$expected" || fail "$runner: DDD.STK differs"
done

# A usage report is listed by its first line; a name with a newline keeps
# one line of the list. On a terminal the progress goes to standard error
# and is wiped before the list, which comes before the count.
bac=$work/tty/bac
stk=$work/tty/stk
mkdir -p "$bac" "$stk"
cp "$sample" "$bac/OK.BAC"
cp "$sample" "$bac/$newline.BAC"
mkdir "$stk/$newline.STK"
# shellcheck disable=SC2016
SCRIPT=$script BAC=$bac STK=$stk script -qec \
  '"$SCRIPT" "$BAC" "$STK"; echo "status $?"' /dev/null >"$work/tty.out"
# What stays of each line after its last carriage return.
sed 's/\r$//; s/.*\r//' "$work/tty.out" >"$work/tty.lines"
printf '%s\n' "\$'new\\nline': status 5: ${report%% (*} ($stk/new\\nline.STK: Is a directory)" "1 converted, 1 failed" \
  "status 1" >"$work/expected_tty"
grep -q $'\r1/2\r2/2\r' "$work/tty.out" || fail "no progress on a terminal: $(od -c "$work/tty.out")"
diff "$work/expected_tty" "$work/tty.lines" || fail "on a terminal"

# bac2stk cannot be run: a message and status 2, and nothing converted.
mkdir "$work/broken"
printf '#!/nonexistent/sh\n' >"$work/broken/bac2stk"
chmod +x "$work/broken/bac2stk"
PATH="$work/broken:$PATH" "$script" "$bac" "$stk" >"$work/out" 2>"$work/err"
status=$?
[ "$status" -eq 2 ] || fail "bac2stk cannot run: status $status"
grep -q "^bac2stk-all: cannot run $work/broken/bac2stk: ." "$work/err" ||
  fail "bac2stk cannot run: $(cat "$work/err")"
[ ! -s "$work/out" ] || fail "bac2stk cannot run: $(cat "$work/out")"
for args in "" "$work/none $stk" "-j 0 $bac $stk" "-x $bac $stk" "$bac"; do
  # shellcheck disable=SC2086
  "$script" $args >/dev/null 2>&1
  [ $? -eq 2 ] || fail "'$args' is not a usage error"
done
"$script" --help | grep -q '^usage: bac2stk-all \[-p\] \[-j N\] BACDIR STKDIR$' ||
  fail "--help"

# 2,000 tickers.
bac=$work/many/bac
stk=$work/many/stk
mkdir -p "$bac" "$stk"
for i in $(seq 2000); do
  printf '"12/31/99",1,2.50,3,4,5\r\n' >"$bac/T$i.BAC"
done
"$script" "$bac" "$stk" >"$work/out" 2>"$work/err" || fail "2,000: status $?"
[ "$(cat "$work/err")" = "2000 converted, 0 failed" ] ||
  fail "2,000: $(cat "$work/err")"
[ "$(cat "$stk"/*.STK | tr -d '\r' | sort | uniq -c | tr -s ' ')" = \
  ' 2000 "1999-12-31",2.5,3,4,5' ] || fail "2,000: the .STK files"

if command -v shellcheck >/dev/null; then
  shellcheck "$script" || fail "shellcheck"
fi

[ "$failed" -eq 0 ] && echo "bac2stk-all: passed"
exit "$failed"
