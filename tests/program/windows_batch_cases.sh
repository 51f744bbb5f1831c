# SPDX-License-Identifier: MIT
# bac2stk-all.exe (windows_test.sh): run from the zip cpack makes, on names
# cmd.exe would mangle, under a Ctrl-C, in Wine's console, and its speed
# beside xargs.
# Sourced by windows_test.sh, whose helpers and variables each case uses;
# case_NAME runs the case NAME.
# shellcheck shell=bash disable=SC2154,SC2034,SC2317  # shared with windows_test.sh

case_package() {
  # The zip that cpack makes, and bac2stk-all.exe run from it: it finds
  # bac2stk.exe beside itself.
  run --version
  version=${version-$(tr -d '\r' <out | sed -n '1s/^bac2stk //p')}
  # The same bytes under another umask; every entry dated by
  # SOURCE_DATE_EPOCH when it is set.
  for run in cpack cpack-077 cpack-dated; do
    (cd "$(dirname "$wine_run")" && umask 077 &&
      if [ "$run" = cpack ]; then umask 022; fi &&
      if [ "$run" = cpack-dated ]; then export SOURCE_DATE_EPOCH=1700000000; fi &&
      cpack -G ZIP -B "$work/$run" >/dev/null) || fail "package: cpack failed"
  done
  zip=bac2stk-$version-win64.zip
  cmp -s "cpack/$zip" "cpack-077/$zip" || fail "package: the zip depends on the umask"
  times=$(TZ=UTC zipinfo -T "cpack-dated/$zip" | awk '/^-/ { print $7 }' | sort -u)
  [ "$times" = 20231114.221320 ] || fail "package: times $times"
  unzip -q "cpack/$zip" -d .
  kit=bac2stk-$version-win64
  # In name order, with their modes.
  entries=$(zipinfo "cpack/$zip" | awk '/^-/ { print $1, $9 }' | tr '\n' ' ')
  [ "$entries" = "-rw-r--r-- $kit/LICENSE.txt -rw-r--r-- $kit/README.txt \
-rwxr-xr-x $kit/bac2stk-all.exe -rwxr-xr-x $kit/bac2stk.exe " ] ||
    fail "package: holds $entries"
  # Text for Notepad: every line ended by CR LF.
  for text in README.txt LICENSE.txt; do
    [ -s "$kit/$text" ] && ! grep -qv $'\r$' "$kit/$text" ||
      fail "package: $text is not CR LF text"
  done
  grep -qx "Version $version."$'\r' "$kit/README.txt" ||
    fail "package: README.txt does not give the version"
  # Whole on its own: nothing points to a file the zip does not hold, and
  # it tells when the window waits, the statuses, -j and -u, and where to
  # report bugs.
  ! grep -q 'README\.md\|man bac2stk' "$kit/README.txt" ||
    fail "package: README.txt points elsewhere: $(grep 'README\.md\|man ' "$kit/README.txt")"
  for told in 'Press any key' '^    -j N ' '^    -u ' '^    130  Ctrl-C' \
              '^    255  Ctrl-C or Ctrl-Break' '^Write to <[^>]*@[^>]*>'; do
    grep -q "$told" "$kit/README.txt" || fail "package: README.txt lacks '$told'"
  done
  # The version resource and the application manifest.
  for program in bac2stk bac2stk-all; do
    x86_64-w64-mingw32-objcopy -O binary --only-section=.rsrc "$kit/$program.exe" rsrc
    for value in FileVersion ProductVersion; do
      [ "$(strings -el -n 3 rsrc | grep -A1 -x "$value" | tail -n 1)" = "$version" ] ||
        fail "package: $program: no $value $version"
    done
    grep -q '<longPathAware[^>]*>true</longPathAware>' rsrc ||
      fail "package: $program: the manifest is not long path aware"
    grep -q 'supportedOS Id="{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}"' rsrc ||
      fail "package: $program: the manifest does not name Windows 10 and 11"
    # Nothing to install beside them: only the system's DLLs.
    dlls=$(x86_64-w64-mingw32-objdump -p "$kit/$program.exe" |
      sed -n 's/^.*DLL Name: //p' | sort | tr '\n' ' ')
    [ "$dlls" = "KERNEL32.dll msvcrt.dll " ] || fail "package: $program needs $dlls"
  done
  for ticker in AAA BBB ccc; do cp "$source/examples/IBM.BAC" "bac/$ticker.BAC"; done
  cp "$source/examples/IBM.BAC" bac/DDD.bac
  cp "$source/examples/IBM.BAC" bac/EEE.BACKUP
  printf 'old\r\n' >stk/DDD.STK
  chmod 444 stk/DDD.STK
  exe=$kit/bac2stk-all.exe run bac stk
  expect_status 1 "bac2stk-all"
  lines_end_in_crlf "bac2stk-all"
  [ "$(cat out)" = "DDD: status 5: Runtime error 005 at 0002:00A7. (stk\DDD.STK: Access denied)" ] ||
    fail "bac2stk-all: $(cat out)"
  [ "$(cat err)" = "3 converted, 0 up to date, 1 failed" ] || fail "bac2stk-all: $(cat err)"
  for ticker in AAA BBB ccc; do
    cmp -s "stk/$ticker.STK" "$source/examples/IBM.STK" ||
      fail "bac2stk-all: $ticker.STK"
  done
  [ ! -e stk/EEE.STK ] || fail "bac2stk-all: converted EEE.BACKUP"
  exe=$kit/bac2stk-all.exe run bac
  expect_status 2 "bac2stk-all with one folder"
}

