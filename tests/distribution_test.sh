#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# What a distribution takes, each case from a clean copy of the sources:
#   source  the release tarball (twice, under two umasks, to the same bytes),
#           unpacked elsewhere and built by dpkg-buildpackage under umask 077
#           with its tests, the tarball its orig tarball; lintian on the
#           source and binary packages; the same files and fields as the
#           cpack package (itself made under two umasks to the same bytes);
#           installed by dpkg, and the package's own test run on it
#   arm64   the cross-built arm64 package without terminfo: lintian, its
#           files, and its program run on the sample under qemu-user
#   rpm     the cpack RPM: its files and rpmlint
# distribution_test.sh CASE BUILD_DIR SOURCE_DIR VERSION
set -uo pipefail
case_name=$1 build=$2 source_dir=$3 version=$4
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failed=0
fail() {
  echo "FAIL: $*"
  failed=1
}
jobs=$(nproc)
# Skipped where a tool the case needs is missing.
needs() {
  for tool in "$@"; do
    command -v "$tool" >/dev/null || { echo "no $tool here"; exit 77; }
  done
}
needs dpkg-parsechangelog dpkg-deb cpack git
debian_version=$(dpkg-parsechangelog -l "$source_dir/debian/changelog" -S Version)

# Every entry of a .deb with its mode and where a link points.
deb_listing() {
  dpkg-deb -c "$1" | awk '{ $2 = $3 = $4 = $5 = ""; print }' | tr -s ' ' |
    LC_ALL=C sort
}

# The cpack package of this build, under umask $1, into $work/cpack-$1.
cpack_deb() {
  (umask "$1" && cpack -G DEB --config "$build/CPackConfig.cmake" \
    -B "$work/cpack-$1" >"$work/cpack-$1.log" 2>&1) ||
    { fail "cpack: $(tail -n 20 "$work/cpack-$1.log")"; exit 1; }
  echo "$work/cpack-$1/bac2stk_${version}_$(dpkg --print-architecture).deb"
}

# The sources as they are being changed: a clone with the working tree's
# files copied over and committed, so that the release takes them.
copy_sources() {
  git -C "$source_dir" rev-parse --git-dir >/dev/null 2>&1 ||
    { echo "not a git checkout"; exit 77; }
  git clone -q "$source_dir" "$1" &&
    (cd "$source_dir" && git ls-files -z --cached --others --exclude-standard |
      tar --null --ignore-failed-read -T - -cf - 2>/dev/null) |
    tar -xf - -C "$1" &&
    git -C "$1" add -A &&
    git -C "$1" -c user.name=test -c user.email=test@example.invalid \
      commit -q --allow-empty -m "the working tree" ||
    { fail "copying the sources"; exit 1; }
}

# The first upload of a package closes the bug that announced it, which has
# no number until someone files one.
lint() {
  lintian -I --pedantic --fail-on error,warning \
    --suppress-tags initial-upload-closes-no-bugs "$1" >"$work/lintian.out" 2>&1 ||
    fail "lintian $(basename "$1"): $(cat "$work/lintian.out")"
  # What remains is pedantic or informational.
  grep -E '^[IP]: ' "$work/lintian.out"
}

# Runs bac2stk ($@ before the arguments) on the sample in $work/run and
# compares the result.
convert_sample() {
  rm -rf "$work/run" && mkdir -p "$work/run/stk" &&
    cp "$source_dir/examples/IBM.BAC" "$work/run" || return 1
  # Relative names: qemu's -L looks up an absolute one in its prefix first.
  (cd "$work/run" && TERM=dumb "$@" . stk IBM </dev/null >out 2>&1) ||
    { fail "$*: status $?: $(cat "$work/run/out")"; return; }
  cmp -s "$work/run/stk/IBM.STK" "$source_dir/examples/IBM.STK" ||
    fail "$*: IBM.STK differs"
}

