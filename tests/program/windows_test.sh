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

case $case_name in
  sample)
    cp "$source/examples/IBM.BAC" bac/
    printf 'old\r\n' >stk/IBM.STK
    run "$(win bac)" "$(win stk)" IBM
    expect_status 0 "sample"
    cmp -s stk/IBM.STK "$source/examples/IBM.STK" || fail "sample: wrong IBM.STK"
    [ "$(ls -A stk)" = IBM.STK ] || fail "sample: left $(ls -A stk)"
    [ ! -s err ] || fail "sample: wrote $(cat err)"
    # Relative names with "/", a ticker in other letters, folders with
    # blanks and a name outside ASCII, as typed in a shell.
    folder="my hist/b"$'\xc3\xa4'"ck"
    mkdir -p "$folder" "st k"
    cp "$source/examples/IBM.BAC" "$folder/"
    run "$folder" "st k" ibm
    expect_status 0 "relative names"
    cmp -s "st k/ibm.STK" "$source/examples/IBM.STK" ||
      fail "relative names: $(ls -A "st k")"
    ;;

  generated)
    need_linux
    for seed in 1 2 3; do
      generate "$seed" $((seed * 4000)) >"bac/GEN$seed.BAC"
      compare_with_linux "GEN$seed"
    done
    # A Ctrl-Z ends the data.
    { generate 4 100; printf '\x1a'; generate 5 100; } >bac/CTRLZ.BAC
    compare_with_linux CTRLZ
    ;;

  line_ends)
    need_linux
    generate 7 3000 >bac/CRLF.BAC
    tr -d '\n' <bac/CRLF.BAC >bac/CR.BAC
    tr -d '\r' <bac/CRLF.BAC >bac/LF.BAC
    for ticker in CRLF CR LF; do compare_with_linux "$ticker"; done
    cmp -s stk/CRLF.STK stk/CR.STK && cmp -s stk/CRLF.STK stk/LF.STK ||
      fail "line ends: CR, LF and CR LF convert differently"
    ;;

  large)
    need_linux
    # Past 16 MiB, where the Linux build starts to sync as it writes.
    generate 11 500000 >bac/BIG.BAC
    [ "$(stat -c %s bac/BIG.BAC)" -gt $((16 << 20)) ] || fail "large: too small"
    compare_with_linux BIG
    [ "$(stat -c %s stk/BIG.STK)" -gt $((10 << 20)) ] || fail "large: short output"
    ;;

  usage)
    run
    expect_status 1 "no arguments"
    lines_end_in_crlf "no arguments"
    grep -q '^Incorrect Parameter - INCORRECT PATH TO .BAC FILES$' err ||
      fail "no arguments: $(cat err)"
    grep -q '^EXAMPLE\.\.\. BAC2STK C:\\HIST\\BACKUP C:\\\$STKDATA IBM$' err ||
      fail "no arguments: no example"
    [ "$(wc -l <err)" -eq 6 ] || fail "no arguments: $(wc -l <err) lines"
    run "$(win missing)" "$(win stk)" IBM
    expect_status 1 "missing BACDIR"
    grep -q 'INCORRECT PATH TO .BAC FILES' err || fail "missing BACDIR: $(cat err)"
    run "$(win bac)" "$(win missing)" IBM
    expect_status 1 "missing STKDIR"
    grep -q 'INCORRECT PATH TO .STK FILES' err || fail "missing STKDIR: $(cat err)"
    printf 'old\r\n' >stk/IBM.STK
    run bac 'stk\' IBM
    expect_status 1 "missing .BAC"
    lines_end_in_crlf "missing .BAC"
    [ "$(tail -n 1 err)" = 'You used.. BAC2STK bac stk\ IBM' ] ||
      fail "missing .BAC: $(tail -n 1 err)"
    [ "$(cat stk/IBM.STK)" = $'old\r' ] || fail "missing .BAC: the .STK changed"
    for ticker in 'I*' 'IB?' 'x:y'; do
      cp "$source/examples/IBM.BAC" bac/
      run "$(win bac)" "$(win stk)" "$ticker"
      expect_status 1 "ticker $ticker"
    done
    run --help
    expect_status 0 "--help"
    lines_end_in_crlf "--help"
    grep -q '^Usage: bac2stk BACDIR STKDIR TICKER$' out ||
      fail "--help: $(cat out)"
    grep -qF 'BACDIR\TICKER.BAC into STKDIR\TICKER.STK.' out ||
      fail "--help: not Windows names: $(cat out)"
    # Windows has no manual pages: the statuses are in the zip's README.txt.
    grep -q 'operation: README\.txt$' out && ! grep -q 'man ' out ||
      fail "--help: the statuses not pointed to README.txt: $(cat out)"
    exe=$(dirname "$exe")/bac2stk-all.exe run --help
    expect_status 0 "bac2stk-all --help"
    lines_end_in_crlf "bac2stk-all --help"
    grep -qF '(each BACDIR\TICKER.BAC, any letter case)' out &&
      grep -qF 'into STKDIR\TICKER.STK with bac2stk' out ||
      fail "bac2stk-all --help: not Windows names: $(cat out)"
    run --version
    expect_status 0 "--version"
    lines_end_in_crlf "--version"
    [ "$(head -n 1 out)" = "bac2stk 1.0" ] || fail "--version: $(cat out)"
    ;;

  statuses)
    cp "$source/examples/IBM.BAC" bac/
    # A missing folder on the way: STKDIR names a file.
    printf 'x' >file
    run "$(win bac)" "$(win file)" IBM
    expect_status 3 "STKDIR a file"
    expect_report 003 0002:00A7 "STKDIR a file"
    # A read-only .STK is kept.
    printf 'old\r\n' >stk/IBM.STK
    chmod 444 stk/IBM.STK
    run "$(win bac)" "$(win stk)" IBM
    expect_status 5 "read-only .STK"
    expect_report 005 0002:00A7 "read-only .STK"
    [ "$(cat stk/IBM.STK)" = $'old\r' ] || fail "read-only .STK changed"
    chmod 644 stk/IBM.STK
    # A folder where the .STK should be.
    mkdir stk/DIR.STK
    cp bac/IBM.BAC bac/DIR.BAC
    run "$(win bac)" "$(win stk)" DIR
    expect_status 5 "folder .STK"
    # A folder where the .BAC should be: the new .STK is not put in place.
    mkdir bac/FOLD.BAC
    printf 'old\r\n' >stk/FOLD.STK
    run "$(win bac)" "$(win stk)" FOLD
    expect_status 5 "folder .BAC"
    expect_report 005 0002:00C4 "folder .BAC"
    [ "$(cat stk/FOLD.STK)" = $'old\r' ] || fail "folder .BAC: .STK changed"
    # Never the source: a .STK that is the .BAC itself.
    cp bac/IBM.BAC bac/SAME.BAC
    ln bac/SAME.BAC stk/SAME.STK
    run "$(win bac)" "$(win stk)" SAME
    expect_status 5 "the .BAC itself"
    expect_report 005 0002:00C4 "the .BAC itself"
    cmp -s stk/SAME.STK "$source/examples/IBM.BAC" || fail "the .BAC itself changed"
    [ -z "$(ls -A stk | grep bac2stk)" ] || fail "statuses: left $(ls -A stk)"
    ;;

  disk_full)
    # A drive of 256 KiB: a small file system, mapped as Q: in the prefix.
    mkdir -p small
    if ! mount -t tmpfs -o size=256k bac2stk-small small 2>/dev/null; then
      echo "cannot mount a small file system here"
      exit 77
    fi
    prefix=$(dirname "$wine_run")/wine
    ln -sfn "$work/small" "$prefix/dosdevices/q:"
    trap 'rm -f "$prefix/dosdevices/q:"; umount "$work/small"' EXIT
    generate 3 20000 >bac/FULL.BAC
    printf 'old\r\n' >small/FULL.STK
    run "$(win bac)" 'Q:\' FULL
    expect_status 101 "full drive"
    grep -q '^Runtime error 101 at 0002:01' out || fail "full drive: $(cat out)"
    [ "$(cat small/FULL.STK)" = $'old\r' ] || fail "full drive: .STK changed"
    [ "$(ls -A small)" = FULL.STK ] || fail "full drive: left $(ls -A small)"
    ;;

  devices)
    cp "$source/examples/IBM.BAC" bac/
    for ticker in CON con PRN AUX NUL nul.txt Aux.x COM1 com9 LPT1 lpt3 \
                  'CONIN$' 'CONOUT$' 'COM1 '; do
      run "$(win bac)" "$(win stk)" "$ticker"
      expect_status 1 "ticker $ticker"
      grep -q 'NAMED .BAC FILE NOT THERE' err || fail "ticker $ticker: $(cat err)"
    done
    # Not even with a file of that name there.
    printf '"01/02/95",1,2.5\r\n' >bac/NUL.BAC
    run "$(win bac)" "$(win stk)" NUL
    expect_status 1 "NUL.BAC a file"
    [ -z "$(ls -A stk)" ] || fail "devices: made $(ls -A stk)"
    ;;

  killed)
    # A run ended while it converts leaves the old .STK and nothing else.
    # Wine reports some of these ends as status 0 (SIGQUIT, TerminateProcess),
    # so only the files tell.
    for way in KILL QUIT TERM HUP TerminateProcess; do
      rm -f bac/IBM.BAC
      mkfifo bac/IBM.BAC
      exec 3<>bac/IBM.BAC
      printf 'old\r\n' >stk/IBM.STK
      if [ "$way" = TerminateProcess ]; then
        timeout 60 "$wine_run" "$helper" terminate "$(win stk)" \
          "$(win "$exe")" "$(win bac)" "$(win stk)" IBM </dev/null >out 2>err ||
          fail "$way: no new file made ($(cat err))"
      else
        "$wine_run" "$exe" "$(win bac)" "$(win stk)" IBM </dev/null >out 2>err &
        pid=$!
        for _ in $(seq 100); do
          ls -A stk | grep -q '^\.bac2stk-' && break
          sleep 0.1
        done
        ls -A stk | grep -q '^\.bac2stk-' || fail "$way: no new file made"
        # The file is marked for deletion just after it is made; a kill in
        # between leaves it to the next run's cleaner. The run then waits on
        # the FIFO, which is the moment to end it.
        sleep 0.5
        kill -"$way" "$pid"
        wait "$pid" 2>/dev/null
      fi
      exec 3>&-
      for _ in $(seq 50); do
        [ "$(ls -A stk)" = IBM.STK ] && break
        sleep 0.1
      done
      [ "$(ls -A stk)" = IBM.STK ] || fail "$way: left $(ls -A stk)"
      [ "$(cat stk/IBM.STK)" = $'old\r' ] || fail "$way: .STK changed"
    done
    ;;

  screen)
    # Wine's console in a tmux pane of 80 by 25: what the cells hold is drawn
    # on the pane, colours as ECMA-48 sequences.
    # A server of its own for each pane: a new one on the socket of a server
    # that is still going away may find it gone.
    panes=0
    tmux=()
    # Short: a socket's path has at most 107 characters.
    sockets=$(mktemp -d /tmp/bac2stk-windows.XXXXXX)
    end_all() {
      local n
      for n in $(seq "$panes"); do
        tmux -S "$sockets/$n" kill-server 2>/dev/null
      done
      rm -rf "$sockets"
      [ -z "${holder-}" ] || kill "$holder" 2>/dev/null
    }
    trap end_all EXIT
    cp "$source/examples/IBM.BAC" sample.BAC
    # Starts the program in a fresh pane; its status lands in the file status.
    start() {
      rm -f status
      [ "${#tmux[@]}" -eq 0 ] || "${tmux[@]}" kill-server 2>/dev/null
      panes=$((panes + 1))
      tmux=(tmux -S "$sockets/$panes" -f /dev/null)
      "${tmux[@]}" new-session -d -x 80 -y 25 -c "$work" \
        "$* \"$wine_run\" \"$exe\" bac stk IBM; echo \$? >status; sleep 600"
    }
    rows() { "${tmux[@]}" capture-pane -p | sed -n "$1p"; }
    # The last colour sequence on the pane before the first `$1`.
    colour_before() {
      local text
      text=$("${tmux[@]}" capture-pane -p -e)
      text=${text%%"$1"*}
      grep -o $'\e\\[[0-9;]*m' <<<"$text" | tail -n 1
    }
    cursor() { "${tmux[@]}" display -p '#{cursor_x},#{cursor_y}'; }
    # A .BAC that is a FIFO holds the conversion until its writer goes.
    hold() {
      rm -f bac/IBM.BAC
      mkfifo bac/IBM.BAC
      (exec 3<>bac/IBM.BAC; exec sleep 600) &
      holder=$!
    }
    release() {
      cat sample.BAC >bac/IBM.BAC
      kill "$holder"
      holder=
    }
    frame_top=$(printf '%21s\u250c' '')$(printf '\u2500%.0s' $(seq 34))$'\u2510'
    banner=$(printf '%21s\u2502  BAC2STK................Working  \u2502' '')

    hold
    start
    wait_for 'rows 11 | grep -q Working' || fail "screen: no banner: $(rows 1,25)"
    [ "$(rows 10)" = "$frame_top" ] || fail "screen: frame '$(rows 10)'"
    [ "$(rows 11)" = "$banner" ] || fail "screen: banner '$(rows 11)'"
    [ "$(cursor)" = 0,11 ] || fail "screen: cursor $(cursor) while held"
    # The frame white (15 on 0: bright), the banner light grey (7 on 0, the
    # console's default colours as Wine draws them).
    [ "$(colour_before $'\u250c')" = $'\e[97m' ] ||
      fail "screen: frame in $(colour_before $'\u250c' | cat -v)"
    [ "$(colour_before BAC2STK)" = $'\e[39m' ] ||
      fail "screen: banner in $(colour_before BAC2STK | cat -v)"
    "${tmux[@]}" send-keys C-c
    sleep 0.3
    release
    wait_for '[ -s status ]' || fail "screen: no end after Ctrl-C"
    [ "$(cat status)" = 255 ] || fail "screen: Ctrl-C gave status $(cat status)"
    [ "$(rows 1)" = "^C" ] || fail "screen: '$(rows 1)' after Ctrl-C"
    [ -z "$(rows 2,25 | tr -d ' \n')" ] || fail "screen: not cleared"
    [ "$(cursor)" = 0,1 ] || fail "screen: cursor $(cursor) after Ctrl-C"
    cmp -s stk/IBM.STK "$source/examples/IBM.STK" ||
      fail "screen: the conversion did not complete"

    # Without colours the console's own are used.
    hold
    start NO_COLOR=1
    wait_for 'rows 11 | grep -q Working' || fail "NO_COLOR: no banner"
    "${tmux[@]}" capture-pane -p -e | grep -q $'\e\\[97m' &&
      fail "NO_COLOR: white drawn: $(colour_before $'\u250c' | cat -v)"
    release
    wait_for '[ -s status ]' || fail "NO_COLOR: no end"
    [ "$(cat status)" = 0 ] || fail "NO_COLOR: status $(cat status)"
    [ -z "$(rows 1,25 | tr -d ' \n')" ] || fail "NO_COLOR: not cleared"
    [ "$(cursor)" = 0,0 ] || fail "NO_COLOR: cursor $(cursor) at the end"

    # The usage report replaces the banner.
    rm -f bac/IBM.BAC
    start
    wait_for '[ -s status ]' || fail "usage: no end"
    [ "$(cat status)" = 1 ] || fail "usage: status $(cat status)"
    [ "$(rows 1)" = "Incorrect Parameter - NAMED .BAC FILE NOT THERE" ] ||
      fail "usage: '$(rows 1)'"
    [ "$(rows 4)" = 'EXAMPLE... BAC2STK C:\HIST\BACKUP C:\$STKDATA IBM' ] ||
      fail "usage: '$(rows 4)'"
    [ "$(rows 6)" = "You used.. BAC2STK bac stk IBM" ] || fail "usage: '$(rows 6)'"
    [ "$(cursor)" = 0,6 ] || fail "usage: cursor $(cursor)"
    ;;

  package)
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
    ;;

  batch)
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
    ;;

  names)
    # Names as Windows spells them: a folder with blanks or dots at its end
    # is the folder without them, for the check and the open alike; a \\?\
    # folder may close with "\"; "Z:" is the drive's current folder; the
    # diagnostic line has "\" alone between parts.
    cp "$source/examples/IBM.BAC" bac/
    while IFS='|' read -r bac_folder stk_folder; do
      rm -f stk/IBM.STK
      run "$bac_folder" "$stk_folder" IBM
      expect_status 0 "folders '$bac_folder' '$stk_folder'"
      cmp -s stk/IBM.STK "$source/examples/IBM.STK" ||
        fail "folders '$bac_folder' '$stk_folder': $(ls -A stk)"
    done <<FOLDERS
