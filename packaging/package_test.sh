#!/usr/bin/env bash
# The Debian package as the distribution would take it: the source package built in a clean
# chroot (its unit tests run there), checked by lintian, the binary package's fields and files,
# the unpacked program played; then tested installed (autopkgtest), installed, upgraded from
# the previous version and purged (piuparts), and built a second time with the build path, the
# user, the locale, the time zone, the umask, the time and the checks varied: both builds must
# give the same bytes. Each fault that these checks are there to catch is planted once too (a
# build dependency missing from the chroot, a package that leaves a file behind on purge, two
# packages that differ), and must fail them.
#
#   packaging/package_test.sh SOURCE_DIR WORK_DIR VERSION APP_ID
#
# WORK_DIR holds the builds and their logs. Every check runs; the test fails if any failed, and
# says which. It needs root (the chroots) and exits 77, skipped, without it.
set -uo pipefail
src=$1 work=$2 version=$3 app=$4
failed=0
fail() {
  echo "FAIL: $*" >&2
  failed=1
}
# Runs a checker that must print nothing; fails with what it printed otherwise.
silent() {
  local what=$1 out
  shift
  out=$("$@" 2>&1) || fail "$what exited with status $?"
  [ -z "$out" ] || fail "$what printed:"$'\n'"$out"
}

if [ "$(id -u)" -ne 0 ]; then
  echo "skipped: the build chroots, autopkgtest's and piuparts' need root"
  exit 77
fi
for tool in mmdebstrap dpkg-deb dpkg-shlibdeps dpkg-scanpackages lintian autopkgtest piuparts \
  diffoscope desktop-file-validate appstreamcli groff man python3 msgfmt msgunfmt; do
  command -v "$tool" >/dev/null || {
    echo "FAIL: $tool is missing (./build.sh installs it)" >&2
    exit 1
  }
done
arch=$(dpkg --print-architecture)
export PP_DEB_CACHE=$src/build-deb/cache

# ---- Build -------------------------------------------------------------------------------------

rm -rf "$work"
mkdir -p "$work"
if ! "$src/packaging/deb.sh" "$work/first" >"$work/first.out" 2>&1; then
  cat "$work/first.out" >&2
  echo "FAIL: the package did not build in the chroot" >&2
  exit 1
fi
deb=$work/first/propaideia_${version}_${arch}.deb
[ -f "$deb" ] || {
  echo "FAIL: the build made no $deb: $(ls "$work/first")" >&2
  exit 1
}
grep -q '^unit *=' "$work/first/build.log" || fail "the build ran no unit tests (dh_auto_test)"
echo "built in the chroot in $(cat "$work/first/build.seconds") s; the chroot's tarball:" \
  "$(du -m "$PP_DEB_CACHE"/bookworm-build-native-*.tar | cut -f1) MB"

# ---- The package's fields and files --------------------------------------------------------------

field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = propaideia ] || fail "Package: $(field Package)"
[ "$(field Version)" = "$version" ] || fail "Version: $(field Version), not $version"
[ "$(field Section)" = games ] || fail "Section: $(field Section)"
[ "$(field Architecture)" = "$arch" ] || fail "Architecture: $(field Architecture)"
# The dependencies come from the libraries the program links, and SDL's is named by hand. The
# package links the distribution's shared C++ library (debian/rules), not a copy of its own.
for lib in libc6 libstdc++6 libncursesw6 libsdl2-2.0-0; do
  field Depends | grep -q "\b$lib\b" || fail "Depends lacks $lib: $(field Depends)"
done

# Exactly these files, and no test, benchmark or tool beside them.
expected="./usr/games/propaideia
./usr/share/applications/$app.desktop
./usr/share/doc/propaideia/changelog.gz
./usr/share/doc/propaideia/copyright"
for size in 16 22 24 32 48 64 128 256; do
  expected+=$'\n'"./usr/share/icons/hicolor/${size}x${size}/apps/propaideia.png"
done
expected+=$'\n'"./usr/share/locale/el/LC_MESSAGES/propaideia.mo
./usr/share/man/el/man6/propaideia.6.gz
./usr/share/man/man6/propaideia.6.gz
./usr/share/metainfo/$app.metainfo.xml"
files=$(dpkg-deb -c "$deb" | grep -v '^d' | awk '{print $6}' | sort)
[ "$files" = "$(sort <<<"$expected")" ] || fail "the package's files differ from the list:"$'\n'"$(
  diff <(sort <<<"$expected") - <<<"$files"
)"

