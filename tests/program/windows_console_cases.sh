# SPDX-License-Identifier: MIT
# The Windows program in Wine's console (windows_test.sh): the screen drawn
# on a tmux pane, and the wait for a key only where a person watches.
# Sourced by windows_test.sh, whose helpers and variables each case uses;
# case_NAME runs the case NAME.
# shellcheck shell=bash disable=SC2154,SC2034,SC2317  # shared with windows_test.sh

case_screen() {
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
}

case_console() {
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
}
