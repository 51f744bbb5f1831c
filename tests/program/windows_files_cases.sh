# SPDX-License-Identifier: MIT
# The Windows program on real files (windows_test.sh): the outputs compared
# with the Linux build's, the usage report, the statuses, names as Windows
# spells them, device names and a full disk.
# Sourced by windows_test.sh, whose helpers and variables each case uses;
# case_NAME runs the case NAME.
# shellcheck shell=bash disable=SC2154,SC2034,SC2317  # shared with windows_test.sh

case_sample() {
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
}

case_generated() {
  need_linux
  for seed in 1 2 3; do
    generate "$seed" $((seed * 4000)) >"bac/GEN$seed.BAC"
    compare_with_linux "GEN$seed"
  done
  # A Ctrl-Z ends the data.
  { generate 4 100; printf '\x1a'; generate 5 100; } >bac/CTRLZ.BAC
  compare_with_linux CTRLZ
}

case_line_ends() {
  need_linux
  generate 7 3000 >bac/CRLF.BAC
  tr -d '\n' <bac/CRLF.BAC >bac/CR.BAC
  tr -d '\r' <bac/CRLF.BAC >bac/LF.BAC
  for ticker in CRLF CR LF; do compare_with_linux "$ticker"; done
  cmp -s stk/CRLF.STK stk/CR.STK && cmp -s stk/CRLF.STK stk/LF.STK ||
    fail "line ends: CR, LF and CR LF convert differently"
}

case_large() {
  need_linux
  # Past 16 MiB, where the Linux build starts to sync as it writes.
  generate 11 500000 >bac/BIG.BAC
  [ "$(stat -c %s bac/BIG.BAC)" -gt $((16 << 20)) ] || fail "large: too small"
  compare_with_linux BIG
  [ "$(stat -c %s stk/BIG.STK)" -gt $((10 << 20)) ] || fail "large: short output"
}

case_usage() {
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
}

case_statuses() {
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
}

case_names() {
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
}

case_devices() {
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
}

case_disk_full() {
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
}