bac |stk.
$(win bac). .|$(win stk)
$(win bac)\\|$(win stk)/
\\\\?\\$(win bac)\\|\\\\?\\$(win stk)\\
FOLDERS
    rm -f stk/IBM.STK
    (cd bac && timeout 60 "$wine_run" --retry "$exe" Z: "$(win ../stk)" IBM \
      </dev/null >../out 2>../err)
    status=$?
    expect_status 0 "Z:"
    cmp -s stk/IBM.STK "$source/examples/IBM.STK" || fail "Z:: $(ls -A stk)"
    chmod 444 stk/IBM.STK
    run "$(win bac)" "$(win stk | tr '\\' /)/" IBM
    chmod 644 stk/IBM.STK
    expect_status 5 "one separator"
    lines_end_in_crlf "one separator"
    [ "$(grep '^bac2stk: ' err)" = "bac2stk: $(win stk)\\IBM.STK: Access denied" ] ||
      fail "one separator: $(grep '^bac2stk: ' err)"
    # A run of separators is one, as the system reads it.
    mkdir ro2
    cp bac/IBM.BAC "bac/A B.BAC"
    printf 'old\r\n' >"ro2/A B.STK"
    chmod 444 "ro2/A B.STK"
    run 'bac\\' 'ro2//' 'A B'
    chmod 644 "ro2/A B.STK"
    expect_status 5 "doubled separators"
    lines_end_in_crlf "doubled separators"
    [ "$(grep '^bac2stk: ' err)" = 'bac2stk: ro2\A B.STK: Access denied' ] ||
      fail "doubled separators: $(grep '^bac2stk: ' err)"
    ;;

  faults)
    # Every call of the file layer fails in turn, with two error codes: each
    # run converts right, or ends in a report with the old .STK kept, and
    # leaves nothing beside it.
    cp "$source/examples/IBM.BAC" bac/
    printf 'old\r\n' >stk/IBM.STK
    BAC2STK_CALL_LOG=calls timeout 60 "$wine_run" --retry "$harness" \
      "$(win bac)" "$(win stk)" IBM </dev/null >out 2>err
    status=$?
    expect_status 0 "faults: no fault"
    cmp -s stk/IBM.STK "$source/examples/IBM.STK" || fail "faults: no fault"
    [ "$(wc -l <calls)" -gt 10 ] || fail "faults: calls $(cat calls)"
    # One folder for each run, many runs at once.
    one_fault() {
      local n=$1 code=$2 dir=f$1-$2
      mkdir -p "$dir/bac" "$dir/stk"
      cp bac/IBM.BAC "$dir/bac/"
      printf 'old\r\n' >"$dir/stk/IBM.STK"
      BAC2STK_FAULT="$n $code" timeout 60 "$wine_run" --retry "$harness" \
        "$(win "$dir/bac")" "$(win "$dir/stk")" IBM </dev/null \
        >"$dir/out" 2>"$dir/err"
      echo $? >"$dir/status"
    }
    export -f one_fault win
    export wine_run harness
    tr -d '\r' <calls >calls.lf && mv calls.lf calls
    total=$(wc -l <calls)
    # From the rename on, the new file may be in place.
    renamed_at=$(grep -n '^SetFileInformationByHandle' calls | tail -n 1 | cut -d: -f1)
    for code in 5 31; do seq "$total" | sed "s/\$/ $code/"; done |
      xargs -P 8 -L 1 bash -c 'one_fault "$0" "$1"'
    for code in 5 31; do
      for n in $(seq "$total"); do
        dir=f$n-$code
        call=$(sed -n "${n}p" calls)
        what="fault $call ($code)"
        tr -d '\r' <"$dir/err" | grep -q "^fault: $call\$" || fail "$what: not failed"
        [ "$(ls -A "$dir/stk")" = IBM.STK ] ||
          fail "$what: left $(ls -A "$dir/stk")"
        status=$(cat "$dir/status")
        if [ "$status" -eq 0 ]; then
          cmp -s "$dir/stk/IBM.STK" "$source/examples/IBM.STK" ||
            fail "$what: status 0, a wrong .STK"
          continue
        fi
        grep -q '^Runtime error [0-9]\{3\} at 0002:0' "$dir/out" ||
          fail "$what: status $status, report '$(cat "$dir/out")'"
        # Only the flush and the close after the rename come when the new
        # file is in place.
        if [ "$n" -ge "$renamed_at" ] &&
          cmp -s "$dir/stk/IBM.STK" "$source/examples/IBM.STK"; then
          continue
        fi
        [ "$(cat "$dir/stk/IBM.STK")" = $'old\r' ] ||
          fail "$what: status $status, the old .STK not kept"
      done
    done
    ;;

  sharing)
    # Another program holds the .STK open, for the whole run, with each
    # sharing mode: it is refused at the create check (5 at 0002:00A7)
    # unless the holder lets others write and delete it. Then it is
    # replaced where the volume renames over open files; elsewhere (Wine)
    # the holder is waited for, at the create check and at the rename,
    # before the run ends with 5 and the old .STK: never a late 5 without
    # the wait.
    cp "$source/examples/IBM.BAC" sample.BAC
    hold() {
      rm -f held
      "$wine_run" "$helper" hold "$(win stk/IBM.STK)" "$1" "$2" >held 2>&1 3>&- &
      holder=$!
      for _ in $(seq 200); do
        grep -q held held && return
        sleep 0.05
      done
      fail "sharing $1: not held ($(cat held))"
    }
    converts() {
      BAC2STK_CALL_LOG=calls timeout 60 "$wine_run" --retry "$harness" \
        "$(win bac)" "$(win stk)" IBM </dev/null >out 2>err
      status=$?
    }
    tries() { grep -c "^$1 " calls; }
    cp sample.BAC bac/IBM.BAC
    for sharing in 0 1 3 5 7; do
      printf 'old\r\n' >stk/IBM.STK
      rm -f calls
      hold "$sharing" 30000
      converts
      kill -KILL "$holder"
      wait "$holder" 2>/dev/null
      what="held with sharing $sharing"
      [ "$(ls -A stk)" = IBM.STK ] || fail "$what: left $(ls -A stk)"
      if [ "$sharing" -ne 7 ]; then
        expect_status 5 "$what"
        expect_report 005 0002:00A7 "$what"
      elif [ "$status" -eq 0 ]; then
        cmp -s stk/IBM.STK "$source/examples/IBM.STK" || fail "$what: wrong .STK"
      elif grep -q 0002:00A7 out; then
        expect_report 005 0002:00A7 "$what"
        [ "$(tries CreateFileW)" -ge 10 ] || fail "$what: an early 5 without the wait"
      else
        expect_report 005 0002:01F0 "$what"
        [ "$(tries SetFileInformationByHandle)" -ge 12 ] ||
          fail "$what: a late 5 without the wait"
      fi
      [ "$status" -eq 0 ] || [ "$(cat stk/IBM.STK)" = $'old\r' ] ||
        fail "$what: the old .STK not kept"
    done
    # A holder that comes after the create check and closes within 300 ms:
    # the rename waits for it. The .BAC, a FIFO, holds the conversion until
    # the holder has the file.
    for sharing in 3 7; do
      what="held for 300 ms with sharing $sharing"
      printf 'old\r\n' >stk/IBM.STK
      rm -f bac/IBM.BAC calls
      mkfifo bac/IBM.BAC
      exec 3<>bac/IBM.BAC
      converts 3>&- &
      runner=$!
      for _ in $(seq 100); do
        ls -A stk | grep -q '^\.bac2stk-' && break
        sleep 0.1
      done
      hold "$sharing" 300
      cat sample.BAC >&3
      exec 3>&-
      wait "$runner"
      status=$?
      wait "$holder" 2>/dev/null
      [ "$(cat out)" = "" ] || fail "$what: $(cat out)"
      [ "$(tries SetFileInformationByHandle)" -ge 6 ] ||
        fail "$what: the rename was not tried again"
      cmp -s stk/IBM.STK "$source/examples/IBM.STK" || fail "$what: not replaced"
      [ "$(ls -A stk)" = IBM.STK ] || fail "$what: left $(ls -A stk)"
    done
    rm -f bac/IBM.BAC
    ;;

  console)
    # Started alone on a console of its own (from Explorer), the program
    # waits for a key after its last screen; on a console it shares (from
    # cmd.exe, a script) it never does. The helper presses the key.
    cp "$source/examples/IBM.BAC" bac/
    console() {
      timeout 60 "$wine_run" --retry "$helper" new-console "$@" </dev/null >out 2>err
      status=$(sed -n 's/^status //p' out)
    }
    # A double-click: no arguments, the usage report, then the prompt on the
    # row below it.
    console "$(win "$exe")"
    grep -q '^waits for a key$' out || fail "double-click: no wait ($(cat out err))"
    [ "$status" = 1 ] || fail "double-click: status $status"
    grep -A1 '^You used\.\. BAC2STK *$' out | tail -n 1 | grep -q '^Press any key' ||
      fail "double-click: $(cat out)"
    # A folder dropped on it, and a whole call: the result, then the wait.
    console "$(win "$exe")" "$(win bac)"
    grep -q '^waits for a key$' out || fail "drop: no wait ($(cat out err))"
    grep -q 'INCORRECT PATH TO .STK FILES' out || fail "drop: $(cat out)"
    printf 'old\r\n' >stk/IBM.STK
    console "$(win "$exe")" "$(win bac)" "$(win stk)" IBM
    grep -q '^waits for a key$' out || fail "convert: no wait ($(cat out err))"
    [ "$status" = 0 ] || fail "convert: status $status"
    cmp -s stk/IBM.STK "$source/examples/IBM.STK" || fail "convert: not converted"
    chmod 444 stk/IBM.STK
    console "$(win "$exe")" "$(win bac)" "$(win stk)" IBM
    chmod 644 stk/IBM.STK
    grep -q '^waits for a key$' out || fail "failure: no wait ($(cat out err))"
    [ "$status" = 5 ] || fail "failure: status $status"
    grep -A1 '^Runtime error 005 at 0002:00A7\.' out | tail -n 1 |
      grep -q '^Press any key' || fail "failure: $(cat out)"
    # Sharing the console of the program that started it: no wait.
    console "$(win "$helper")" shared "$(win "$exe")" "$(win bac)" "$(win stk)" IBM
    grep -q 'Press any key' out && fail "shared: a wait ($(cat out))"
    [ "$status" = 0 ] || fail "shared: status $status ($(cat out err))"
    console "$(win "$helper")" shared "$(win "$exe")"
    grep -q 'Press any key' out && fail "shared usage: a wait ($(cat out))"
    grep -q 'NAMED .BAC FILE NOT THERE\|INCORRECT PATH' out ||
      fail "shared usage: $(cat out)"
    [ "$status" = 1 ] || fail "shared usage: status $status"
    # Who watches: on a console of its own, both programs wait only with
    # all three standard handles on it, whatever TERM says; with NUL, a file
    # or a pipe on any one (a scheduler job, a service wrapper, a script),
    # on a window station no one sees (a service's) and from cmd they never
    # do. Double-clicked, bac2stk.exe gives its
    # usage report (1), bac2stk-all.exe its usage message (2).
    all=$(dirname "$exe")/bac2stk-all.exe
    starts() {
      local handles=$1 term=$2 expected=$3
      shift 3
      local what="$* ($handles, TERM=$term)"
      if [ "$term" = unset ]; then
        (unset TERM && console --handles "$handles" "$@")
      else
        TERM=$term console --handles "$handles" "$@"
      fi
      status=$(sed -n 's/^status //p' out)
      if [ "$expected" = wait ]; then
        grep -q '^waits for a key$' out || fail "$what: no wait ($(cat out err))"
      else
        grep -q 'Press any key' out && fail "$what: a wait ($(cat out))"
      fi
    }
    for program in "$exe" "$all"; do
      usage=$([ "$program" = "$exe" ] && echo 1 || echo 2)
      program=$(win "$program")
      for term in unset dumb xterm; do
        starts ccc "$term" wait "$program"
        [ "$status" = "$usage" ] || fail "$program: status $status"
      done
      # cccu: the console's handles, on a window station no one sees.
      for handles in ncc cnc ccn fcc cfc ccf pcc cpc ccp nnn cccu; do
        starts "$handles" unset none "$program"
      done
      [ "$status" = "$usage" ] || fail "$program unseen: status $status"
      starts ccc unset none cmd.exe /c "$program"
      [ "$status" = "$usage" ] || fail "$program from cmd: status $status"
    done
    # bac2stk-all.exe given two folders dropped on it: its list and count,
    # then the wait.
    cp "$source/examples/IBM.BAC" bac/AAA.BAC
    printf 'old\r\n' >stk/IBM.STK
    chmod 444 stk/IBM.STK
    starts ccc unset wait "$(win "$all")" "$(win bac)" "$(win stk)"
    chmod 644 stk/IBM.STK
    [ "$status" = 1 ] || fail "drop on bac2stk-all: status $status"
    grep -A1 '^1 converted, 0 up to date, 1 failed' out | tail -n 1 |
      grep -q '^Press any key' || fail "drop on bac2stk-all: $(cat out)"
    grep -q 'IBM: status 5: Runtime error 005' out || fail "drop on bac2stk-all: no record: $(cat out)"
    ;;

  batch_break)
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
    ;;

  batch_speed)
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
    ;;

  batch_console)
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
    ;;

  *)
    echo "no case $case_name"
    exit 2
    ;;
esac

[ "$failures" -eq 0 ] || exit 1
echo "$case_name: passed"