case_batch() {
  # bac2stk-all.exe on names cmd.exe would mangle and names outside
  # ASCII, one failure, -u, 40 tickers at -j 8, and without bac2stk.exe.
  all=$(dirname "$exe")/bac2stk-all.exe
  # Runs it again, once, where Wine failed to start one of its children
  # (see cmake/wine-run): that ticker's record shows Wine's own words.
  run_again() {
    exe=$all run "$@"
    if grep -q 'wine: \|Inconsistency detected by ld.so' out; then
      exe=$all run "$@"
    fi
  }
  names=('E%F%' '%PATH%' '^a^' '!x!' 'a&b' 'C C' "it's" $'caf\u00e9' $'bidi\u202e' '-x')
  for name in "${names[@]}" DDD; do cp "$source/examples/IBM.BAC" "bac/$name.BAC"; done
  mkdir stk/DDD.STK
  run_again -j 3 bac stk
  expect_status 1 "names"
  lines_end_in_crlf "names"
  [ "$(cat out)" = "DDD: status 5: Runtime error 005 at 0002:00A7. (stk\DDD.STK: Access denied)" ] ||
    fail "names: $(cat out)"
  [ "$(cat err)" = "${#names[@]} converted, 0 up to date, 1 failed" ] || fail "names: $(cat err)"
  for name in "${names[@]}"; do
    cmp -s "stk/$name.STK" "$source/examples/IBM.STK" || fail "names: $name.STK"
  done
  touch -d '1999-01-01' bac/*.BAC
  touch "bac/^a^.BAC"
  exe=$all run -u -j 3 bac stk
  lines_end_in_crlf "-u"
  [ "$(cat err)" = "1 converted, $((${#names[@]} - 1)) up to date, 1 failed" ] ||
    fail "-u: $(cat err)"
  rm -rf bac stk
  mkdir bac stk
  for i in $(seq -w 40); do cp "$source/examples/IBM.BAC" "bac/T$i.BAC"; done
  run_again -j 8 bac stk
  expect_status 0 "40 tickers"
  lines_end_in_crlf "40 tickers"
  [ "$(cat err)" = "40 converted, 0 up to date, 0 failed" ] || fail "40 tickers: $(cat err)"
  # The list of --list, in two halves: one from a file, one from
  # standard input.
  exe=$all run --list bac
  expect_status 0 "--list"
  [ "$(tr '\0' '\n' <out | head -n 1)" = T01 ] && [ "$(tr -cd '\0' <out | wc -c)" -eq 40 ] ||
    fail "--list: $(od -c out | head -n 3)"
  head -c 80 out >first
  tail -c +81 out >second
  rm -rf stk
  mkdir stk
  exe=$all run --from first bac stk
  [ "$(tr -d '\r' <err)" = "20 converted, 0 up to date, 0 failed" ] || fail "--from first: $(cat err)"
  timeout 60 "$wine_run" --retry "$all" --from - bac stk <second >out 2>err
  [ "$(tr -d '\r' <err)" = "20 converted, 0 up to date, 0 failed" ] || fail "--from -: $(cat err)"
  [ "$(ls stk | wc -l)" -eq 40 ] || fail "--from: stk holds $(ls stk)"
  # A run that lasts holds no other run's pipes (each child inherits its
  # own alone, though several start at once): while the first waits on
  # its .BAC, a FIFO, the 30 others at -j 4 all run and end.
  rm -rf bac stk
  mkdir bac stk
  for i in $(seq -w 30); do cp "$source/examples/IBM.BAC" "bac/T$i.BAC"; done
  mkfifo bac/A0.BAC
  exec 3<>bac/A0.BAC
  rm -f status
  (exe=$all run -q -j 4 bac stk; echo "$status" >status) 3>&- &
  wait_for '[ "$(ls stk | grep -c "^T.*\.STK$")" = 30 ]' ||
    fail "one run held: the others stalled at $(ls stk | grep -c STK)"
  cat "$source/examples/IBM.BAC" >&3
  exec 3>&-
  wait
  [ "$(cat status)" = 0 ] || fail "one run held: status $(cat status) ($(cat out err))"
  cmp -s stk/A0.STK "$source/examples/IBM.STK" || fail "one run held: A0.STK"
  mkdir alone
  cp "$all" alone/
  exe=alone/bac2stk-all.exe run bac stk
  expect_status 2 "no bac2stk.exe"
  grep -q '^bac2stk-all: cannot find bac2stk' err || fail "no bac2stk.exe: $(cat err)"
}

case_batch_break() {
  # A Ctrl-C mid-batch, sent to the console bac2stk-all.exe and its runs
  # share: the converted count is the .STK files written, whatever status
  # Wine reports for a run the Ctrl-C ended (0 where Windows gives
  # 0xC000013A), and every other run started is listed.
  all=$(dirname "$exe")/bac2stk-all.exe
  for i in $(seq -w 200); do cp "$source/examples/IBM.BAC" "bac/T$i.BAC"; done
  for jobs in 4 15; do
    rm -f stk/*
    timeout 120 "$wine_run" --retry "$helper" new-console "$(win "$helper")" \
      ctrl-c "$(win stk)" 10 "$(win "$all")" -q -j "$jobs" "$(win bac)" \
      "$(win stk)" </dev/null >out 2>err
    what="Ctrl-C at -j $jobs"
    status=$(sed -n 's/^status //p' out)
    [ "$status" = 130 ] || fail "$what: status $status ($(cat out err))"
    count=$(grep -o '^[0-9]* converted, 0 up to date, [0-9]* failed, [0-9]* not started (Ctrl-C)' out)
    [ -n "$count" ] || fail "$what: no count ($(cat out))"
    read -r converted _ _ _ _ _ failed _ not_started _ <<<"${count//,/}"
    written=$(find stk -name '*.STK' | wc -l)
    [ "$converted" = "$written" ] ||
      fail "$what: $converted converted, $written .STK written"
    [ $((converted + failed + not_started)) = 200 ] || fail "$what: $count"
    [ -z "$(ls -A stk | grep -v '\.STK$')" ] || fail "$what: left $(ls -A stk)"
  done
}

case_batch_speed() {
  # bac2stk-all.exe -j 15 against xargs -P 15 of bac2stk.exe under the
  # same Wine, 500 tickers, in turn: a table, no verdict. Minutes on a
  # small machine, so only with BAC2STK_BENCH=1.
  if [ "${BAC2STK_BENCH-}" != 1 ]; then
    echo "set BAC2STK_BENCH=1 to time bac2stk-all.exe against xargs"
    exit 77
  fi
  all=$(dirname "$exe")/bac2stk-all.exe
  tickers=${BAC2STK_BENCH_TICKERS-500} rounds=${BAC2STK_BENCH_ROUNDS-3}
  for i in $(seq -w "$tickers"); do cp "$source/examples/IBM.BAC" "bac/T$i.BAC"; done
  # The wall time of "$@" in seconds, in $seconds; every .STK written.
  timed() {
    rm -f stk/*
    local start
    start=$(date +%s.%N)
    "$@" >/dev/null 2>&1
    seconds=$(awk -v a="$(date +%s.%N)" -v b="$start" 'BEGIN { print a - b }')
    [ "$(ls stk | wc -l)" = "$tickers" ] || fail "$1: $(ls stk | wc -l) written"
  }
  each_by_xargs() {
    ls bac | sed 's/\.BAC$//' |
      TERM=dumb xargs -P 15 -I{} "$wine_run" "$exe" "$(win bac)" "$(win stk)" {}
  }
  printf '%-6s %12s %8s %6s\n' round bac2stk-all xargs ratio
  for round in $(seq "$rounds"); do
    timed "$wine_run" "$all" -q -j 15 "$(win bac)" "$(win stk)"
    a=$seconds
    timed each_by_xargs
    b=$seconds
    printf '%-6s %12.2f %8.2f %6.2f\n' "$round" "$a" "$b" \
      "$(awk -v a="$a" -v b="$b" 'BEGIN { print a / b }')"
  done
}

case_batch_console() {
  # bac2stk-all.exe in Wine's console in a tmux pane: the progress line
  # while two tickers are held (their .BAC files are FIFOs that hold the
  # conversions until their writers go), wiped before the count. (Wine's
  # console here passes Ctrl-C on to none of the programs of a pane that
  # reads no console input of its own, so Ctrl-C is left to a Windows
  # machine.)
  all=$(dirname "$exe")/bac2stk-all.exe
  sockets=$(mktemp -d /tmp/bac2stk-windows.XXXXXX)
  holders=()
  end_all() {
    tmux -S "$sockets/pane" kill-server 2>/dev/null
    rm -rf "$sockets"
    [ "${#holders[@]}" -eq 0 ] || kill "${holders[@]}" 2>/dev/null
  }
  trap end_all EXIT
  for i in 3 4 5 6; do cp "$source/examples/IBM.BAC" "bac/T$i.BAC"; done
  for fifo in bac/T1.BAC bac/T2.BAC; do
    mkfifo "$fifo"
    (exec 3<>"$fifo"; exec sleep 600) &
    holders+=($!)
  done
  tmux -S "$sockets/pane" -f /dev/null new-session -d -x 100 -y 25 -c "$work" \
    "\"$wine_run\" \"$all\" -j 2 bac stk; echo \$? >status; sleep 600"
  pane() { tmux -S "$sockets/pane" capture-pane -p | sed '/^$/d'; }
  wait_for '[ "$(pane)" = "0/6, T2" ]' || fail "no progress line: $(pane)"
  for fifo in bac/T1.BAC bac/T2.BAC; do cat "$source/examples/IBM.BAC" >"$fifo"; done
  kill "${holders[@]}"
  holders=()
  wait_for '[ -s status ]' || fail "no end: $(pane)"
  [ "$(cat status)" = 0 ] || fail "status $(cat status)"
  [ "$(pane)" = "6 converted, 0 up to date, 0 failed" ] || fail "progress not wiped: $(pane)"
}