# ---- Debian's checkers ---------------------------------------------------------------------------

# Every tag lintian has, info and pedantic ones too, on the source package, the upload and both
# binary packages. As root, lintian also says that it would rather not run as root: that line
# alone is no finding.
# shellcheck disable=SC2317 # called through silent
lintian_quiet() {
  lintian --pedantic --info "$@" 2>&1 | grep -v '^N:' |
    grep -vx 'running with root privileges is not recommended!'
  return "${PIPESTATUS[0]}"
}
silent "lintian --pedantic --info" lintian_quiet "$work/first/"*.dsc "$work/first/"*.changes \
  "$work/first/"*.deb

root=$(mktemp -d "$work/root.XXXXXX")
trap 'rm -rf "$root"' EXIT
dpkg-deb -x "$deb" "$root" || {
  echo "FAIL: dpkg-deb -x" >&2
  exit 1
}
share=$root/usr/share

silent desktop-file-validate desktop-file-validate "$share/applications/$app.desktop"
grep -qx 'Exec=propaideia --window' "$share/applications/$app.desktop" ||
  fail "the desktop entry does not start the window"

# appstreamcli says that all went well even when it has nothing to say; any issue is a line of
# its own that starts with the issue's kind (I, W, E or P).
out=$(appstreamcli validate --pedantic --no-net "$share/metainfo/$app.metainfo.xml" 2>&1) ||
  fail "appstreamcli validate failed:"$'\n'"$out"
grep -E '^[IWEP]: ' <<<"$out" && fail "appstreamcli validate has issues:"$'\n'"$out"
grep -q "<release version=\"$version\"" "$share/metainfo/$app.metainfo.xml" ||
  fail "the metadata has no release $version"

# The screenshots are the README's, published from the repository: each must be there.
shots=$(grep -o '<image type="source">[^<]*' "$share/metainfo/$app.metainfo.xml" | sed 's/.*>//')
[ -n "$shots" ] || fail "the metadata shows no screenshot"
for url in $shots; do
  [ -f "$src/${url#*/propaideia/propaideia/main/}" ] || fail "no picture in the repository for $url"
done

# The English page and its Greek twin, in UTF-8: groff reads that through its preprocessor (-k)
# and sets Greek for a UTF-8 terminal (-Tutf8), as man does.
for page in man6/propaideia.6 el/man6/propaideia.6; do
  mkdir -p "$root/$(dirname "$page")"
  gzip -dc "$share/man/$page.gz" >"$root/$page"
  silent "groff -man -ww -z ($page)" groff -k -Tutf8 -man -ww -z "$root/$page"
  out=$(man --warnings -l "$share/man/$page.gz" 2>&1 >/dev/null)
  [ -z "$out" ] || fail "man --warnings printed for $page:"$'\n'"$out"
  grep -q "^\.TH PROPAIDEIA 6 \"[0-9-]*\" \"propaideia $version\"" "$root/$page" ||
    fail "$page does not name version $version: $(grep '^\.TH' "$root/$page")"
done
# As complete as the English: the same sections, options and keys' places, the same examples.
count() { grep -c "$1" "$root/$2"; }
for mark in '^\.SH' '^\.SS' '^\.TP' '^\.SY' '^\.B[IR]* \\-\\-'; do
  [ "$(count "$mark" man6/propaideia.6)" = "$(count "$mark" el/man6/propaideia.6)" ] ||
    fail "the Greek page has $(count "$mark" el/man6/propaideia.6) lines of '$mark'," \
      "the English $(count "$mark" man6/propaideia.6)"
done
# The Greek catalogue holds every message of po/el.po, each translated: what is fuzzy or
# untranslated there is left out of the compiled one, which then holds fewer.
messages() { # the messages of the catalogue on standard input, translated or not
  msgfmt --statistics -o /dev/null - 2>&1 |
    awk '{ for (i = 1; i <= NF; i++) if ($i ~ /^[0-9]+$/) n += $i } END { print n + 0 }'
}
mo=$share/locale/el/LC_MESSAGES/propaideia.mo
if [ ! -s "$mo" ]; then
  fail "the package holds no Greek catalogue ($mo)"
else
  want=$(messages <"$src/po/el.po") have=$(msgunfmt "$mo" | messages)
  [ "$have" = "$want" ] || fail "the Greek catalogue holds $have messages translated of $want"
