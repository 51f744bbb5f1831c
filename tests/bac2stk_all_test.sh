#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# bac2stk-all on real folders of tickers: names that hold anything a file
# name may, folders named like options and reached through links, entries
# that are no file, names differing only in case, 300 tickers with a long
# STKDIR at -j 16, -u, a missing or broken bac2stk, wrong arguments, in
# tmux the progress line and Ctrl-C once and twice; shared folders with a
# stranger's entries, a process limit, a closed standard output, memory
# that runs out, SIGTERM and SIGHUP, the default -j under taskset, and -u
# on FAT's 2-second times.
# bac2stk_all_test.sh CASE SOURCE_DIR BAC2STK BAC2STK_ALL
set -uo pipefail
case_name=$1
source_dir=$2
bac2stk=$(realpath "$3")
all=$(realpath "$4")
sample=$source_dir/examples/IBM.BAC
expected=$source_dir/examples/IBM.STK
work=$(mktemp -d)
# Each tmux server of the terminal case is its own: one that is ending
# cannot take a new session.
socket=
# The FAT image the coarse case mounts.
fat=
trap '[ -z "$socket" ] || tmux -L "$socket" kill-server 2>/dev/null
  [ -z "$fat" ] || umount "$fat" 2>/dev/null
  rm -rf "$work"' EXIT
cd "$work" || exit 1
failed=0
fail() {
  echo "FAIL: $*"
  failed=1
}

# Runs bac2stk-all; leaves the status in $status, standard output and error
# in out and err.
run() {
  "$all" "$@" >out 2>err
  status=$?
}

expect() {
  [ "$status" -eq "$1" ] || fail "$2: status $status, not $1 ($(head -c 600 out err))"
}

same_as_sample() {
  cmp -s "$1" "$expected" || fail "$1 is not the sample's .STK"
}

# The report bac2stk gives for a .STK that is a folder.
folder_report() {
  printf 'Runtime error 005 at 0002:00A7. (%s: Is a directory)' "$1"
}

case $case_name in
  names)
    # Every name a file may have is one ticker, passed as it is, and shown
    # on one line of printable UTF-8.
    mkdir bac stk
    names=("C C" $'new\nline' 'E%F%' '^a^' '!x!' '-x' '--' $'c1\xc2\x9b'
      $'bidi\xe2\x80\xae' $'raw\xff\x9b' $'tab\tesc\e[2J' "'q'" '$(x)')
    for name in "${names[@]}" IBM ibm Ibm; do cp "$sample" "bac/$name.BAC"; done
    echo "not a history" >bac/notes.txt
    mkdir bac/FOLDER.BAC
    mkfifo bac/FIFO.BAC
    ln -s nowhere bac/DANGLING.BAC
    mkdir elsewhere
    ln -s ../elsewhere bac/LINKED.BAC
    # These fail on their .STK, a folder.
    for name in DDD $'bad\nname\xe2\x80\xae'; do
      cp "$sample" "bac/$name.BAC"
      mkdir "stk/$name.STK"
    done
    run -j 3 bac stk
    expect 1 "names"
    cat >expected_out <<EOF
DANGLING: status 2: Runtime error 002 at 0002:00C4. (bac/DANGLING.BAC: No such file or directory)
DDD: status 5: $(folder_report stk/DDD.STK)
FIFO: not converted: a FIFO, not a file
FOLDER: status 5: Runtime error 005 at 0002:00C4. (bac/FOLDER.BAC: Is a directory)
LINKED: status 5: Runtime error 005 at 0002:00C4. (bac/LINKED.BAC: Is a directory)
bad\\nname\\u202e: status 5: $(folder_report 'stk/bad\nname\u202e.STK')
EOF
    diff expected_out out || fail "names: the list"
    cat >expected_err <<'EOF'
