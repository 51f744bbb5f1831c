# SPDX-License-Identifier: MIT
# Windows runs that fail or meet another program (windows_test.sh): a run
# ended while it converts, every call of the file layer failed in turn, and
# a .STK another program holds open.
# Sourced by windows_test.sh, whose helpers and variables each case uses;
# case_NAME runs the case NAME.
# shellcheck shell=bash disable=SC2154,SC2034,SC2317  # shared with windows_test.sh

case_killed() {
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
      # The run waits on the FIFO: one that has ended already failed in Wine
      # itself (about one start in thousands under load), and goes again.
      for _ in 1 2; do
        "$wine_run" "$exe" "$(win bac)" "$(win stk)" IBM </dev/null >out 2>err &
        pid=$!
        for _ in $(seq 100); do
          ls -A stk | grep -q '^\.bac2stk-' && break
          kill -0 "$pid" 2>/dev/null || break
          sleep 0.1
        done
        ls -A stk | grep -q '^\.bac2stk-' && break
        kill -0 "$pid" 2>/dev/null && break
        wait "$pid"
      done
      ls -A stk | grep -q '^\.bac2stk-' ||
        fail "$way: no new file made ($(cat out err))"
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
}

case_faults() {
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
}

case_sharing() {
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
}
