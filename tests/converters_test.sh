#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The screen with the system's loadable character set converters hidden (an
# empty file system over the gconv folder, in a mount namespace of its own):
# the usage report and the frame read as ever, on standard error and on a
# terminal. Exits 77 (skipped) where no namespace can be made.
# converters_test.sh BAC2STK
set -uo pipefail
bac2stk=$(realpath "$1")
gconv=$(find /usr/lib /usr/lib64 /lib -maxdepth 2 -type d -name gconv 2>/dev/null | head -n 1)
if [ -z "$gconv" ]; then
  echo "no gconv folder here"
  exit 77
fi
if ! unshare -m true 2>/dev/null; then
  echo "no mount namespace for this user"
  exit 77
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

BAC2STK=$bac2stk WORK=$work unshare -m bash -s "$gconv" <<'EOF'
set -uo pipefail
mount -t tmpfs none "$1" || exit 1
failed=0
fail() {
  echo "FAIL: $*"
  failed=1
}
if echo x | iconv -f IBM437 -t UTF-8 >/dev/null 2>&1; then
  fail "the converters are not hidden"
fi

usage() {
  printf '%s\n' "Incorrect Parameter - INCORRECT PATH TO .BAC FILES" \
    "Correct command would be" \
    "BAC2STK (path to .BAC files) (path to .STK files) (ticker)" \
    'EXAMPLE... BAC2STK C:\HIST\BACKUP C:\$STKDATA IBM' "" "You used.. BAC2STK $1"
}
for lang in C.UTF-8 C; do
  TERM=dumb LANG=$lang "$BAC2STK" nowhere b café 2>"$WORK/err"
  [ $? -eq 1 ] || fail "$lang: status"
  expected="nowhere b café"
  [ "$lang" = C ] && expected="nowhere b caf??"
  diff <(usage "$expected") "$WORK/err" || fail "$lang: the usage report"
done

# The frame on standard error, in UTF-8.
mkdir -p "$WORK/bac"
printf '"01/02/95",1,2.50\r\n' >"$WORK/bac/IBM.BAC"
: >"$WORK/afile"
TERM=dumb LANG=C.UTF-8 "$BAC2STK" "$WORK/bac" "$WORK/afile" IBM 2>"$WORK/err" >/dev/null
LC_ALL=C.UTF-8 grep -qx ' *┌─*┐' "$WORK/err" &&
  LC_ALL=C.UTF-8 grep -qx ' *│  BAC2STK\.*Working  │' "$WORK/err" ||
  fail "the frame: $(cat "$WORK/err")"

# On a terminal: tmux started here has the same file systems.
socket=$WORK/tmux
tmux -S "$socket" -f /dev/null new-session -d -x 80 -y 25 \
  "env LANG=C.UTF-8 '$BAC2STK' nowhere b café; sleep 60"
for _ in $(seq 100); do
  screen=$(tmux -S "$socket" capture-pane -p 2>/dev/null)
  [[ $screen == *"You used"* ]] && break
  sleep 0.05
done
tmux -S "$socket" kill-server 2>/dev/null
diff <(usage "nowhere b café") <(head -n 6 <<<"$screen") ||
  fail "the usage report on a terminal"

[ "$failed" -eq 0 ] && echo "converters hidden: passed"
exit "$failed"
EOF
