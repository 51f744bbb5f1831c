#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The rules of the source tree (ARCHITECTURE.md): headers include no system
# header, a source that includes one says its system in its name, each
# folder includes only itself and the folders below it (the graph that
# CMakeLists.txt's bac2stk_folder calls draw, and ARCHITECTURE.md's table
# shows), every file ARCHITECTURE.md names exists, every replace rule has a
# test that names it (and tests/replace_rule_tests.md's table names only
# those), a system's or a processor's choice stands only in the sources
# made for it, one module starts threads and one counts processors, and
# every source file carries its licence's SPDX line.
set -uo pipefail
cd "$1"
# The rules read git's list of files: an unpacked release has none.
[ "$(git rev-parse --show-toplevel 2>/dev/null)" = "$(pwd -P)" ] ||
  { echo "not a git checkout"; exit 77; }
failed=0
fail() { echo "$*"; failed=1; }

folders=(util format screen process files terminal app batch)

# An include of anything but the C++ standard library and our own headers:
# a name with a dot or a folder (<poll.h>, <sys/stat.h>, <linux/magic.h>,
# <windows.h>, <iconv.h>, <term.h>). The processor's intrinsics come with
# the compiler, not the system.
is_system_include() {
  [[ $1 =~ ^#[[:space:]]*include[[:space:]]*\<([^>]*)\> ]] || return 1
  local name=${BASH_REMATCH[1]}
  [[ $name == *intrin.h ]] && return 1
  [[ $name == *[./]* ]]
}

# The check itself must see every kind of system header.
for line in '#include <iconv.h>' '#include <poll.h>' '#include <term.h>' \
  '#include <linux/magic.h>' '#include <sys/stat.h>' '#include <windows.h>' \
  '#include <stdio.h>' '#  include <unistd.h>'; do
  is_system_include "$line" || fail "layout test: misses $line"
done
for line in '#include <string>' '#include <cstdio>' '#include "util/ascii.h"' \
  '#include <emmintrin.h>'; do
  ! is_system_include "$line" || fail "layout test: takes $line for a system header"
done

system_includes() {
  local line
  while IFS= read -r line; do
    is_system_include "$line" && echo "$line"
  done <"$1"
}

# A source says in its name what it calls beyond the C++ library: the POSIX
# system, Linux alone, Windows, or iconv.
while IFS= read -r file; do
  found=$(system_includes "$file")
  [ -z "$found" ] && continue
  case "$file" in
    *.h) fail "$file: a header includes a system header: $found" ;;
    *_posix.cc | *_linux.cc | *_win32.cc | *_iconv.cc) ;;
    *) fail "$file: calls the system but its name does not say which: $found" ;;
  esac
done < <(git ls-files "${folders[@]/%//*.h}" "${folders[@]/%//*.cc}")

