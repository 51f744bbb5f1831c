#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The Debian package, made by cpack from this build: its control fields, the
# files it holds, and the unpacked program run on the sample; then the same
# files from `cmake --install`; lintian and hardening-check; a clone and the
# release tarball built to the same bytes. Skipped where a tool it needs is
# missing.
# package_test.sh BUILD_DIR SOURCE_DIR VERSION HARDENED
set -uo pipefail
build=$1
source_dir=$2
version=$3
hardened=$4
for tool in cpack dpkg-deb lintian hardening-check man file readelf; do
  command -v "$tool" >/dev/null || { echo "no $tool here"; exit 77; }
done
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
# libtinfo (for the terminfo database, opened where a terminal is there),
# then from the shared libraries the program is linked with the C library,
# the C++ run time being linked in.
[[ $(field Depends) =~ ^libtinfo6\ \(\>=\ [0-9.]+\),\ libc6\ \(\>=\ [0-9.]+\)$ ]] ||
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
drwxr-xr-x ./
-rw-r--r-- ./usr/share/bash-completion/completions/bac2stk
-rw-r--r-- ./usr/share/doc/bac2stk/changelog.gz
-rw-r--r-- ./usr/share/doc/bac2stk/copyright
-rw-r--r-- ./usr/share/doc/bac2stk/examples/IBM.BAC
-rw-r--r-- ./usr/share/doc/bac2stk/examples/IBM.STK
-rw-r--r-- ./usr/share/fish/vendor_completions.d/bac2stk.fish
-rw-r--r-- ./usr/share/man/man1/bac2stk-all.1.gz
-rw-r--r-- ./usr/share/man/man1/bac2stk.1.gz
-rw-r--r-- ./usr/share/zsh/vendor-completions/_bac2stk
-rwxr-xr-x ./usr/bin/bac2stk
-rwxr-xr-x ./usr/bin/bac2stk-all
drwxr-xr-x ./usr/
drwxr-xr-x ./usr/bin/
drwxr-xr-x ./usr/share/
drwxr-xr-x ./usr/share/bash-completion/
drwxr-xr-x ./usr/share/bash-completion/completions/
drwxr-xr-x ./usr/share/doc/
drwxr-xr-x ./usr/share/doc/bac2stk/
drwxr-xr-x ./usr/share/doc/bac2stk/examples/
drwxr-xr-x ./usr/share/fish/
drwxr-xr-x ./usr/share/fish/vendor_completions.d/
drwxr-xr-x ./usr/share/man/
drwxr-xr-x ./usr/share/man/man1/
drwxr-xr-x ./usr/share/zsh/
drwxr-xr-x ./usr/share/zsh/vendor-completions/
lrwxrwxrwx ./usr/bin/BAC2STK -> bac2stk
lrwxrwxrwx ./usr/share/bash-completion/completions/BAC2STK -> bac2stk
lrwxrwxrwx ./usr/share/bash-completion/completions/bac2stk-all -> bac2stk
lrwxrwxrwx ./usr/share/fish/vendor_completions.d/BAC2STK.fish -> bac2stk.fish
lrwxrwxrwx ./usr/share/fish/vendor_completions.d/bac2stk-all.fish -> bac2stk.fish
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
for program in bac2stk bac2stk-all; do
  file "$root/usr/bin/$program" | grep -q ', stripped' || fail "$program: not stripped"
done

zcat "$root/usr/share/doc/bac2stk/changelog.gz" | head -n 1 |
  grep -q "^bac2stk ($version\(-[0-9]\+\)\?) " || fail "the change log's version"

# The manual page: found under both names, without warnings from groff.
for name in bac2stk BAC2STK; do
  page=$(man -M "$root/usr/share/man" -w "$name" 2>/dev/null)
  [ "$page" = "$root/usr/share/man/man1/bac2stk.1.gz" ] ||
    fail "man -w $name: '$page'"
done
for page in bac2stk bac2stk-all; do
  warnings=$(MANWIDTH=80 man --warnings -E UTF-8 -l \
    "$root/usr/share/man/man1/$page.1.gz" 2>&1 >"$work/$page.page")
  [ -z "$warnings" ] || fail "$page: man warnings: $warnings"
  for section in NAME SYNOPSIS DESCRIPTION OPTIONS "EXIT STATUS" ENVIRONMENT \
    EXAMPLES "SEE ALSO"; do
    grep -qx "$section" "$work/$page.page" ||
      fail "no $section in the manual page of $page"
  done