bac2stk-all: warning: Ibm.BAC not converted: the same ticker as IBM.BAC but for letter case
bac2stk-all: warning: ibm.BAC not converted: the same ticker as IBM.BAC but for letter case
14 converted, 0 up to date, 6 failed
EOF
    diff expected_err err || fail "names: standard error"
    for name in "${names[@]}" IBM; do same_as_sample "stk/$name.STK"; done
    [ "$(find stk -mindepth 1 -maxdepth 1 -printf x | wc -c)" -eq 16 ] ||
      fail "names: stk holds $(ls -b stk)"
    ;;

  folders)
    # Folder names that look like options or find's actions are folders
    # after --; without it they are wrong arguments, and nothing is touched.
    for folder in -delete -2024; do
      mkdir -- "$folder" STK
      cp "$sample" "./$folder/A.BAC"
      run -- "$folder" STK
      expect 0 "-- $folder STK"
      same_as_sample STK/A.STK
      rm -f STK/A.STK
      run "$folder" STK
      expect 2 "$folder STK"
      [ ! -e STK/A.STK ] || fail "$folder STK converted"
      [ -e "$folder/A.BAC" ] || fail "$folder STK deleted a file"
      rm -rf -- "$folder" STK
    done
    # BACDIR and STKDIR through links.
    mkdir hist stk
    for name in A B C; do cp "$sample" "hist/$name.BAC"; done
    ln -s hist hist-link
    ln -s stk stk-link
    run hist-link stk-link
    expect 0 "through links"
    [ "$(cat err)" = "3 converted, 0 up to date, 0 failed" ] ||
      fail "through links: $(cat err)"
    for name in A B C; do same_as_sample "stk/$name.STK"; done
    # An empty folder converts nothing, and says so.
    mkdir empty
    run empty stk
    expect 0 "empty"
    [ "$(cat err)" = "0 converted, 0 up to date, 0 failed" ] || fail "empty: $(cat err)"
    ;;

  many)
    # 300 tickers, an STKDIR of 3.7 KB, 16 at once: each record whole and
    # right, whether all fail or half.
    stk=$work
    while [ "${#stk}" -lt 3700 ]; do stk=$stk/$(printf 'd%.0s' {1..200}); done
    mkdir -p "$stk" bac
    for i in $(seq -w 300); do
      cp "$sample" "bac/T$i.BAC"
      mkdir "$stk/T$i.STK"
    done
    run -j 16 bac "$stk"
    expect 1 "300 failing"
    for i in $(seq -w 300); do
      echo "T$i: status 5: $(folder_report "$stk/T$i.STK")"
    done >expected_out
    cmp -s expected_out out || fail "300 failing: the list differs ($(diff expected_out out | head -c 600))"
    [ "$(cat err)" = "0 converted, 0 up to date, 300 failed" ] ||
      fail "300 failing: $(cat err)"
    # Half of them with a .STK that can be written.
    for i in $(seq -w 1 2 300); do rmdir "$stk/T$i.STK"; done
    run -j 16 bac "$stk"
    expect 1 "150 failing"
    grep -v '^T[0-9]*[13579]: ' expected_out >expected_half
    cmp -s expected_half out || fail "150 failing: the list differs ($(diff expected_half out | head -c 600))"
    [ "$(cat err)" = "150 converted, 0 up to date, 150 failed" ] ||
      fail "150 failing: $(cat err)"
    for i in $(seq -w 1 2 300); do same_as_sample "$stk/T$i.STK"; done
    # Two pipes for each running child and no more: with 20 descriptors a
    # start waits for those of the runs before, and no ticker is lost.
    (ulimit -n 20 && exec "$all" -j 16 bac "$stk") >out 2>err
    status=$?
    expect 1 "150 failing in 20 descriptors"
    cmp -s expected_half out || fail "150 failing in 20 descriptors: $(head -c 600 out)"
    [ "$(cat err)" = "150 converted, 0 up to date, 150 failed" ] ||
      fail "150 failing in 20 descriptors: $(cat err)"
    ;;

  update)
    # -u converts what has no .STK or an older one, as make decides.
    mkdir bac stk
    for name in A B C D; do cp "$sample" "bac/$name.BAC"; done
    run bac stk
    expect 0 "first run"
    touch -d '2000-01-01' stk/A.STK stk/B.STK stk/C.STK stk/D.STK
    touch -d '1999-01-01' bac/A.BAC bac/B.BAC bac/C.BAC bac/D.BAC
    touch bac/B.BAC
    rm stk/D.STK
    run -u bac stk
    expect 0 "-u"
    [ "$(cat err)" = "2 converted, 2 up to date, 0 failed" ] || fail "-u: $(cat err)"
    for name in A C; do
      [ "$(date -r "stk/$name.STK" +%Y)" = 2000 ] || fail "-u converted $name"
    done
    same_as_sample stk/B.STK
    same_as_sample stk/D.STK
    run -u bac stk
    [ "$(cat err)" = "0 converted, 4 up to date, 0 failed" ] || fail "-u again: $(cat err)"
    ;;

  finding)
    # bac2stk beside bac2stk-all first, then on PATH, unless BAC2STK names
    # one; none, or one that cannot run: status 2, nothing converted.
    mkdir bac stk alone beside broken
    cp "$sample" bac/A.BAC
    cp "$all" alone/bac2stk-all
    cp "$all" beside/bac2stk-all
    cp "$bac2stk" beside/bac2stk
    printf '#!/nonexistent/sh\n' >broken/bac2stk
    chmod +x broken/bac2stk
    PATH=/usr/bin:/bin alone/bac2stk-all bac stk >out 2>err
    status=$?
    expect 2 "no bac2stk"
    grep -q '^bac2stk-all: cannot find bac2stk' err || fail "no bac2stk: $(cat err)"
    [ ! -e stk/A.STK ] || fail "no bac2stk: converted"
    PATH=$work/broken:/usr/bin:/bin alone/bac2stk-all bac stk >out 2>err
    status=$?
    expect 2 "broken bac2stk"
    grep -q "^bac2stk-all: cannot run $work/broken/bac2stk: ." err ||
      fail "broken bac2stk: $(cat err)"
    BAC2STK=$work/broken/bac2stk beside/bac2stk-all bac stk >out 2>err
    status=$?
    expect 2 "BAC2STK broken"
    [ ! -e stk/A.STK ] || fail "broken bac2stk: converted"
    PATH=$work/broken:/usr/bin:/bin beside/bac2stk-all bac stk >out 2>err
    status=$?
    expect 0 "bac2stk beside"
    same_as_sample stk/A.STK
    rm stk/A.STK
    PATH=$(dirname "$bac2stk"):/usr/bin:/bin alone/bac2stk-all bac stk >out 2>err
    status=$?
    expect 0 "bac2stk on PATH"
    same_as_sample stk/A.STK
    # A bac2stk that writes far more than a pipe holds on both streams: its
    # record is cut, nothing waits on a full pipe, and the run ends.
    cat >loud <<'EOF'