# A choice between systems is made by which twin CMake builds, never by an
# #if in a neutral source: the systems' macros stand only in _win32 and
# _linux sources and in the system-call table's own files; the processor's
# only in util/ and the line loop's fast path.
system_macro='(^|[^A-Za-z0-9_])(_WIN32|__linux__|BAC2STK_LINUX_CALLS)([^A-Za-z0-9_]|$)'
cpu_macro='(^|[^A-Za-z0-9_])(__(SSE[0-9_]*|AVX[0-9]*|x86_64|i386|aarch64|ARM_NEON)__|BAC2STK_AVX2_BLOCK)([^A-Za-z0-9_]|$)'
misplaced_choice() {  # FILE TEXT: the rule that TEXT breaks in FILE, if any
  if [[ $2 =~ ^#[[:space:]]*(if|ifdef|ifndef|elif).*($system_macro) ]]; then
    case "$1" in
      *_win32.cc | *_win32.h | *_linux.cc | files/file_calls_*) ;;
      *) echo "a system's choice outside its twin" ;;
    esac
  fi
  if [[ $2 =~ ^#[[:space:]]*(if|ifdef|ifndef|elif).*($cpu_macro) ]]; then
    case "$1" in
      util/* | app/line_conversion.cc) ;;
      *) echo "a processor's choice outside util/ and the fast path" ;;
    esac
  fi
}
# The check itself must see a choice, and leave the twins theirs.
for planted in '#ifdef _WIN32' '#if defined(__linux__)' '#  if BAC2STK_LINUX_CALLS' \
  '#elif defined(_WIN32)'; do
  [ -n "$(misplaced_choice batch/batch_program.cc "$planted")" ] ||
    fail "layout test: misses $planted"
  [ -z "$(misplaced_choice files/file_calls_posix.cc "$planted")" ] ||
    fail "layout test: refuses $planted in the table's own file"
done
[ -n "$(misplaced_choice files/text_reader.cc '#if defined(__SSE2__)')" ] ||
  fail "layout test: misses a processor's choice"
[ -z "$(misplaced_choice files/foo.h '#ifndef BAC2STK_FILES_FOO_WIN32_H_')" ] ||
  fail "layout test: takes a name that holds _WIN32 for the macro"
while IFS=: read -r file number text; do
  why=$(misplaced_choice "$file" "$text")
  [ -z "$why" ] || fail "$file:$number: $why: $text"
done < <(git grep -n -E "^#[[:space:]]*(if|ifdef|ifndef|elif)" -- \
           "${folders[@]/%//*.h}" "${folders[@]/%//*.cc}")

# One thread start (process/worker_thread*) and one processor count
# (files/processors*, with the system-call table's slot it asks on Linux):
# no other source starts a thread or counts them.
thread_start='std::thread([^_a-z]|$)|pthread_create|CreateThread|_beginthreadex'
processor_count='hardware_concurrency|_SC_NPROCESSORS|sched_getaffinity|GetSystemInfo|GetProcessAffinityMask'
while IFS=: read -r file number text; do
  case "$file" in
    process/worker_thread*) ;;
    *) fail "$file:$number: a thread start of its own: $text" ;;
  esac
done < <(git grep -n -E "$thread_start" -- "${folders[@]/%//*.h}" "${folders[@]/%//*.cc}")
while IFS=: read -r file number text; do
  case "$file" in
    files/processors* | files/file_calls_*) ;;
    *) fail "$file:$number: a processor count of its own: $text" ;;
  esac
done < <(git grep -n -E "$processor_count" -- "${folders[@]/%//*.h}" "${folders[@]/%//*.cc}")

# Every source file says its licence.
while IFS= read -r source; do
  head -n 3 "$source" | grep -q 'SPDX-License-Identifier: MIT' ||
    fail "$source: no SPDX-License-Identifier line"
done < <(git ls-files '*.cc' '*.h' '*.cmake' '*.sh' '*CMakeLists.txt' 'scripts/*' \
           'completion/*' 'man/*' 'debian/rules' '*.rc.in' \
           '*.manifest.in' '*.toml')

# The folder graph, from the one place it is written: the USES of each
# bac2stk_folder call in CMakeLists.txt.
declare -A uses=()
while read -r name deps; do
  uses[$name]=$deps
done < <(awk '
  /^bac2stk_folder\(/ { call = ""; inside = 1 }
  inside { call = call " " $0 }
  inside && /\)/ {
    inside = 0
    gsub(/[()]/, " ", call)
    n = split(call, word, /[ \t]+/)
    name = ""; deps = ""; in_uses = 0
    for (i = 1; i <= n; i++) {
      if (word[i] == "") continue
      if (name == "" && word[i] != "bac2stk_folder") { name = word[i]; continue }
      if (word[i] ~ /^[A-Z_]+$/) { in_uses = (word[i] == "USES"); continue }
      if (in_uses) { sub(/^bac2stk_/, "", word[i]); deps = deps " " word[i] }
    }
    print name deps
  }' CMakeLists.txt)
[ "${#uses[@]}" -eq "${#folders[@]}" ] ||
  fail "CMakeLists.txt: ${#uses[@]} bac2stk_folder calls for ${#folders[@]} folders"

# What a folder may include: itself and everything its USES reach.
reach() {
  local todo=("$1") seen=" " next
  while [ "${#todo[@]}" -gt 0 ]; do
    next=${todo[0]}
    todo=("${todo[@]:1}")
    case "$seen" in *" $next "*) continue ;; esac
    seen+="$next "
    read -ra more <<<"${uses[$next]:-}"
    todo+=("${more[@]}")
  done
  echo "$seen"
}
declare -A allowed=()
for folder in "${folders[@]}"; do
  allowed[$folder]=$(reach "$folder")
done

for folder in "${folders[@]}"; do
  while IFS=: read -r file _ include; do
    used=${include#*\"}
    used=${used%%/*}
    case "${allowed[$folder]}" in
      *" $used "*) ;;
      *) fail "$file: $folder/ may not include $used/ ($include)" ;;
    esac
  done < <(git grep -n '^#include "' -- "$folder/")
done

# ARCHITECTURE.md's folder table shows the same graph.
for folder in "${folders[@]}"; do
  row=$(grep -E "^\| \`$folder/\` \|" ARCHITECTURE.md) ||
    { fail "ARCHITECTURE.md: no row for $folder/"; continue; }
  shown=$(awk -F'|' '{print $4}' <<<"$row" | grep -oE '`[a-z]+/`' | tr -d '`/' |
          sort | tr '\n' ' ')
  want=$(tr ' ' '\n' <<<"${allowed[$folder]}" | grep -vx -e '' -e "$folder" |
         sort | tr '\n' ' ')
  [ "$shown" = "$want" ] ||
    fail "ARCHITECTURE.md: $folder/ may use '$want', its table says '$shown'"
done

# Every file ARCHITECTURE.md names is in the tree.
while IFS= read -r named; do
  [ -e "$named" ] || fail "ARCHITECTURE.md names $named, which is not in the tree"
done < <(grep -oE '`[A-Za-z0-9_.-]+/[A-Za-z0-9_./-]+\.(cc|h|sh|cmake|md|txt)`' ARCHITECTURE.md |
         tr -d '`' | sort -u)

# Every replace rule (P1.. in replace_rules_posix.cc, W1.. in
# replace_rules_win32.cc) has a test that says "Checks" it, and each row of
# tests/replace_rule_tests.md's table names only tests that do.
rule_table=tests/replace_rule_tests.md
checks=$(git grep -h -A3 -E '^// Checks [PW][0-9]' -- tests/ |
         awk '/^\/\/ Checks/ { ids = $0 } /^TEST/ { print $0 " " ids }')
for rules in files/replace_rules_posix.cc files/replace_rules_win32.cc; do
  while IFS= read -r id; do
    grep -qE "Checks .*\\b$id\\b" <<<"$checks" || fail "$rules: no test checks $id"
    row=$(grep -E "^\| $id \|" "$rule_table") ||
      { fail "$rule_table: no row for rule $id"; continue; }
    while IFS= read -r test; do
      suite=${test%%.*}
      name=${test#*.}
      grep -E "^TEST(_F)?\($suite, $name\)" <<<"$checks" |
        grep -qE "Checks .*\\b$id\\b" ||
        fail "$rule_table: $test does not say it checks $id"
    done < <(awk -F'|' '{print $4}' <<<"$row" | grep -oE '`[A-Za-z]+\.[A-Za-z0-9]+`' |
             tr -d '`')
  done < <(grep -oE '^// [PW][0-9]+\.' "$rules" | grep -oE '[PW][0-9]+')
done

[ "$failed" -eq 0 ] && echo "layout: every rule holds"
exit "$failed"
