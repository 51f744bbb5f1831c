#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# cmake/wine-run's second run: a stand-in for Wine's loader (BAC2STK_WINE)
# fails as Wine does on its first start, or ends as a program does, and
# wine-run --retry must run again exactly where Wine failed.
#   wine_run_test.sh WINE_RUN WORK_DIR
set -uo pipefail
wine_run=$1 work=$2/wine_run
rm -rf "$work"
mkdir -p "$work/prefix"
cd "$work" || exit 1
touch prefix/.made
failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

# The loader: the first run of a case does what $FIRST says, a later one
# ends as "program" ends; each run is counted in the file runs.
cat >loader <<'LOADER'
#!/bin/sh
echo run >>runs
if [ "$(wc -l <runs)" -eq 1 ]; then
  case $FIRST in
    map) echo 'wine: failed to map the shared user data: c0000018' >&2; exit 1 ;;
    silent) exit 1 ;;
    ldso) echo 'Inconsistency detected by ld.so: dl-close.c: 1234' >&2; exit 127 ;;
    usage) echo 'Incorrect Parameter - NAMED .BAC FILE NOT THERE' >&2; exit 1 ;;
    report) echo 'Runtime error 005 at 0002:00A7.'; exit 5 ;;
  esac
fi
echo "out $*"
echo "err $*" >&2
exit 0
LOADER
chmod +x loader

# first-run  runs  status  what the program wrote
while read -r first runs status want; do
  rm -f runs
  FIRST=$first BAC2STK_WINE=$PWD/loader \
    "$wine_run" "$PWD/prefix" --retry prog.exe a b >out 2>err
  got=$?
  [ "$(wc -l <runs)" -eq "$runs" ] || fail "$first: $(wc -l <runs) runs, not $runs"
  [ "$got" -eq "$status" ] || fail "$first: status $got, not $status"
  [ "$(cat out err | tr '\n' '|')" = "$want" ] ||
    fail "$first: wrote '$(cat out err | tr '\n' '|')'"
done <<'CASES'
map 2 0 out prog.exe a b|err prog.exe a b|
silent 2 0 out prog.exe a b|err prog.exe a b|
ldso 2 0 out prog.exe a b|err prog.exe a b|
usage 1 1 Incorrect Parameter - NAMED .BAC FILE NOT THERE|
report 1 5 Runtime error 005 at 0002:00A7.|
none 1 0 out prog.exe a b|err prog.exe a b|
CASES

# Only one second run: Wine failing twice is the result.
cat >loader <<'LOADER'
#!/bin/sh
echo run >>runs
exit 1
LOADER
rm -f runs
BAC2STK_WINE=$PWD/loader "$wine_run" "$PWD/prefix" --retry prog.exe >out 2>err
got=$?
[ "$(wc -l <runs)" -eq 2 ] || fail "twice: $(wc -l <runs) runs"
[ "$got" -eq 1 ] || fail "twice: status $got"

[ "$failures" -eq 0 ] || exit 1
echo "wine-run: passed"
