#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The rules of the source tree (ARCHITECTURE.md): headers include no system
# header, a source that includes one says its system in its name, each
# folder includes only itself and the folders below it, and every source
# file carries its licence's SPDX line.
set -uo pipefail
cd "$1"
# The rules read git's list of files: an unpacked release has none.
[ "$(git rev-parse --show-toplevel 2>/dev/null)" = "$(pwd -P)" ] ||
  { echo "not a git checkout"; exit 77; }
failed=0
fail() { echo "$*"; failed=1; }

system_headers='<(unistd|fcntl|signal|termios|dirent|langinfo|pthread|windows|io|conio)\.h>|<sys/'
while IFS= read -r header; do
  if line=$(grep -nE "^#include $system_headers" "$header"); then
    fail "$header: a header includes a system header: $line"
  fi
done < <(git ls-files 'app/*.h' 'files/*.h' 'process/*.h' 'screen/*.h' \
           'terminal/*.h' 'util/*.h')

while IFS= read -r source; do
  case "$source" in *_posix.cc | *_win32.cc) continue ;; esac
  if grep -qE "^#include $system_headers" "$source"; then
    fail "$source: calls the system but its name does not say which"
  fi
done < <(git ls-files 'app/*.cc' 'files/*.cc' 'process/*.cc' 'screen/*.cc' \
           'terminal/*.cc' 'util/*.cc')

# Every source file says its licence.
while IFS= read -r source; do
  head -n 3 "$source" | grep -q 'SPDX-License-Identifier: MIT' ||
    fail "$source: no SPDX-License-Identifier line"
done < <(git ls-files '*.cc' '*.h' '*.cmake' '*.sh' '*CMakeLists.txt' 'scripts/*' \
           'tools/*' 'completion/*' 'man/*' 'debian/rules' '*.rc.in' \
           '*.manifest.in' '*.toml')

# Which folders each folder may include.
declare -A allowed=(
  [util]="util"
  [screen]="screen util"
  [process]="process util"
  [files]="files process util"
  [terminal]="terminal screen process util"
  [app]="app terminal files screen process util"
)
for folder in "${!allowed[@]}"; do
  while IFS=: read -r file _ include; do
    used=${include#*\"}
    used=${used%%/*}
    case " ${allowed[$folder]} " in
      *" $used "*) ;;
      *) fail "$file: $folder/ may not include $used/ ($include)" ;;
    esac
  done < <(git grep -n '^#include "' -- "$folder/")
done

[ "$failed" -eq 0 ] && echo "layout: every rule holds"
exit "$failed"