done
cp "$work/bac2stk.page" "$work/page"
grep -qx FILES "$work/page" || fail "no FILES in the manual page"
grep -q "bac2stk $version" "$work/page" || fail "the manual page's version"

# The completion loads and covers both names.
bash --norc --noprofile -c "source '$root/usr/share/bash-completion/completions/BAC2STK' &&
  complete -p bac2stk && complete -p BAC2STK" >/dev/null ||
  fail "the completion does not load"

# `cmake --install` puts the same files in place (zsh's folder under
# another prefix is site-functions), and lists every one of them, links
# included, in install_manifest.txt.
# Under umask 077 too, folders 0755 and files 0644 or 0755. The lists of an
# install made before are put back afterwards.
for list in install_manifest.txt install_folders.txt; do
  if [ -f "$build/$list" ]; then mv "$build/$list" "$work/saved-$list"; fi
done
(umask 077 && cmake --install "$build" --prefix "$work/local") >/dev/null ||
  fail "cmake --install"
modes=$(find "$work/local" ! -type l -printf '%y %m\n' | sort -u | tr '\n' ' ')
[ "$modes" = "d 755 f 644 f 755 " ] || fail "cmake --install under umask 077: $modes"
(cd "$root/usr" && find . | sort) >"$work/package.files"
(cd "$work/local" && find . | sed 's|/site-functions|/vendor-completions|' |
  sort) >"$work/install.files"
diff "$work/package.files" "$work/install.files" ||
  fail "cmake --install and the package differ"
(cd "$work/local" && find "$PWD" ! -type d | sort) >"$work/installed"
sort "$build/install_manifest.txt" | diff "$work/installed" - ||
  fail "install_manifest.txt is not every installed file"
# The uninstall target takes all of it away, the folders it made too, and
# leaves a file of someone else's and its folder.
touch "$work/local/share/man/other"
cmake --build "$build" --target uninstall >/dev/null || fail "uninstall"
left=$(cd "$work" && find local | sort | tr '\n' ' ')
[ "$left" = "local local/share local/share/man local/share/man/other " ] ||
  fail "uninstall left $left"
rm -f "$build/install_manifest.txt" "$build/install_folders.txt"
for list in install_manifest.txt install_folders.txt; do
  if [ -f "$work/saved-$list" ]; then mv "$work/saved-$list" "$build/$list"; fi
done
# The installed bac2stk-all finds the installed bac2stk beside it.
mkdir -p "$work/all/bac" "$work/all/stk"
cp "$source_dir/examples/IBM.BAC" "$work/all/bac"
PATH=/usr/bin:/bin "$root/usr/bin/bac2stk-all" "$work/all/bac" \
  "$work/all/stk" 2>"$work/all.err" ||
  fail "bac2stk-all: $(cat "$work/all.err")"
cmp -s "$work/all/stk/IBM.STK" "$source_dir/examples/IBM.STK" ||
  fail "bac2stk-all: IBM.STK differs"

# lintian, warnings included. The first upload of a package closes the bug
# that announced it, which has no number until someone files one.
lintian --fail-on error,warning --suppress-tags initial-upload-closes-no-bugs "$deb" 2>"$work/lintian.err" >"$work/lintian.out" ||
  fail "lintian: $(cat "$work/lintian.out" "$work/lintian.err")"

# Hardened: all that hardening-check tests. Control-flow protection only
# where this tool chain can give it to a program at all: where the C
# library's start files lack the mark, no program built here has it.
cxx=$(sed -n 's/^CMAKE_CXX_COMPILER:[A-Z]*=//p' "$build/CMakeCache.txt")
if [ "$hardened" = ON ]; then
  skip=()
  echo 'int main() { return 0; }' >"$work/probe.cc"
  "$cxx" -fcf-protection "$work/probe.cc" -o "$work/probe" 2>/dev/null &&
    readelf -n "$work/probe" | grep -q 'x86 feature: IBT, SHSTK' ||
    skip=(--nocfprotection)
  for program in bac2stk bac2stk-all; do
    hardening-check "${skip[@]}" "$root/usr/bin/$program" >"$work/hardening" ||
      fail "hardening-check: $(cat "$work/hardening")"
  done