case $case_name in
  source)
    needs dpkg-buildpackage dh lintian hardening-check
    copy_sources "$work/clone"
    mkdir -p "$work/rel-022" "$work/rel-077" "$work/elsewhere"
    (umask 022 && "$work/clone/scripts/release" --orig "$work/rel-022") >/dev/null &&
      (umask 077 && "$work/clone/scripts/release" "$work/rel-077") >/dev/null ||
      { fail "scripts/release"; exit 1; }
    tarball=$work/rel-022/bac2stk-$version.tar.gz
    cmp "$tarball" "$work/rel-077/bac2stk-$version.tar.gz" ||
      fail "the release tarball depends on the umask"
    # Exactly the tracked files, under bac2stk-VERSION/.
    tar -tzf "$tarball" | grep -v '/$' | LC_ALL=C sort >"$work/tarball.files"
    git -C "$work/clone" ls-files | sed "s|^|bac2stk-$version/|" |
      LC_ALL=C sort | diff - "$work/tarball.files" ||
      fail "the tarball is not the tracked files"

    # Built where it was unpacked, beside the release tarball under the name
    # a Debian source package takes, under the narrowest umask.
    orig=bac2stk_$version.orig.tar.gz
    cmp "$tarball" "$work/rel-022/$orig" || fail "the orig tarball is not the release"
    cp "$work/rel-022/$orig" "$work/elsewhere"
    tar -xzf "$tarball" -C "$work/elsewhere"
    (cd "$work/elsewhere/bac2stk-$version" && umask 077 &&
      DEB_BUILD_OPTIONS="parallel=$jobs" dpkg-buildpackage -us -uc) \
      >"$work/dpkg-buildpackage.log" 2>&1 ||
      { fail "dpkg-buildpackage: $(tail -n 40 "$work/dpkg-buildpackage.log")"; exit 1; }
    grep -E 'tests passed, [0-9]+ tests failed' "$work/dpkg-buildpackage.log"
    arch=$(dpkg --print-architecture)
    out=$work/elsewhere
    [ "${debian_version%-*}" = "$version" ] ||
      fail "debian/changelog's $debian_version is not $version with a Debian revision"
    for file in "bac2stk_$debian_version.dsc" "bac2stk_$debian_version.debian.tar.xz" \
      "bac2stk_${debian_version}_$arch.deb" "bac2stk-dbgsym_${debian_version}_$arch.deb" \
      "bac2stk_${debian_version}_$arch.changes"; do
      [ -f "$out/$file" ] || fail "dpkg-buildpackage made no $file"
    done
    cmp "$tarball" "$out/$orig" || fail "the source package's orig tarball is not the release"
    grep -q " $orig\$" "$out/bac2stk_$debian_version.dsc" ||
      fail "the .dsc does not name $orig"
    deb=$out/bac2stk_${debian_version}_$arch.deb
    lint "$out/bac2stk_${debian_version}_$arch.changes"
    # The packager's flags, CPPFLAGS included: fortified calls.
    dpkg-deb -x "$deb" "$work/root"
    hardening-check --nocfprotection "$work/root/usr/bin/bac2stk" \
      >"$work/hardening" || fail "hardening-check: $(cat "$work/hardening")"

    # The cpack package: the same bytes under two umasks, the same files
    # and fields as the source package's, but for the name of its change
    # log (the Debian one there) and the C++ run time (linked shared there).
    quick=$(cpack_deb 022) && quick077=$(cpack_deb 077) || exit 1
    cmp "$quick" "$quick077" || fail "the cpack package depends on the umask"
    diff <(deb_listing "$quick" | sed 's|/changelog\.gz$|/changelog.Debian.gz|') \
      <(deb_listing "$deb") ||
      fail "the cpack and dpkg-buildpackage packages hold different files"
    for f in Package Architecture Maintainer Section Priority Suggests \
      Description; do
      [ "$(dpkg-deb -f "$quick" "$f")" = "$(dpkg-deb -f "$deb" "$f")" ] ||
        fail "$f: cpack '$(dpkg-deb -f "$quick" "$f")', dpkg '$(dpkg-deb -f "$deb" "$f")'"
    done
    [ "$(dpkg-deb -f "$deb" Version)" = "$debian_version" ] ||
      fail "Version: $(dpkg-deb -f "$deb" Version)"
    names() { dpkg-deb -f "$1" Depends | sed 's/ ([^)]*)//g'; }
    [ "$(names "$quick"), libgcc-s1, libstdc++6" = "$(names "$deb")" ] ||
      fail "Depends: cpack '$(names "$quick")', dpkg '$(names "$deb")'"

    # Installed by dpkg into a root of its own, under umask 077: every
    # folder 0755, every file 0644 or 0755.
    mkdir -p "$work/inst" "$work/admin/info" "$work/admin/updates"
    touch "$work/admin/status"
    (umask 077 && dpkg --instdir="$work/inst" --admindir="$work/admin" \
      --force-not-root --force-depends -i "$deb") >"$work/dpkg.log" 2>&1 ||
      fail "dpkg -i: $(cat "$work/dpkg.log")"
    modes=$(find "$work/inst/usr" ! -type l -printf '%y %m\n' | sort -u | tr '\n' ' ')
    [ "$modes" = "d 755 f 644 f 755 " ] || fail "installed modes: $modes"
    convert_sample "$work/inst/usr/bin/bac2stk"
    # The package's own test of the installed programs.
    (cd "$work/elsewhere/bac2stk-$version" && mkdir -p "$work/autopkgtest" &&
      PATH="$work/inst/usr/bin:$PATH" AUTOPKGTEST_TMP="$work/autopkgtest" \
        sh debian/tests/programs) >"$work/programs.log" 2>&1 ||
      fail "debian/tests/programs: $(cat "$work/programs.log")"
    ;;

  arm64)
    needs aarch64-linux-gnu-g++ qemu-aarch64 dpkg-buildpackage dh lintian file
    copy_sources "$work/src"
    (cd "$work/src" && DEB_BUILD_OPTIONS="nocheck parallel=$jobs" CC=aarch64-linux-gnu-gcc \
      dpkg-buildpackage -a arm64 -Pcross,nocheck,pkg.bac2stk.noterminfo \
      -d -b -us -uc) >"$work/dpkg-buildpackage.log" 2>&1 ||
      { fail "dpkg-buildpackage -a arm64: $(tail -n 40 "$work/dpkg-buildpackage.log")"; exit 1; }
    deb=$work/bac2stk_${debian_version}_arm64.deb
    [ "$(dpkg-deb -f "$deb" Architecture)" = arm64 ] || fail "not arm64"
    # Without terminfo the C library and the C++ run time are all it needs.
    [ "$(dpkg-deb -f "$deb" Depends | sed 's/ ([^)]*)//g')" = \
      "libc6, libgcc-s1, libstdc++6" ] ||
      fail "Depends: $(dpkg-deb -f "$deb" Depends)"
    grep -qE "warning|WARNING" "$work/dpkg-buildpackage.log" &&
      fail "dpkg-buildpackage -a arm64 warns: $(grep -E "warning|WARNING" "$work/dpkg-buildpackage.log")"
    lint "$work/bac2stk_${debian_version}_arm64.changes"
    quick=$(cpack_deb 022) || exit 1
    diff <(deb_listing "$quick" | sed 's|/changelog\.gz$|/changelog.Debian.gz|') \
      <(deb_listing "$deb") ||
      fail "the arm64 package holds other files than this build's"
    dpkg-deb -x "$deb" "$work/root"
    file "$work/root/usr/bin/bac2stk" | grep -q 'ARM aarch64' ||
      fail "not an arm64 program: $(file "$work/root/usr/bin/bac2stk")"
    convert_sample qemu-aarch64 -L /usr/aarch64-linux-gnu "$work/root/usr/bin/bac2stk"
    ;;

  rpm)
    needs rpmbuild rpm
    cpack -G RPM --config "$build/CPackConfig.cmake" -B "$work/rpm" \
      >"$work/rpm.log" 2>&1 || { fail "cpack -G RPM: $(tail -n 20 "$work/rpm.log")"; exit 1; }
    rpm=$(ls "$work"/rpm/bac2stk-"$version"-1.*.rpm)
    echo "$rpm"
    # The files and links of the .deb, zsh's in the RPM systems' folder.
    quick=$(cpack_deb 022) || exit 1
    deb_listing "$quick" | awk '$1 !~ /^d/ { sub(/^\./, "", $2); print $2 }' |
      sed 's|/vendor-completions/|/site-functions/|' | LC_ALL=C sort >"$work/deb.files"
    rpm -qlp "$rpm" 2>/dev/null | grep -vE '^/usr/share/doc/bac2stk(/examples)?$' |
      LC_ALL=C sort >"$work/rpm.files"
    diff "$work/deb.files" "$work/rpm.files" || fail "the RPM holds other files"
    rpm -qp --qf '%{NAME} %{VERSION} %{LICENSE}\n' "$rpm" 2>/dev/null |
      grep -qx "bac2stk $version MIT" || fail "the RPM's header"
    # Not relocatable, and the same bytes from a second build a second
    # later: its time and host are not the build's.
    [ "$(rpm -qp --qf '%{PREFIXES}' "$rpm" 2>/dev/null)" = "(none)" ] ||
      fail "the RPM is relocatable: $(rpm -qp --qf '%{PREFIXES}' "$rpm" 2>/dev/null)"
    sleep 1
    cpack -G RPM --config "$build/CPackConfig.cmake" -B "$work/rpm2" \
      >"$work/rpm2.log" 2>&1 || fail "cpack -G RPM again: $(tail -n 20 "$work/rpm2.log")"
    cmp "$rpm" "$work/rpm2/${rpm##*/}" || fail "two RPM builds differ"
    if command -v rpmlint >/dev/null; then
      rpmlint -c "$source_dir/packaging/rpmlint.toml" "$rpm" >"$work/rpmlint" 2>&1
      grep -q ' 0 errors, 0 warnings' "$work/rpmlint" || fail "rpmlint: $(cat "$work/rpmlint")"
    fi
    ;;

  *)
    echo "no case $case_name"
    exit 2
    ;;
esac

[ "$failed" -eq 0 ] && echo "$case_name: passed"
exit "$failed"
