#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The Windows program under Wine, on real files and in a console:
#   windows_test.sh CASE WINE_RUN EXE SOURCE_DIR WORK_DIR [LINUX_BAC2STK]
# WINE_RUN runs a Windows program in the build's prefix (cmake/wine-run).
# The cases that compare with the Linux build's output are skipped (77)
# without LINUX_BAC2STK.
set -uo pipefail
# tmux draws the console's glyphs, and Wine spells file names, in UTF-8 only
# under a UTF-8 locale.
export LC_ALL=C.UTF-8
# A Windows console has no TERM, but Wine hands the caller's on (a CI
# runner's or an editor's "dumb"): the cases that depend on it set it.
unset TERM
case_name=$1 wine_run=$2 exe=$3 source=$4 work=$5 linux=${6-}
# The fault harness and the helper programs (tests/windows.cmake).
harness=${BAC2STK_FAULT_HARNESS-}
helper=${BAC2STK_WINDOWS_HELPER-}
work=$work/$case_name
rm -rf "$work"
mkdir -p "$work/bac" "$work/stk"
cd "$work" || exit 1
failures=0

fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

# The Windows name of a path of this machine, through Wine's drive Z:.
win() {
  local path
  path=$(realpath -m "$1")
  printf 'Z:%s' "${path//\//\\}"
}

# Runs the program with the given arguments, no console (the output is a
# file); leaves the status in $status, standard output and error in out and
# err. A run that Wine failed to start or to end is made again (see
# cmake/wine-run).
run() {
  timeout 60 "$wine_run" --retry "$exe" "$@" </dev/null >out 2>err
  status=$?
}

# Lines written to standard output and error end in CR LF, as Windows
# programs end them; takes the CRs off for the checks that follow.
lines_end_in_crlf() {
  local file
  for file in out err; do
    if grep -q $'[^\r]$\|^$' "$file"; then
      fail "$1: $file has lines without CR: $(head -c 200 "$file" | cat -A)"
    fi
    tr -d '\r' <"$file" >"$file.lf" && mv "$file.lf" "$file"
  done
}

expect_status() {
  [ "$status" -eq "$1" ] || fail "$2: status $status, not $1 ($(head -c 300 out err))"
}

expect_report() {
  local line
  line=$(cat out)
  [ "$line" = "Runtime error $1 at $2."$'\r' ] || fail "$3: report '$line'"
}

# Waits up to 10 s for the shell condition `$1`.
wait_for() {
  for _ in $(seq 200); do
    eval "$1" && return 0
    sleep 0.05
  done
  return 1
}

need_linux() {
  if [ -z "$linux" ] || [ ! -x "$linux" ]; then
    echo "no Linux build to compare with"
    exit 77
  fi
}

# A history of $2 lines of mixed layouts, seeded with $1: ordinary lines,
# fields of every length, few and many fields, blanks and tabs at the start,
# empty lines, long lines, quotes and commas, lines ended by CR LF.
generate() {
  awk -v seed="$1" -v lines="$2" 'BEGIN {
    srand(seed)
    for (i = 0; i < lines; i++) {
      r = rand()
      m = int(rand() * 12) + 1; d = int(rand() * 28) + 1; y = int(rand() * 100)
      date = sprintf("\"%02d/%02d/%02d\"", m, d, y)
      if (r < 0.70) {
        line = sprintf("%s,%d,%.3f,%.2f,%.3f,%d", date, i, rand() * 500,
                       rand() * 50, rand(), int(rand() * 100000))
      } else if (r < 0.75) {
        line = date
      } else if (r < 0.80) {
        line = sprintf("%s,1,%.9f,%d.,.%d,%d,7,8,9", date, rand(), i, i, i)
      } else if (r < 0.83) {
        line = ""
      } else if (r < 0.86) {
        line = " "
      } else if (r < 0.88) {
        line = "\t" date ",1,2.5"
      } else if (r < 0.91) {
        line = " " date ",1,2.50,3.50,4.50,5"
      } else if (r < 0.94) {
        s = ""
        for (k = 0; k < int(rand() * 300); k++) s = s "x"
        line = date "," s ",1.50,2.50,3.50,4"
      } else if (r < 0.97) {
        line = date ",\"a,b\",2.5,3.5,4.5,5"
      } else {
        line = sprintf("\"%d/%d/%02d\",12.5,1.5,2.5,3.5,%d", m, d, y, i)
      }
      printf "%s\r\n", line
    }
  }'
}

# Converts bac/$1.BAC with both builds; the outputs must be the same bytes.
compare_with_linux() {
  local ticker=$1
  mkdir -p linux
  "$linux" bac linux "$ticker" </dev/null >/dev/null 2>&1 ||
    fail "$ticker: the Linux build failed"
  run "$(win bac)" "$(win stk)" "$ticker"
  expect_status 0 "$ticker"
  cmp -s "linux/$ticker.STK" "stk/$ticker.STK" ||
    fail "$ticker: the outputs differ"
}

# The cases, by concern: each file defines case_NAME for the case NAME.
# shellcheck source=tests/program/windows_files_cases.sh
. "$source/tests/program/windows_files_cases.sh"
# shellcheck source=tests/program/windows_faults_cases.sh
. "$source/tests/program/windows_faults_cases.sh"
# shellcheck source=tests/program/windows_console_cases.sh
. "$source/tests/program/windows_console_cases.sh"
# shellcheck source=tests/program/windows_batch_cases.sh
. "$source/tests/program/windows_batch_cases.sh"
if ! declare -F "case_$case_name" >/dev/null; then
  echo "no case $case_name"
  exit 2
fi
"case_$case_name"

[ "$failures" -eq 0 ] || exit 1
echo "$case_name: passed"