fi

# Each icon is as large as its folder says.
for size in 16 22 24 32 48 64 128 256; do
  png=$share/icons/hicolor/${size}x${size}/apps/propaideia.png
  # The width and height of a PNG: bytes 16 to 23, in the IHDR chunk.
  dims=$(od -An -tu1 -j16 -N8 "$png" | awk '{print $3*256+$4 "x" $7*256+$8}')
  [ "$dims" = "${size}x${size}" ] || fail "$png is $dims"
done

# SDL is loaded at run time, by the names of its functions: the version the package asks for
# must be at least the one Debian's symbols file of the library gives for each of them.
sdl=$(field Depends | sed -n 's/.*libsdl2-2\.0-0 (>= \([^)]*\)).*/\1/p')
symbols=$(dpkg-query --control-path libsdl2-2.0-0 symbols 2>/dev/null)
if [ -z "$sdl" ]; then
  fail "Depends names no version of libsdl2-2.0-0: $(field Depends)"
elif [ -z "$symbols" ]; then
  echo "skipped: libsdl2-2.0-0 is not installed here, so its symbols file cannot date the calls"
else
  looked_up=0
  while read -r name; do
    since=$(awk -v n="$name@Base" '$1 == n {print $2}' "$symbols")
    [ -n "$since" ] || continue # a hint's or a type's name, not a function of the library
    looked_up=$((looked_up + 1))
    dpkg --compare-versions "$since" le "$sdl" ||
      fail "$name is in libsdl2-2.0-0 since $since, but the package asks only for $sdl"
  done < <(strings -n 5 "$root/usr/games/propaideia" | grep -xE 'SDL_[A-Za-z0-9_]+' | sort -u)
  [ "$looked_up" -gt 0 ] || fail "no SDL function found in the program: is SDL still loaded?"
fi

# ---- The unpacked program ------------------------------------------------------------------------

bin=$root/usr/games/propaideia
out=$("$bin" --version 2>&1)
[ "$out" = "propaideia $version" ] || fail "--version printed '$out'"
out=$("$bin" --help 2>&1) || fail "--help exited with status $?"
for option in --window --terminal --mute --record-sound --version; do
  grep -q -- "$option" <<<"$out" || fail "--help does not mention $option"
done
python3 "$src/packaging/pty_session.py" "$bin" || fail "the game on a pseudo-terminal"

# The menu entry's command, started as a desktop starts it (no terminal, a display), opens the
# window, whose class is the one the entry names, so that the desktop shows the entry's icon
# for it; a signal then ends it as the break key does.
if ! command -v Xvfb >/dev/null || ! command -v xdotool >/dev/null || ! command -v xprop >/dev/null; then
  echo "skipped: the menu entry's window needs Xvfb, xdotool and xprop (./build.sh installs them)"
else
  Xvfb -displayfd 1 -screen 0 1280x800x24 -nolisten tcp >"$root/display" 2>/dev/null &
  xvfb=$!
  trap 'kill $xvfb 2>/dev/null; rm -rf "$root"' EXIT
  for _ in $(seq 1 100); do
    [ -s "$root/display" ] && break
    sleep 0.1
  done
  DISPLAY=":$(cat "$root/display")"
  export DISPLAY
  desktop=$share/applications/$app.desktop
  read -r -a command <<<"$(sed -n 's/^Exec=//p' "$desktop")"
  command[0]=$bin
  env -i PATH=/usr/bin:/bin HOME="$root" DISPLAY="$DISPLAY" SDL_AUDIODRIVER=dummy \
    "${command[@]}" </dev/null >"$root/window.log" 2>&1 &
  game=$!
  window=$(timeout 15 xdotool search --sync --pid "$game" | head -1)
  if [ -z "$window" ]; then
    fail "the menu entry's command opened no window: $(cat "$root/window.log")"
  else
    class=$(xprop -id "$window" WM_CLASS | sed -n 's/.*= ".*", "\(.*\)"$/\1/p')
    grep -qx "StartupWMClass=$class" "$desktop" ||
      fail "the window's class '$class' is not the entry's $(grep StartupWMClass "$desktop")"
  fi
  kill -TERM "$game" 2>/dev/null
  wait "$game"
  status=$?
  [ "$status" -eq 130 ] || fail "the window ended with status $status after SIGTERM, not 130"
  kill "$xvfb" 2>/dev/null
  wait "$xvfb" 2>/dev/null
  unset DISPLAY
  [ -n "$window" ] && echo "the menu entry's command opened the window, class $class"