#!/bin/sh
[ "$1" = --version ] && exit 0
head -c 1000000 /dev/zero | tr '\0' x
printf '\n'
head -c 1000000 /dev/zero | tr '\0' y >&2
exit 3
EOF
    chmod +x loud
    BAC2STK=$work/loud timeout 60 "$all" -j 4 bac stk >out 2>err
    status=$?
    expect 1 "a loud bac2stk"
    [ "$(wc -c <out)" -lt 70000 ] && grep -q '^A: status 3: xxxxxxxxxx*$' out ||
      fail "a loud bac2stk: $(head -c 100 out)"
    ;;

  arguments)
    mkdir bac stk
    for args in "" "bac" "bac stk extra" "none stk" "bac none" "-j 0 bac stk" \
      "-j 10000 bac stk" "-x bac stk" "--jobs=2 bac stk" "-j"; do
      # shellcheck disable=SC2086
      run $args
      expect 2 "'$args'"
      [ ! -s out ] || fail "'$args' wrote $(cat out)"
    done
    run none stk
    [ "$(head -n 1 err)" = "bac2stk-all: none: No such file or directory" ] ||
      fail "none: $(cat err)"
    run --help
    expect 0 "--help"
    grep -q '^Usage: bac2stk-all \[-j N\] \[-u\] \[-q\] \[--from FILE\] \[--\] BACDIR STKDIR$' out ||
      fail "--help: $(cat out)"
    run --version
    expect 0 "--version"
    [ "$(head -n 1 out)" = "$("$bac2stk" --version | head -n 1 | sed 's/^bac2stk/bac2stk-all/')" ] ||
      fail "--version: $(cat out)"
    ;;

  terminal)
    # In tmux: the progress line while it runs, wiped before the list; in a
    # log, none. The children are held back by a bac2stk that waits first,
    # with Ctrl-C ignored while it waits and its own rule after.
    mkdir bac stk slow
    for i in $(seq 1 8); do cp "$sample" "bac/T$i.BAC"; done
    cat >slow/bac2stk <<EOF
