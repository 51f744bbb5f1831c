#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The zsh and fish completions, each in its own shell: fish through
# `complete -C`, zsh typed into an interactive zsh in tmux, Tab pressed.
# completion_shells_test.sh COMPLETION_DIR zsh|fish
set -uo pipefail
completion_dir=$(realpath "$1")
shell=$2
home=$(mktemp -d)
socket=bac2stk-completion-$$
# shellcheck disable=SC2317  # run by the trap
cleanup() {
  [ "$shell" = zsh ] && tmux -L "$socket" kill-server 2>/dev/null
  rm -rf "$home"
}
trap cleanup EXIT
cd "$home" || exit 1
mkdir -p hist/backup stkdata "my hist" hist/backup/FOLDER.BAC
for name in IBM.BAC INTC.bac ibmx.Bac MSFT.BAC notes.txt .BAC; do
  : >"hist/backup/$name"
done
: >"my hist/AAPL.BAC"
: >hist/afile
failed=0
fail() {
  echo "FAIL ($shell): $*"
  failed=1
}

if [ "$shell" = fish ]; then
  # check "EXPECTED|OFFERS" LINE: what fish offers for the end of LINE.
  check() {
    local got
    got=$(HOME=$home fish --no-config -c "source '$completion_dir/bac2stk.fish'
      complete -C '$2'" | cut -f 1 | LC_ALL=C sort | paste -sd '|')
    [ "$got" = "$1" ] || fail "'$2': expected '$1', got '$got'"
  }
  check "IBM|INTC" "bac2stk hist/backup stkdata I"
  check "IBM|INTC|MSFT|ibmx" "bac2stk hist/backup stkdata "
  check "IBM|INTC|MSFT|ibmx" "bac2stk ~/hist/backup stkdata "
  check "AAPL" "bac2stk my\\ hist stkdata "
  check "AAPL" "BAC2STK \"my hist\" stkdata "
  check "" "bac2stk hist/nothing stkdata "
  check "" "bac2stk hist/backup stkdata IBM "
  check "hist/" "bac2stk hi"
  check "stkdata/" "bac2stk hist/backup stk"
  check "--help|--version|-h" "bac2stk -"
  check "" "bac2stk hist -"
  check "hist/" "bac2stk-all -j 4 -u hi"
  check "stkdata/" "bac2stk-all -- hist/backup stk"
  check "" "bac2stk-all hist/backup stkdata "
  check "--from|--help|--list|--version|-h|-j|-q|-u" "bac2stk-all -"
  check "hist/afile" "bac2stk-all --from hist/a"
  check "hist/" "bac2stk-all --from hist/afile hi"
  check "" "bac2stk-all --list hist/backup "
else
  cat >"$home/.zshrc" <<EOF
fpath=('$completion_dir' \$fpath)
autoload -Uz compinit && compinit -u -D
PS1='> '
EOF
  tmux -L "$socket" -f /dev/null new-session -d -x 100 -y 20 \
    "cd '$home' && HOME='$home' ZDOTDIR='$home' zsh -i"
  screen() { tmux -L "$socket" capture-pane -p; }
  # check LINE EXPECTED: types LINE, then Tab; EXPECTED is what the prompt's
  # line and the list below it then read (blank lines left out).
  check() {
    tmux -L "$socket" send-keys C-u C-l
    tmux -L "$socket" send-keys -l "$1"
    tmux -L "$socket" send-keys Tab
    local got
    for _ in $(seq 50); do
      got=$(screen | sed '/^$/d' | paste -sd '|')
      [ "$got" = "$2" ] && return
      sleep 0.1
    done
    fail "'$1': expected '$2', got '$got'"
  }
  for _ in $(seq 50); do
    [[ $(screen) == "> "* ]] && break
    sleep 0.1
  done
  check "bac2stk hist/backup stkdata MS" "> bac2stk hist/backup stkdata MSFT"
  check "bac2stk hist/backup stkdata ib" "> bac2stk hist/backup stkdata ibmx"
  check "bac2stk hist/backup stkdata I" "> bac2stk hist/backup stkdata I|IBM   INTC"
  check "BAC2STK ~/my\\ hist stkdata " "> BAC2STK ~/my\\ hist stkdata AAPL"
  check "bac2stk 'my hist' stkdata " "> bac2stk 'my hist' stkdata AAPL"
  check "bac2stk hi" "> bac2stk hist/"
  check "bac2stk --v" "> bac2stk --version"
  check "bac2stk-all -u hi" "> bac2stk-all -u hist/"
  check "bac2stk-all -j 4 hist/backup stk" "> bac2stk-all -j 4 hist/backup stkdata/"
  check "bac2stk-all --from hist/a" "> bac2stk-all --from hist/afile"
  check "bac2stk-all --from hist/afile -u hi" "> bac2stk-all --from hist/afile -u hist/"
fi

[ "$failed" -eq 0 ] && echo "completion ($shell): passed"
exit "$failed"
