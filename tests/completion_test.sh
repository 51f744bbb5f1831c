#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The bash completion, loaded into a bash without start-up files and asked
# to complete, as bash asks it: COMP_WORDS, COMP_CWORD and COMP_LINE.
# completion_test.sh SCRIPT plain|helpers: "helpers" loads bash-completion's
# helpers first.
set -uo pipefail
script=$(realpath "$1")
mode=$2
helpers=/usr/share/bash-completion/bash_completion
if [ "$mode" = helpers ] && [ ! -r "$helpers" ]; then
  echo "bash-completion is not installed" >&2
  exit 1
fi
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
cd "$home"
mkdir -p hist/backup stkdata "my hist" empty hist/backup/FOLDER.BAC
for name in IBM.BAC INTC.bac ibmx.Bac MSFT.BAC notes.txt .BAC; do
  : >"hist/backup/$name"
done
: >"my hist/AAPL.BAC"
: >hist/afile

HOME=$home MODE=$mode HELPERS=$helpers SCRIPT=$script bash --norc --noprofile <<'EOF'
set -u
[ "$MODE" = helpers ] && source "$HELPERS"
source "$SCRIPT"
failed=0

# check "EXPECTED|OFFERS" WORD... : completes the last word, with the
# function of the command in the first.
check() {
  local expected=$1
  shift
  COMP_WORDS=("$@")
  COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
  COMP_LINE="${COMP_WORDS[*]}"
  COMP_POINT=${#COMP_LINE}
  COMPREPLY=()
  local function=_bac2stk
  [ "$1" = bac2stk-all ] && function=_bac2stk_all
  "$function" "$1" "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
  local got
  got=$(printf '%s\n' "${COMPREPLY[@]}" | LC_ALL=C sort | paste -sd '|')
  if [ "$got" != "$expected" ]; then
    echo "FAIL ($MODE): ${COMP_WORDS[*]}: expected '$expected', got '$got'"
    failed=1
  fi
}

# Tickers: from the .BAC files of BACDIR in any case, without the extension;
# not folders, not a file named only .BAC.
check "IBM|INTC" bac2stk hist/backup stkdata I
check "IBM|INTC|MSFT|ibmx" bac2stk hist/backup stkdata ""
check "ibmx" bac2stk hist/backup stkdata ib
check "IBM|INTC" bac2stk ~/hist/backup ~/stkdata I
check "IBM|INTC" bac2stk '~/hist/backup' stkdata I
check "IBM|INTC" bac2stk "$HOME/hist/backup/" stkdata I
check "AAPL" bac2stk 'my\ hist' stkdata ""
check "AAPL" bac2stk "'my hist'" stkdata ""
check "AAPL" bac2stk '"my hist"' stkdata A
check "" bac2stk hist/nothing stkdata ""
check "" bac2stk '$(touch ran)' stkdata ""
check "" bac2stk '`touch ran`' stkdata ""
[ -e ran ] && { echo "FAIL ($MODE): a word was run"; failed=1; }
# Nothing after the ticker.
check "" bac2stk hist/backup stkdata IBM ""

# Folders, for both BACDIR and STKDIR; no files.
check "hist" bac2stk hi
check "~/hist" bac2stk '~/hi'
check "hist/backup" bac2stk hist/
check "stkdata/../hist/backup" bac2stk hist/backup stkdata/../hist/
check "empty|hist|my hist|stkdata" bac2stk hist/backup ""
check "$HOME/my hist" bac2stk "$HOME/my"
check "--help|--version" bac2stk -
check "--version" bac2stk --v

# bac2stk-all: the options until a folder or "--", -j's number left alone,
# then two folders.
check "--|--from|--help|--list|--version|-j|-q|-u" bac2stk-all -
check "--|--from|--help|--list|--version" bac2stk-all -u --
# --from's list is a file; after --list, one folder.
check "hist/afile" bac2stk-all --from hist/a
check "hist" bac2stk-all -u --from hist/afile hi
check "stkdata" bac2stk-all --from - hist/backup st
check "" bac2stk-all --list hist/backup ""
check "hist" bac2stk-all --list -- hi
check "" bac2stk-all -j ""
check "hist" bac2stk-all -j 4 -u hi
check "hist" bac2stk-all -- hi
check "stkdata" bac2stk-all -q hist/backup st
check "" bac2stk-all hist/backup -
check "" bac2stk-all hist/backup stkdata ""
complete -p bac2stk-all >/dev/null || { echo "FAIL: no completion for bac2stk-all"; failed=1; }
complete -p bac2stk >/dev/null || { echo "FAIL: no completion for bac2stk"; failed=1; }
complete -p BAC2STK >/dev/null || { echo "FAIL: no completion for BAC2STK"; failed=1; }
[ "$failed" -eq 0 ] && echo "completion ($MODE): passed"
exit "$failed"
EOF