fi

# ---- Built again: the same bytes ---------------------------------------------------------------

# same_debs DIR_A DIR_B: every .deb of one is byte for byte the one of the other; diffoscope
# shows what differs where one does not.
same_debs() {
  local a=$1 b=$2 name status=0
  for name in $(cd "$a" && ls ./*.deb) $(cd "$b" && ls ./*.deb); do
    name=${name#./}
    if [ ! -f "$a/$name" ] || [ ! -f "$b/$name" ]; then
      echo "$name is made by one build only"
      status=1
    elif ! cmp -s "$a/$name" "$b/$name"; then
      echo "$name differs:"
      diffoscope --no-progress "$a/$name" "$b/$name" | head -60
      status=1
    fi
  done
  return "$status"
}

# The second build: another build path, a build user that is not root, another locale, time
# zone and umask, a minute or more later, and without the tests (nocheck), which must not
# change what is built.
if ! PP_DEB_VARY=1 DEB_BUILD_OPTIONS=nocheck "$src/packaging/deb.sh" "$work/second" \
  >"$work/second.out" 2>&1; then
  fail "the second build (varied, nocheck) failed:"$'\n'"$(tail -30 "$work/second.out")"
elif out=$(same_debs "$work/first" "$work/second"); then
  echo "reproducible: $(cd "$work/first" && echo ./*.deb | sed 's|\./||g') identical in both builds"
else
  fail "the two builds differ:"$'\n'"$out"
fi

# ---- Tested installed ----------------------------------------------------------------------------

# A minimal Debian 12 for autopkgtest and piuparts, made once; apt's lists are kept so that
# autopkgtest can install the tests' dependencies.
base=$PP_DEB_CACHE/bookworm-minbase.tar.gz
if [ ! -f "$base" ]; then
  if mmdebstrap --variant=minbase --skip=cleanup/apt/lists bookworm \
    "$PP_DEB_CACHE/partial-minbase-$$.tar.gz" >"$work/minbase.log" 2>&1; then
    mv "$PP_DEB_CACHE/partial-minbase-$$.tar.gz" "$base"
  else
    fail "mmdebstrap made no base chroot:"$'\n'"$(tail -20 "$work/minbase.log")"
  fi
fi

# debian/tests on the installed package, in a chroot of that base: every test must pass, none
# skipped (status 0; 2 means some were skipped, 8 that none ran).
# The testbed is a fresh copy of the base with its own /proc and /dev/pts (the game's
# pseudo-terminal), seen only by autopkgtest's mount namespace, and the host's name servers
# for apt.
testbed=$work/testbed
rm -rf "$testbed"
mkdir -p "$testbed"
tar -xzf "$base" -C "$testbed"
cp /etc/resolv.conf "$testbed/etc/resolv.conf"
# shellcheck disable=SC2016 # expanded by the inner shell
unshare --mount --fork -- sh -c '
  mount -t proc proc "$1/proc"
  mount -t devpts -o newinstance,ptmxmode=0666 devpts "$1/dev/pts"
  ln -sf pts/ptmx "$1/dev/ptmx"
  shift
  exec "$@"' _ "$testbed" \
  autopkgtest "$deb" "$work/first/propaideia_${version}.dsc" -- chroot "$testbed" \
  >"$work/autopkgtest.log" 2>&1
status=$?
summary=$(sed -n '/@@@@@@@@ summary$/,$p' "$work/autopkgtest.log" | grep -E '^[a-z]+ +(PASS|FAIL|SKIP)')
if [ "$status" -ne 0 ]; then
  fail "autopkgtest exited with status $status:"$'\n'"$(tail -40 "$work/autopkgtest.log")"
else
  for t in game greek metadata; do
    grep -qE "^$t +PASS" <<<"$summary" || fail "autopkgtest: $t did not pass:"$'\n'"$summary"
  done
  echo "autopkgtest: $(tr '\n' ' ' <<<"$summary")"
fi

# ---- Installed, upgraded, purged ----------------------------------------------------------------

# piuparts exits non-zero on any error and on any file left behind after the purge.
piuparts_run() { # piuparts_run LOG DEB [options...]
  local log=$1 package=$2
  shift 2
  piuparts --basetgz="$base" --distribution=bookworm --no-adequate --tmpdir="$work" "$@" \
    "$package" >"$log" 2>&1
}

# The previous version's package: this tree built with the changelog's previous entry on top,
# put in an archive of its own that piuparts' chroot reads, so that piuparts installs it first
# and upgrades it to this one (its install-upgrade-purge test) besides its install-purge test.
previous=$(dpkg-parsechangelog -l "$src/debian/changelog" -o 1 -c 1 -S Version)
repo=$work/previous-archive
awk '/^propaideia \(/ { entry++ } entry >= 2' "$src/debian/changelog" >"$work/previous.changelog"
if ! PP_DEB_CHANGELOG=$work/previous.changelog DEB_BUILD_OPTIONS=nocheck \
  "$src/packaging/deb.sh" "$work/previous" >"$work/previous.out" 2>&1; then
  fail "the previous version ($previous) did not build:"$'\n'"$(tail -30 "$work/previous.out")"
else
  mkdir -p "$repo"
  cp "$work/previous/propaideia_${previous}_${arch}.deb" "$repo/"
  (cd "$repo" && dpkg-scanpackages --multiversion . >Packages 2>/dev/null)
  if ! piuparts_run "$work/piuparts.log" "$deb" --bindmount="$repo" \
    --extra-repo="deb [trusted=yes] file://$repo ./"; then
    fail "piuparts:"$'\n'"$(grep -E ' (ERROR|FAIL):' "$work/piuparts.log" | head -20)"
  else
    for pass in "Installation and purging test" "Installation, upgrade and purging tests"; do
      grep -q "INFO: PASS: $pass\." "$work/piuparts.log" ||
        fail "piuparts did not pass its test '$pass' (see $work/piuparts.log)"
    done
    echo "piuparts: install and purge, install $previous, upgrade to $version and purge: passed"
  fi
fi

# ---- The faults these checks catch, planted ------------------------------------------------------

# A build dependency missing from the chroot, as if control did not declare it: the build fails.
if PP_DEB_DROP=libncurses-dev DEB_BUILD_OPTIONS=nocheck "$src/packaging/deb.sh" "$work/dropped" \
  >"$work/dropped.out" 2>&1; then
  fail "the build passed without libncurses-dev in the chroot"
elif ! grep -q "ncursesw" "$work/dropped/build.log"; then
  fail "the build without libncurses-dev failed, but not for want of it:"$'\n'"$(tail -20 "$work/dropped/build.log")"
fi

# Two builds that differ: the previous version's package against this one's.
if [ -d "$work/previous" ]; then
  mkdir -p "$work/renamed"
  cp "$work/previous/propaideia_${previous}_${arch}.deb" "$work/renamed/$(basename "$deb")"
  same_debs "$work/first" "$work/renamed" >/dev/null &&
    fail "the comparison of builds found no difference between $previous and $version"
  rm -rf "$work/renamed"
fi

# A package that leaves a file behind on purge: piuparts fails on it.
leftover=$work/leftover
mkdir -p "$leftover/DEBIAN"
cat >"$leftover/DEBIAN/control" <<CONTROL
Package: pp-leaves-a-file
Version: 1
Architecture: all
Maintainer: Nobody <nobody@example.org>
Description: leaves a file behind on purge
 A planted fault for the package test.
CONTROL
printf '#!/bin/sh\nset -e\nmkdir -p /var/lib/pp-leaves-a-file\ntouch /var/lib/pp-leaves-a-file/state\n' \
  >"$leftover/DEBIAN/postinst"
chmod 0755 "$leftover/DEBIAN/postinst"
dpkg-deb -b --root-owner-group "$leftover" "$work/pp-leaves-a-file_1_all.deb" >/dev/null
if piuparts_run "$work/piuparts-leftover.log" "$work/pp-leaves-a-file_1_all.deb"; then
  fail "piuparts passed a package that leaves /var/lib/pp-leaves-a-file behind on purge"
elif ! grep -q "/var/lib/pp-leaves-a-file" "$work/piuparts-leftover.log"; then
  fail "piuparts failed the planted package, but not for the file left behind:"$'\n'"$(tail -20 "$work/piuparts-leftover.log")"
fi

[ "$failed" -eq 0 ] && echo "package: $(basename "$deb") passed every check"
exit "$failed"
