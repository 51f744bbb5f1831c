#!/usr/bin/env bash
# The Debian package, made by cpack from this build: its control fields, the
# files it holds, and the unpacked program run on the sample; then the same
# files from `cmake --install`.
# package_test.sh BUILD_DIR SOURCE_DIR VERSION
set -uo pipefail
build=$1
source_dir=$2
version=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failed=0
fail() {
  echo "FAIL: $*"
  failed=1
}

if ! cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/out" \
  >"$work/cpack.log" 2>&1; then
  cat "$work/cpack.log"
  fail "cpack"
  exit 1
fi
arch=$(dpkg --print-architecture)
deb=$work/out/bac2stk_${version}_${arch}.deb
[ -f "$deb" ] || { fail "no $deb: $(ls "$work/out")"; exit 1; }

field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = bac2stk ] || fail "Package: $(field Package)"
[ "$(field Version)" = "$version" ] || fail "Version: $(field Version)"
[ "$(field Architecture)" = "$arch" ] || fail "Architecture: $(field Architecture)"
# From the shared libraries the program needs: the C library alone.
[[ $(field Depends) =~ ^libc6\ \(\>=\ [0-9.]+\)$ ]] ||
  fail "Depends: $(field Depends)"
[[ $(field Maintainer) =~ ^[^\<]+\ \<[^@\>]+@[^\>]+\>$ ]] ||
  fail "Maintainer: $(field Maintainer)"
[ "$(field Section)" = utils ] || fail "Section: $(field Section)"
description=$(field Description)
summary=$(head -n 1 <<<"$description")
[ "$summary" = "convert a ticker's .BAC quote history into its .STK file" ] ||
  fail "Description: $summary"
# The long description: lines that start with one blank, " ." between
# paragraphs.
long=$(tail -n +2 <<<"$description")
[ "$(wc -l <<<"$long")" -ge 5 ] && ! grep -qv '^ ' <<<"$long" &&
  grep -qx ' \.' <<<"$long" || fail "long description: $long"

# Every file, with its mode and where a link points.
dpkg-deb -c "$deb" | awk '{ $2 = $3 = $4 = $5 = ""; print }' |
  tr -s ' ' | sort >"$work/contents"
cat >"$work/expected" <<'EOF'
-rw-r--r-- ./usr/share/bash-completion/completions/bac2stk
-rw-r--r-- ./usr/share/doc/bac2stk/changelog.gz
-rw-r--r-- ./usr/share/doc/bac2stk/copyright
-rw-r--r-- ./usr/share/man/man1/bac2stk.1.gz
-rwxr-xr-x ./usr/bin/bac2stk
-rwxr-xr-x ./usr/share/doc/bac2stk/examples/convert-all
drwxr-xr-x ./usr/
drwxr-xr-x ./usr/bin/
drwxr-xr-x ./usr/share/
drwxr-xr-x ./usr/share/bash-completion/
drwxr-xr-x ./usr/share/bash-completion/completions/
drwxr-xr-x ./usr/share/doc/
drwxr-xr-x ./usr/share/doc/bac2stk/
drwxr-xr-x ./usr/share/doc/bac2stk/examples/
drwxr-xr-x ./usr/share/man/
drwxr-xr-x ./usr/share/man/man1/
lrwxrwxrwx ./usr/bin/BAC2STK -> bac2stk
lrwxrwxrwx ./usr/share/bash-completion/completions/BAC2STK -> bac2stk
lrwxrwxrwx ./usr/share/man/man1/BAC2STK.1.gz -> bac2stk.1.gz
EOF
LC_ALL=C sort -o "$work/expected" "$work/expected"
LC_ALL=C sort -o "$work/contents" "$work/contents"
diff "$work/expected" "$work/contents" || fail "the package's files"

root=$work/root
dpkg-deb -x "$deb" "$root"
mkdir "$work/stk"
for name in bac2stk BAC2STK; do
  rm -f "$work/stk/IBM.STK"
  TERM=dumb "$root/usr/bin/$name" "$source_dir/examples" "$work/stk" IBM \
    </dev/null >"$work/run.out" 2>&1 || fail "$name: status $?: $(cat "$work/run.out")"
  cmp -s "$work/stk/IBM.STK" "$source_dir/examples/IBM.STK" ||
    fail "$name: IBM.STK differs"
done
# The licence: --version, LICENSE and the copyright file name the same
# holders; the copyright file carries LICENSE's terms as Expat.
"$root/usr/bin/BAC2STK" --version >"$work/version"
[ "$(head -n 1 "$work/version")" = "bac2stk $version" ] ||
  fail "--version: $(cat "$work/version")"
holders=$(sed -n 's/^Copyright (C) //p' "$work/version")
copyright=$root/usr/share/doc/bac2stk/copyright
grep -qx "Copyright (c) $holders" "$source_dir/LICENSE" ||
  fail "LICENSE does not name '$holders'"
grep -qx "Copyright: $holders" "$copyright" || fail "copyright: not '$holders'"
[ "$(grep -c '^License: Expat$' "$copyright")" -eq 2 ] ||
  fail "copyright: not Expat"
terms=$(awk 'n == 2 { sub(/^ /, ""); sub(/^\.$/, ""); print }
             /^License: Expat$/ { n++ }' "$copyright")
[ "$terms" = "$(sed -n '5,$p' "$source_dir/LICENSE")" ] ||
  fail "the copyright file's licence text is not LICENSE's"
file "$root/usr/bin/bac2stk" | grep -q ', stripped' || fail "not stripped"

zcat "$root/usr/share/doc/bac2stk/changelog.gz" | head -n 1 |
  grep -q "^bac2stk ($version) " || fail "the change log's version"

# The manual page: found under both names, without warnings from groff.
for name in bac2stk BAC2STK; do
  page=$(man -M "$root/usr/share/man" -w "$name" 2>/dev/null)
  [ "$page" = "$root/usr/share/man/man1/bac2stk.1.gz" ] ||
    fail "man -w $name: '$page'"
done
warnings=$(MANWIDTH=80 man --warnings -E UTF-8 -l "$root/usr/share/man/man1/bac2stk.1.gz" 2>&1 >"$work/page")
[ -z "$warnings" ] || fail "man warnings: $warnings"
for section in NAME SYNOPSIS DESCRIPTION OPTIONS "EXIT STATUS" ENVIRONMENT FILES EXAMPLES "SEE ALSO"; do
  grep -qx "$section" "$work/page" || fail "no $section in the manual page"
done
grep -q "bac2stk $version" "$work/page" || fail "the manual page's version"

# The completion loads and covers both names.
bash --norc --noprofile -c "source '$root/usr/share/bash-completion/completions/BAC2STK' &&
  complete -p bac2stk && complete -p BAC2STK" >/dev/null ||
  fail "the completion does not load"

# `cmake --install` puts the same files in place.
cmake --install "$build" --prefix "$work/local" >/dev/null ||
  fail "cmake --install"
(cd "$root/usr" && find . | sort) >"$work/package.files"
(cd "$work/local" && find . | sort) >"$work/install.files"
diff "$work/package.files" "$work/install.files" ||
  fail "cmake --install and the package differ"

[ "$failed" -eq 0 ] && echo "package: passed"
exit "$failed"