else
  echo "built with the caller's flags: hardening-check not run"
fi

# Installed-Size as dpkg-gencontrol reckons it: each file rounded up to
# whole KiB, 1 for each folder and link.
size=$(find "$root" -mindepth 1 -printf '%y %s\n' |
  awk '$1 == "f" { kib += int(($2 + 1023) / 1024); next } { kib++ }
       END { print kib }')
[ "$(field Installed-Size)" = "$size" ] ||
  fail "Installed-Size: $(field Installed-Size), not $size"

# Reproducible: a clone and the release tarball unpacked without git, at
# paths of different lengths, each built with no SOURCE_DATE_EPOCH, give the
# same package, dated by the change log's latest entry. The working tree's
# files are copied over the clone and committed, so that what is tested is
# what is being changed.
if git -C "$source_dir" rev-parse --git-dir >/dev/null 2>&1; then
  build_tree() {
    env -u SOURCE_DATE_EPOCH cmake -S "$1" -B "$1/build" \
      -G Ninja -DCMAKE_CXX_COMPILER="$cxx" -DBAC2STK_TESTS=OFF &&
      cmake --build "$1/build" -j 4 &&
      env -u SOURCE_DATE_EPOCH cpack -G DEB \
        --config "$1/build/CPackConfig.cmake" -B "$1/out"
  }
  mkdir -p "$work/a" "$work/bb"
  { git clone -q "$source_dir" "$work/a/bac2stk" &&
    (cd "$source_dir" && git ls-files -z --cached --others --exclude-standard |
      tar --null --ignore-failed-read -T - -cf - 2>/dev/null) |
    tar -xf - -C "$work/a/bac2stk" &&
    git -C "$work/a/bac2stk" add -A &&
    git -C "$work/a/bac2stk" -c user.name=test -c user.email=test@example.invalid \
      commit -q --allow-empty -m "the working tree" &&
    "$work/a/bac2stk/scripts/release" "$work/bb" &&
    tar -xzf "$work/bb/bac2stk-$version.tar.gz" -C "$work/bb"; } \
    >"$work/release.log" 2>&1 || fail "the clone and its tarball: $(cat "$work/release.log")"
  tarball_tree=$work/bb/bac2stk-$version
  build_tree "$work/a/bac2stk" >"$work/a.log" 2>&1 &
  first=$!
  build_tree "$tarball_tree" >"$work/bb.log" 2>&1
  second=$?
  wait "$first" || fail "building the clone: $(tail -n 20 "$work/a.log")"
  [ "$second" -eq 0 ] || fail "building the tarball: $(tail -n 20 "$work/bb.log")"
  cmp "$work"/a/bac2stk/out/*.deb "$tarball_tree"/out/*.deb ||
    fail "the clone and the release tarball give different packages"
  entry_time=$(date -u -d "$(sed -n 's/^ -- .*>  //p' "$source_dir/debian/changelog" |
    head -n 1)" +%s)
  date=$(date -u -d "@$entry_time" +%Y-%m-%d)
  grep "^\.TH " "$work/a/bac2stk/build/man/bac2stk.1" | grep -qF "\"$date\"" ||
    fail "the manual page is not dated $date"
  dpkg-deb -c "$work"/a/bac2stk/out/*.deb |
    awk -v date="$(date -u -d "@$entry_time" '+%Y-%m-%d %H:%M')" \
      '$4 " " $5 != date { bad++ } END { exit bad > 0 }' ||
    fail "files not dated by the change log ($date)"
  # A caller's own flags are taken as they are.
  CXXFLAGS=-O2 cmake -S "$work/a/bac2stk" -B "$work/flags" -G Ninja \
    -DCMAKE_CXX_COMPILER="$cxx" -DBAC2STK_TESTS=OFF >/dev/null 2>&1
  grep -qx 'BAC2STK_HARDEN:BOOL=OFF' "$work/flags/CMakeCache.txt" ||
    fail "hardened in spite of CXXFLAGS"
else
  echo "not a git checkout: the clone and tarball build not run"
fi

[ "$failed" -eq 0 ] && echo "package: passed"
exit "$failed"
