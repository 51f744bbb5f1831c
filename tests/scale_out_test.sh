#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# bac2stk-all's lists, and the README's recipe that hands them out as
# shards:
#   lists  --list of names that hold blanks, newlines, escapes and UTF-8,
#          each back whole through --from, in two shards, to what a run of
#          the whole folder gives; names that are no ticker of BACDIR
#   ssh    the recipe through GNU parallel to two sshd on 127.0.0.1, each
#          with its own host key, configuration and port, and a host that
#          is down; every .STK back, the failures counted, a second run
#          with -u; skipped where sshd, ssh or parallel is missing
# scale_out_test.sh CASE SOURCE_DIR BAC2STK BAC2STK_ALL
set -uo pipefail
case_name=$1
source_dir=$2
# The bac2stk beside bac2stk-all on the hosts too.
export BAC2STK
BAC2STK=$(realpath "$3")
all=$(realpath "$4")
sample=$source_dir/examples/IBM.BAC
expected=$source_dir/examples/IBM.STK
work=$(mktemp -d)
pids=()
# shellcheck disable=SC2317  # run by the trap
cleanup() {
  local pid
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null && wait "$pid"; done
  rm -rf "$work"
}
trap cleanup EXIT
cd "$work" || exit 1
failed=0
fail() {
  echo "FAIL: $*"
  failed=1
}

# Each NUL-ended name of the list in $1 on a line of its own, escaped, in
# byte order: lists compared as sets.
names_of() {
  LC_ALL=C sort -z "$1" | xargs -0 -r printf '%q\n'
}

