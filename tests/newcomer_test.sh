#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The README's first command as a newcomer runs it: scripts/demo in a fresh
# clone in a 0700 folder, under umask 077, with TERM=dumb, CI=true and no
# standard input, in an environment of its own; and the CI's entry point
# running the second, scripts/test. (scripts/newcomer runs both on a fresh
# Debian made with debootstrap.) The working tree's files are copied over
# the clone, so that what is tested is what is being changed.
# newcomer_test.sh SOURCE_DIR
set -uo pipefail
source_dir=$(realpath "$1")
git -C "$source_dir" rev-parse --git-dir >/dev/null 2>&1 ||
  { echo "not a git checkout"; exit 77; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
chmod 0700 "$work"
failed=0
fail() {
  echo "FAIL: $*"
  failed=1
}

clone=$work/home/bac2stk
mkdir -p "$work/home"
chmod 0700 "$work/home"
(umask 077 && git clone -q "$source_dir" "$clone" &&
  cd "$source_dir" && git ls-files -z --cached --others --exclude-standard |
  tar --null --ignore-failed-read -T - -cf - 2>/dev/null) |
  (umask 077 && tar -xf - -C "$clone") || { fail "cloning"; exit 1; }

# shellcheck disable=SC2016  # expanded by the inner shell
env -i HOME="$work/home" PATH="$PATH" TERM=dumb CI=true \
  bash -c 'umask 077 && cd "$1" && scripts/demo' demo "$clone" \
  </dev/null >"$work/demo.log" 2>&1 ||
  fail "scripts/demo: status $?: $(tail -n 20 "$work/demo.log")"
cmp -s "$clone/build/demo/IBM.STK" "$source_dir/examples/IBM.STK" ||
  fail "scripts/demo did not write examples/IBM.STK's bytes"
grep -q "first lines" "$work/demo.log" || fail "scripts/demo showed no lines"
if grep -qi "warning" "$work/demo.log"; then
  fail "scripts/demo warns: $(grep -i warning "$work/demo.log")"
fi
grep -qx 'exec scripts/test' "$source_dir/.ci/run" || fail ".ci/run does not run scripts/test"

[ "$failed" -eq 0 ] && echo "newcomer: passed"
exit "$failed"