#!/bin/sh
[ "\$1" = --version ] || { trap '' INT; sleep \${HOLD:-1}; trap - INT; }
exec '$bac2stk' "\$@"
EOF
    chmod +x slow/bac2stk
    starts=0
    screen_of() { tmux -L "$socket" capture-pane -p -t t; }
    wait_for() {
      local i
      for i in $(seq 100); do
        eval "$1" && return 0
        sleep 0.1
      done
      return 1
    }
    start() {
      rm -f status stk/*
      [ -z "$socket" ] || tmux -L "$socket" kill-server 2>/dev/null
      starts=$((starts + 1))
      socket=bac2stk-all-$$-$starts
      tmux -L "$socket" -f /dev/null new-session -d -s t -x 100 -y 20 \
        "cd '$work' && BAC2STK=slow/bac2stk HOLD=$1 '$all' -j 2 bac stk 2>&1; echo \"status \$?\" >status; sleep 60"
    }
    start 1
    wait_for 'screen_of | grep -q "^0/8, T2"' || fail "no progress line: $(screen_of)"
    wait_for 'screen_of | grep -q "^[2-7]/8, 0:0[0-9] left, T[3-8]"' ||
      fail "no time left: $(screen_of)"
    wait_for '[ -s status ]' || fail "no end"
    [ "$(cat status)" = "status 0" ] || fail "terminal: $(cat status)"
    [ "$(screen_of | sed '/^$/d')" = "8 converted, 0 up to date, 0 failed" ] ||
      fail "progress not wiped: $(screen_of)"
    # In a log, none of it.
    BAC2STK=slow/bac2stk HOLD=0 "$all" bac stk >out 2>err
    [ "$(cat err)" = "8 converted, 0 up to date, 0 failed" ] || fail "log: $(od -c err | head)"

    # Ctrl-C once: the two running finish, no more start.
    start 3
    wait_for 'screen_of | grep -q "^0/8, T2"' || fail "Ctrl-C: no start"
    tmux -L "$socket" send-keys -t t C-c
    wait_for '[ -s status ]' || fail "Ctrl-C once: no end"
    [ "$(cat status)" = "status 130" ] || fail "Ctrl-C once: $(cat status)"
    screen_of | grep -q "^2 converted, 0 up to date, 0 failed, 6 not started (Ctrl-C)$" ||
      fail "Ctrl-C once: $(screen_of)"
    same_as_sample stk/T1.STK
    same_as_sample stk/T2.STK
    [ "$(ls -A stk | wc -l)" -eq 2 ] || fail "Ctrl-C once: stk holds $(ls -A stk)"

    # Twice: the running ones end too, and leave nothing.
    start 3
    wait_for 'screen_of | grep -q "^0/8, T2"' || fail "Ctrl-C twice: no start"
    tmux -L "$socket" send-keys -t t C-c
    sleep 0.5
    tmux -L "$socket" send-keys -t t C-c
    wait_for '[ -s status ]' || fail "Ctrl-C twice: no end"
    [ "$(cat status)" = "status 130" ] || fail "Ctrl-C twice: $(cat status)"
    screen_of | grep -q "^T1: died of signal 15 (Terminated)$" ||
      fail "Ctrl-C twice: $(screen_of)"
    screen_of | grep -q "^0 converted, 0 up to date, 2 failed, 6 not started (Ctrl-C)$" ||
      fail "Ctrl-C twice: $(screen_of)"
    [ -z "$(ls -A stk)" ] || fail "Ctrl-C twice: stk holds $(ls -A stk)"
    ;;

  shared)
    # In a sticky folder that everyone may write to, bac2stk-all takes what
    # bac2stk takes: of case twins the runner's, not a stranger's that
    # sorts first; and with -u a stranger's .STK, or a stranger's link, is
    # never up to date: bac2stk gives its answer.
    [ "$(id -u)" = 0 ] || { echo "not root: no stranger's files"; exit 77; }
    stranger=65534
    mkdir bac stk
    chmod 1777 bac
    cp "$sample" bac/ibm.BAC
    printf '"01/02/95",1,2.5,3.5,4.5,5\r\n' >bac/IBM.BAC
    chown "$stranger" bac/IBM.BAC
    cp "$sample" stk/IBM.STK
    run bac stk
    expect 0 "a stranger's case twin"
    [ "$(cat err)" = "bac2stk-all: warning: IBM.BAC not converted: the same ticker as ibm.BAC but for letter case, and another user's in a shared folder
1 converted, 0 up to date, 0 failed" ] || fail "a stranger's case twin: $(cat err)"
    # The runner's own IBM.STK, found ignoring case, holds the runner's data.
    same_as_sample stk/IBM.STK
    [ "$(ls -A stk)" = IBM.STK ] || fail "a stranger's case twin: stk holds $(ls -A stk)"

    rm -rf bac stk
    mkdir bac stk
    chmod 1777 stk
    for name in A LNK OWN; do cp "$sample" "bac/$name.BAC"; done
    touch -d 2000-01-01 bac/*.BAC
    cp "$sample" stk/A.STK
    chown "$stranger" stk/A.STK
    cp /etc/hostname hostname.before
    ln -s /etc/hostname stk/LNK.STK
    chown -h "$stranger" stk/LNK.STK
    cp "$sample" stk/OWN.STK
    run -u bac stk
    expect 1 "-u beside a stranger's .STK and link"
    [ "$(cat err)" = "0 converted, 1 up to date, 2 failed" ] ||
      fail "-u beside a stranger's: $(cat err)"
    grep -q '^A: status 5: Runtime error 005 at ' out &&
      grep -q '^LNK: status 5: Runtime error 005 at ' out ||
      fail "-u beside a stranger's: $(cat out)"
    cmp -s hostname.before /etc/hostname || fail "-u wrote /etc/hostname"
    ;;

  limits)
    mkdir bac stk
    for i in $(seq -w 200); do cp "$sample" "bac/T$i.BAC"; done
    # A process limit: a start that finds none free waits for a run to end,
    # as for descriptors. Not root, whom the kernel does not hold to it, and
    # a uid of its own, so that no other test's processes count.
    if [ "$(id -u)" = 0 ]; then
      chmod 755 "$work"
      mkdir bin
      cp "$bac2stk" "$all" bin/
      chmod 755 bin bin/*
      user=$((60000 + $$ % 4000))
      chown -R "$user:$user" bac stk
      # The leak checker starts a process of its own at each end.
      ASAN_OPTIONS=detect_leaks=0 setpriv --reuid="$user" --regid="$user" \
        --clear-groups prlimit --nproc=8 bin/bac2stk-all -j 16 bac stk >out 2>err
      status=$?
      expect 0 "--nproc=8 -j 16"
      [ "$(cat err)" = "200 converted, 0 up to date, 0 failed" ] ||
        fail "--nproc=8: $(cat err) $(head -n 3 out)"
      for i in $(seq -w 200); do
        cmp -s "stk/T$i.STK" "$expected" || { fail "--nproc=8: T$i.STK"; break; }
      done
    fi

    # A closed standard output is a failed write, not SIGPIPE: the count
    # still comes, and the status says the list was lost.
    rm -rf stk
    mkdir stk stk/T100.STK
    { "$all" bac stk; echo $? >status; } 2>err | exec 0<&-
    [ "$(cat status)" = 1 ] || fail "a closed standard output: status $(cat status)"
    [ "$(cat err)" = "199 converted, 0 up to date, 1 failed" ] ||
      fail "a closed standard output: $(cat err)"

    # Memory that runs out ends it in 2, with one line and the runs under
    # way ended; never an abort. The sanitizers need more address space.
    if [ -z "${BAC2STK_SANITIZED:-}" ]; then
      mkdir many
      (cd many && seq -f 'T%05g.BAC' 20000 | xargs touch)
      out_of_memory=0
      for megabytes in 4 6 8 10; do
        rm -rf stk
        mkdir stk
        prlimit --as=$((megabytes << 20)) "$all" many stk >out 2>err
        status=$?
        case $status in
          2)
            [ "$(cat err)" = "bac2stk-all: out of memory" ] ||
              fail "--as ${megabytes} MB: $(head -c 300 err)"
            out_of_memory=1
            ;;
          0 | 1) ;;
          # Below what the loader needs to map the C++ run time, where it
          # is shared: the program never started.
          127) grep -q 'error while loading shared libraries' err ||
                 fail "--as ${megabytes} MB: status 127: $(head -c 300 err)" ;;
          *) fail "--as ${megabytes} MB: status $status: $(head -c 300 err)" ;;
        esac
        [ -z "$(find stk -name '.bac2stk-*')" ] ||
          fail "--as ${megabytes} MB left $(ls -A stk | head)"
      done
      [ "$out_of_memory" = 1 ] || fail "--as: memory never ran out"
    fi
    ;;

  signals)
    # SIGTERM and SIGHUP mid-batch: the runs under way (each held in
    # bac2stk, its .BAC a FIFO no one writes) are ended and leave nothing,
    # then come the list and the count, and the status is 128 + the signal.
    mkdir bac stk held slow
    for i in $(seq 1 6); do
      cp "$sample" "bac/T$i.BAC"
      mkfifo "held/T$i.BAC"
    done
    cat >slow/bac2stk <<EOF
#!/bin/sh
[ "\$1" = --version ] && exec '$bac2stk' --version
: >"started.\$3"
exec '$bac2stk' held "\$2" "\$3"
EOF
    chmod +x slow/bac2stk
    for signal in TERM:143 HUP:129; do
      name=${signal%:*}
      rm -f started.*
      BAC2STK=slow/bac2stk "$all" -j 2 bac stk >out 2>err &
      pid=$!
      for _ in $(seq 100); do
        [ "$(find . -maxdepth 1 -name 'started.*' | wc -l)" -eq 2 ] && break
        sleep 0.05
      done
      sleep 0.3
      kill "-$name" "$pid"
      wait "$pid"
      status=$?
      expect "${signal#*:}" "SIG$name"
      [ "$(cat out)" = "T1: died of signal 15 (Terminated)
T2: died of signal 15 (Terminated)" ] || fail "SIG$name: the list: $(cat out)"
      [ "$(cat err)" = "0 converted, 0 up to date, 2 failed, 4 not started (SIG$name)" ] ||
        fail "SIG$name: $(cat err)"
      [ -z "$(ls -A stk)" ] || fail "SIG$name: stk holds $(ls -A stk)"
    done

    # The default -j is the processors it may run on, as for bac2stk's own
    # workers: two under taskset -c 0-1 (the affinity mask is Linux's).
    if [ "$(nproc --all)" -ge 3 ] && [ "${BAC2STK_LINUX_CALLS:-}" = ON ]; then
      cat >slow/bac2stk <<EOF
#!/bin/sh
[ "\$1" = --version ] && exec '$bac2stk' --version
: >"running/\$\$"
ls running | wc -l >>counts
sleep 0.3
rm "running/\$\$"
exec '$bac2stk' "\$@"
EOF
      mkdir running
      BAC2STK=slow/bac2stk taskset -c 0-1 "$all" bac stk >out 2>err
      status=$?
      expect 0 "taskset -c 0-1"
      [ "$(sort -n counts | tail -n 1)" = 2 ] ||
        fail "taskset -c 0-1: $(sort -n counts | tail -n 1) at once"
    fi
    ;;

  coarse)
    # On FAT a file's time is kept to 2 s: a .BAC rewritten within them
    # after its conversion has the .STK's own time, and -u converts it
    # again rather than lose the change.
    command -v fusefat >/dev/null && command -v mkfs.vfat >/dev/null ||
      { echo "no fusefat"; exit 77; }
    mkdir mnt
    mkfs.vfat -C image 8192 >/dev/null &&
      fusefat -o rw+ image mnt >/dev/null 2>&1 && mountpoint -q mnt ||
      { echo "no FUSE"; exit 77; }
    fat=$work/mnt
    mkdir mnt/bac mnt/stk
    cp "$sample" mnt/bac/OLD.BAC
    touch -d '2000-01-01 00:00:00' mnt/bac/OLD.BAC
    line='"01/02/95",1,2.5,3.5,4.5,5'
    same_time=0
    for _ in $(seq 10); do
      cp "$sample" mnt/bac/NEW.BAC
      run mnt/bac mnt/stk
      expect 0 "on FAT"
      # Written anew: fusefat keeps a truncated file's old bytes.
      rm mnt/bac/NEW.BAC
      printf '%s\r\n' "$line" >mnt/bac/NEW.BAC
      if [ "$(stat -c %Y mnt/bac/NEW.BAC)" = "$(stat -c %Y mnt/stk/NEW.STK)" ]; then
        same_time=1
        break
      fi
    done
    [ "$same_time" = 1 ] || fail "on FAT: a .BAC rewritten at once never had the .STK's time"
    run -u mnt/bac mnt/stk
    expect 0 "-u on FAT"
    [ "$(cat err)" = "1 converted, 1 up to date, 0 failed" ] || fail "-u on FAT: $(cat err)"
    [ "$(cat mnt/stk/NEW.STK)" = "$(printf '"1995-01-02",2.5,3.5,4.5,5\r')" ] ||
      fail "-u on FAT: NEW.STK holds $(od -c mnt/stk/NEW.STK | head -n 3)"
    ;;

  *)
    echo "no case $case_name"
    exit 2
    ;;
esac

[ "$failed" -eq 0 ] && echo "bac2stk-all $case_name: passed"
exit "$failed"