# The names a list should hold: the tickers of $@, NUL-ended.
list_of() {
  [ $# -eq 0 ] || printf '%s\0' "$@"
}

# Every .STK of the folder $1 is the sample's, and there are $2 of them.
all_converted() {
  local file count=0
  while IFS= read -r -d '' file; do
    cmp -s "$file" "$expected" || fail "$file is not the sample's .STK"
    count=$((count + 1))
  done < <(find "$1" -mindepth 1 -maxdepth 1 -type f -print0)
  [ "$count" -eq "$2" ] || fail "$1 holds $count .STK files, not $2"
}

# Odd names, each a ticker, and a pair of case twins.
odd_names=("C C" "  lead" $'new\nline' $'tab\t\e[2J' 'é t ü' '株式' $'raw\xff'
  '-x' '--from' "'q'" '$(touch x)' '*' 'TWIN')

case $case_name in
  lists)
    mkdir bac stk whole
    for name in "${odd_names[@]}" IBM; do cp "$sample" "bac/$name.BAC"; done
    cp "$sample" bac/twin.bac
    cp "$sample" bac/lower.bac
    mkfifo bac/FIFO.BAC
    mkdir stk/FAILS.STK whole/FAILS.STK
    cp "$sample" bac/FAILS.BAC
    "$all" --list bac >list 2>err
    status=$?
    [ "$status" -eq 0 ] || fail "--list: status $status ($(cat err))"
    [ "$(cat err)" = "bac2stk-all: warning: twin.bac not converted: the same ticker as TWIN.BAC but for letter case" ] ||
      fail "--list: standard error $(cat err)"
    # One of each pair of twins, the FIFO too (its run says why not), in
    # byte order of the .BAC names.
    list_of "${odd_names[@]}" IBM lower FIFO FAILS >want
    diff <(names_of want) <(names_of list) || fail "--list: the names"
    [ "$(tail -c 1 list | od -An -c | tr -d ' ')" = '\0' ] ||
      fail "--list: the last name is not NUL-ended"
    "$all" --list -q bac >quiet 2>err
    cmp -s list quiet && [ ! -s err ] || fail "--list -q: $(cat err)"

    # In two shards, one a file and one standard input: what a run of the
    # whole folder converts, and the same failures.
    "$all" -q bac whole >whole.out 2>whole.err
    whole_status=$?
    i=0
    : >shard1
    : >shard2
    while IFS= read -r -d '' name; do
      printf '%s\0' "$name" >>"shard$((i % 2 + 1))"
      i=$((i + 1))
    done <list
    "$all" --from shard1 bac stk >out1 2>err1
    status1=$?
    "$all" -j 3 --from - bac stk <shard2 >out2 2>err2
    status2=$?
    [ "$whole_status" -eq 1 ] && [ $((status1 | status2)) -eq 1 ] ||
      fail "shards: status $status1 and $status2, whole $whole_status"
    diff <(sed 's|(whole/|(stk/|' whole.out | LC_ALL=C sort) \
      <(cat out1 out2 | LC_ALL=C sort) ||
      fail "shards: the failures"
    grep -q '^FIFO: not converted: a FIFO, not a file$' whole.out ||
      fail "whole: $(cat whole.out)"
    awk '{ c += $1; u += $3; f += $7 } END { print c, u, f }' err1 err2 >sum
    [ "$(cat sum)" = "$(awk '{ print $1, $3, $7 }' whole.err)" ] ||
      fail "shards: counts $(cat err1 err2), whole $(cat whole.err)"
    diff <(cd whole && ls -A) <(cd stk && ls -A) || fail "shards: the .STK names"
    all_converted stk $((${#odd_names[@]} + 2))
    [ ! -e x ] && [ ! -e bac/x ] && [ ! -e stk/x ] || fail "a name was run"

    # Names that are no ticker of BACDIR: each a failure of its own, and
    # nothing reaches out of the folders.
    rm -rf stk && mkdir stk
    mkdir -p up/bac
    cp "$sample" up/ESCAPE.BAC
    list_of ../up/ESCAPE ESCAPE /etc/passwd . .. 'a\b' twin ibm MISSING \
      IBM IBM "" >bad
    "$all" --from bad bac stk >out 2>err
    status=$?
    [ "$status" -eq 1 ] || fail "bad names: status $status"
    cat >want <<'EOF'
: not converted: no .BAC file
.: not converted: not a ticker's name
..: not converted: not a ticker's name
../up/ESCAPE: not converted: not a ticker's name
/etc/passwd: not converted: not a ticker's name
ESCAPE: not converted: no .BAC file
MISSING: not converted: no .BAC file
a\b: not converted: not a ticker's name
ibm: not converted: the same ticker as IBM.BAC but for letter case
twin: not converted: the same ticker as TWIN.BAC but for letter case
EOF
    diff want out || fail "bad names: the list"
    # IBM, named twice, is converted once.
    [ "$(cat err)" = "1 converted, 0 up to date, 10 failed" ] ||
      fail "bad names: $(cat err)"
    [ "$(ls -A stk)" = IBM.STK ] && [ ! -e up/ESCAPE.STK ] ||
      fail "bad names: wrote $(ls -A stk up)"

    # -u from a list; an empty list converts nothing; a list that cannot
    # be read converts nothing and gives 2.
    "$all" -u --from list bac stk >out 2>err
    [ "$(cat err)" = "$((${#odd_names[@]} + 2)) converted, 1 up to date, 1 failed" ] ||
      fail "-u from a list: $(cat err)"
    "$all" -u --from list bac stk >out 2>err
    [ "$(cat err)" = "0 converted, $((${#odd_names[@]} + 3)) up to date, 1 failed" ] ||
      fail "-u from a list: $(cat err)"
    "$all" --from /dev/null bac stk >out 2>err
    status=$?
    [ "$status" -eq 0 ] && [ "$(cat err)" = "0 converted, 0 up to date, 0 failed" ] ||
      fail "an empty list: status $status, $(cat err)"
    rm -rf stk && mkdir stk
    "$all" --from none bac stk >out 2>err
    status=$?
    [ "$status" -eq 2 ] && [ "$(cat err)" = "bac2stk-all: none: No such file or directory" ] ||
      fail "no list: status $status, $(cat err)"
    "$all" --from bac bac stk >out 2>err
    status=$?
    [ "$status" -eq 2 ] || fail "a folder as the list: status $status, $(cat err)"
    [ -z "$(ls -A stk)" ] || fail "no list: converted $(ls -A stk)"
    "$all" --list none >out 2>err
    status=$?
    [ "$status" -eq 2 ] && [ ! -s out ] || fail "--list none: status $status"
    ;;

  ssh)
    PATH=$PATH:/usr/sbin:/sbin
    for tool in sshd ssh ssh-keygen parallel; do
      command -v "$tool" >/dev/null || { echo "skipped: no $tool here"; exit 77; }
    done
    # sshd must be root to let a client in as anyone; it then wants its
    # privilege separation folder, empty, which a package's boot script
    # makes.
    [ "$(id -u)" -eq 0 ] || { echo "skipped: sshd needs root here"; exit 77; }
    [ -d /run/sshd ] || mkdir -m 0755 /run/sshd ||
      { echo "skipped: no /run/sshd"; exit 77; }
    sshd=$(command -v sshd)
    # Nothing of the user's own: parallel's files in a home of its own, and
    # ssh told where every file is (-F), so it reads nothing under ~/.ssh
    # and writes no known_hosts there.
    export HOME=$work/home
    mkdir -p "$HOME"
    unset SSH_AUTH_SOCK
    own_ssh=$(getent passwd root | cut -d: -f6)/.ssh
    [ -e "$own_ssh" ] && had_ssh=1 || had_ssh=0
    ssh-keygen -q -t ed25519 -N '' -f host_key &&
      ssh-keygen -q -t ed25519 -N '' -f client_key || exit 1
    cp client_key.pub authorized_keys
    # sshd in the foreground, a child of this shell, so that it is stopped
    # and reaped here; a port in use is tried again with another.
    ports=()
    start_sshd() {
      local port i
      for _ in $(seq 20); do
        port=$((20000 + RANDOM % 40000))
        cat >"sshd_$1.conf" <<EOF
Port $port
ListenAddress 127.0.0.1
HostKey $work/host_key
PidFile none
AuthorizedKeysFile $work/authorized_keys
StrictModes no
PermitRootLogin prohibit-password
PasswordAuthentication no
KbdInteractiveAuthentication no
UsePAM no
UseDNS no
EOF
        : >"sshd_$1.log"
        "$sshd" -D -f "$work/sshd_$1.conf" -E "$work/sshd_$1.log" &
        pids+=($!)
        for i in $(seq 100); do
          if grep -q "^Server listening on 127.0.0.1 port $port" "sshd_$1.log"; then
            ports[$1]=$port
            return 0
          fi
          kill -0 "$!" 2>/dev/null || break
          sleep 0.05
        done
        kill "$!" 2>/dev/null
        wait "$!"
      done
      return 1
    }
    start_sshd 1 && start_sshd 2 ||
      { fail "no sshd started: $(cat sshd_*.log)"; exit 1; }
    # A host that is down, and leaves a mark for each time it is tried.
    cat >ssh_config <<EOF
Host host1
  Port ${ports[1]}
Host host2
  Port ${ports[2]}
Host down
  ProxyCommand sh -c 'echo >>$work/down.tried; exit 1'
Host *
  HostName 127.0.0.1
  User root
  IdentityFile $work/client_key
  IdentitiesOnly yes
  UserKnownHostsFile $work/known_hosts
  GlobalKnownHostsFile /dev/null
  StrictHostKeyChecking yes
  BatchMode yes
  ConnectTimeout 10
  LogLevel ERROR
EOF
    for port in "${ports[@]}"; do
      echo "[127.0.0.1]:$port $(cut -d' ' -f1,2 host_key.pub)"
    done >known_hosts
    ssh=(ssh -F "$work/ssh_config")
    "${ssh[@]}" host1 true 2>ssh.err && "${ssh[@]}" host2 true 2>>ssh.err ||
      { echo "skipped: cannot log in to the test's sshd: $(cat ssh.err sshd_1.log)"; exit 77; }

    mkdir bac stk
    for i in $(seq -f %04g 600); do cp "$sample" "bac/T$i.BAC"; done
    for name in "${odd_names[@]}"; do cp "$sample" "bac/$name.BAC"; done
    cp "$sample" bac/twin.bac
    mkdir stk/T0007.STK
    tickers=$((600 + ${#odd_names[@]}))

    # The README's recipe, the folders given whole, and a host that is down
    # among them: its shards go to the others. Status 1, tickers that
    # failed, is a shard done: only what did not run is retried.
    recipe() {
      "$all" --list "$work/bac" 2>list.err |
        parallel --will-cite --ssh "${ssh[*]}" --pipe --recend '\0' -N 250 \
          --retries 2 --sshlogin "$1" --joblog runs.log \
          "'$all' --from - -u '$work/bac' '$work/stk' || [ \$? -eq 1 ]" \
          >failed.txt 2>counts.txt
    }
    count() {
      awk '/ converted, .* failed$/ { c += $1; u += $3; f += $7 }
           END { print c + 0, u + 0, f + 0 }' counts.txt
    }
    recipe 1/host1,1/down,1/host2
    status=$?
    [ "$status" -eq 0 ] || fail "recipe: status $status ($(cat counts.txt))"
    [ "$(cat list.err)" = "bac2stk-all: warning: twin.bac not converted: the same ticker as TWIN.BAC but for letter case" ] ||
      fail "recipe: --list said $(cat list.err)"
    [ "$(cat failed.txt)" = "T0007: status 5: Runtime error 005 at 0002:00A7. ($work/stk/T0007.STK: Is a directory)" ] ||
      fail "recipe: failures $(cat failed.txt)"
    [ "$(count)" = "$((tickers - 1)) 0 1" ] || fail "recipe: counts $(cat counts.txt)"
    [ -s down.tried ] || fail "recipe: no shard went to the host that is down"
    # Three shards, each run to its end on a host that is up.
    awk -F '\t' 'NR > 1 { print $2, $7 }' runs.log | LC_ALL=C sort >shards
    [ "$(wc -l <shards)" -eq 3 ] && ! grep -qv '^host[12] 0$' shards ||
      fail "recipe: runs.log $(cat runs.log)"
    all_converted stk $((tickers - 1))
    [ ! -e stk/twin.STK ] && [ -e stk/TWIN.STK ] || fail "recipe: the twins"
    [ ! -e x ] && [ ! -e bac/x ] && [ ! -e stk/x ] || fail "recipe: a name was run"

    # Without --retries, a host that is down shows as 255 in runs.log,
    # which bac2stk-all never gives; its shards are left, and the recipe
    # again with -u converts what was left.
    rm -rf stk && mkdir stk
    "$all" --list "$work/bac" 2>/dev/null |
      parallel --will-cite --ssh "${ssh[*]}" --pipe --recend '\0' -N 250 \
        --sshlogin 1/host1,1/down --joblog runs.log \
        "$all" --from - -u "$work/bac" "$work/stk" >failed.txt 2>counts.txt
    status=$?
    lost=$(awk -F '\t' 'NR > 1 && $7 == 255' runs.log | wc -l)
    [ "$lost" -ge 1 ] && [ "$status" -eq "$lost" ] ||
      fail "down: status $status, runs.log $(cat runs.log)"
    read -r converted _ _ < <(count)
    [ "$((converted + 250 * lost))" -ge "$tickers" ] ||
      fail "down: $converted converted, $lost shards lost"
    recipe 1/host1,1/host2
    status=$?
    [ "$status" -eq 0 ] && [ "$(count)" = "$((tickers - converted)) $converted 0" ] ||
      fail "again with -u: status $status, $(cat counts.txt)"
    all_converted stk "$tickers"

    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null && wait "$pid"; done
    pids=()
    [ "$had_ssh" -eq 1 ] || [ ! -e "$own_ssh" ] || fail "ssh made $own_ssh"
    ;;

  *)
    echo "no case $case_name"
    exit 2
    ;;
esac

[ "$failed" -eq 0 ] && echo "scale out $case_name: passed"
exit "$failed"
