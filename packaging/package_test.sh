#!/usr/bin/env bash
# The Debian package as a user gets it: built, checked by Debian's own tools, unpacked and
# played, and installed for real where the test runs as root.
#
#   packaging/package_test.sh SOURCE_DIR WORK_DIR VERSION APP_ID
#
# WORK_DIR holds the package's own build (kept, so that a second run only rebuilds what
# changed) and a scratch root. Every check runs; the test fails if any failed, and says which.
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

for tool in dpkg-deb dpkg-shlibdeps lintian desktop-file-validate appstreamcli groff man \
  python3 flock msgfmt msgunfmt; do
  command -v "$tool" >/dev/null || {
    echo "FAIL: $tool is missing (./build.sh installs it)" >&2
    exit 1
  }
done

# ---- Build ---------------------------------------------------------------------------------------

mkdir -p "$work"
deb=$("$src/packaging/build-deb.sh" "$work/build" 2>"$work/build.log") || {
  cat "$work/build.log" >&2
  echo "FAIL: the package did not build" >&2
  exit 1
}
arch=$(dpkg --print-architecture)
[ "$(basename "$deb")" = "propaideia_${version}_${arch}.deb" ] || fail "package file name: $deb"

# ---- The package's fields and files --------------------------------------------------------------

field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = propaideia ] || fail "Package: $(field Package)"
[ "$(field Version)" = "$version" ] || fail "Version: $(field Version), not $version"
[ "$(field Section)" = games ] || fail "Section: $(field Section)"
[ "$(field Architecture)" = "$arch" ] || fail "Architecture: $(field Architecture)"
# The dependencies come from the libraries the program links, and SDL's is named by hand. The C++
# library is linked into the program (it is faster to start): no package of it is needed.
for lib in libc6 libncursesw6 libsdl2-2.0-0; do
  field Depends | grep -q "\b$lib\b" || fail "Depends lacks $lib: $(field Depends)"
done
! field Depends | grep -q "libstdc++" || fail "Depends names the C++ library: $(field Depends)"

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

# Errors, warnings and pedantic tags; info tags are not shown. As root, lintian also says that
# it would rather not run as root: that line alone is no finding.
# shellcheck disable=SC2317 # called through silent, where shellcheck does not follow it
lintian_quiet() {
  lintian --pedantic "$1" 2>&1 | grep -vx 'running with root privileges is not recommended!'
  return "${PIPESTATUS[0]}"
}
silent "lintian --pedantic" lintian_quiet "$deb"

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

# ---- Installed for real --------------------------------------------------------------------------

if [ "$(id -u)" -ne 0 ]; then
  echo "skipped: installing the package needs root"
else
  # One installation at a time on this machine, whoever else runs this test.
  exec 9>/run/lock/propaideia-package-test.lock
  flock 9
  if dpkg-query -W -f='${Status}' propaideia 2>/dev/null | grep -q "install ok installed"; then
    echo "skipped: propaideia is already installed here, and stays as it is"
  else
    # dpkg waits for no one: another installation on the machine makes it give up at once.
    for _ in $(seq 1 120); do
      out=$(dpkg -i "$deb" 2>&1) && break
      grep -q "lock" <<<"$out" || break
      sleep 5
    done
    if ! dpkg-query -W -f='${Status}' propaideia 2>/dev/null | grep -q "install ok installed"; then
      fail "dpkg -i:"$'\n'"$out"
    else
      out=$(/usr/games/propaideia --version 2>&1)
      [ "$out" = "propaideia $version" ] || fail "the installed --version printed '$out'"
      [ -f "/usr/share/icons/hicolor/48x48/apps/propaideia.png" ] || fail "no installed icon"
      [ "$(LANG=C.UTF-8 man -w propaideia 2>&1)" = /usr/share/man/man6/propaideia.6.gz ] ||
        fail "man does not find the installed page: $(man -w propaideia 2>&1)"
      # Under a Greek locale: the Greek page, and the program's messages from the installed
      # catalogue. ./build.sh test makes the locale where it is missing.
      if ! locale -a 2>/dev/null | grep -qix 'el_GR.utf8'; then
        fail "the locale el_GR.UTF-8 is not installed (localedef -i el_GR -f UTF-8 el_GR.UTF-8)"
      else
        greek=(env -u LANGUAGE -u LC_ALL -u LC_MESSAGES LANG=el_GR.UTF-8)
        [ "$("${greek[@]}" man -w propaideia 2>&1)" = /usr/share/man/el/man6/propaideia.6.gz ] ||
          fail "man under el_GR.UTF-8 finds $("${greek[@]}" man -w propaideia 2>&1)"
        "${greek[@]}" MANPAGER=cat MANWIDTH=80 man propaideia 2>&1 | grep -q '^ΠΕΡΙΓΡΑΦΗ' ||
          fail "man propaideia under el_GR.UTF-8 does not show the Greek page"
        out=$("${greek[@]}" /usr/games/propaideia --help 2>&1 | head -1)
        [ "$out" = "propaideia - η προπαίδεια, στα ελληνικά, για παιδιά." ] ||
          fail "the installed --help under el_GR.UTF-8 begins '$out'"
        out=$(env -u LANGUAGE -u LC_ALL -u LC_MESSAGES LANG=C.UTF-8 /usr/games/propaideia --help |
          head -1)
        [ "$out" = "propaideia - the multiplication table, in Greek, for children." ] ||
          fail "the installed --help under C.UTF-8 begins '$out'"
      fi
      for _ in $(seq 1 120); do
        out=$(dpkg -r propaideia 2>&1) && break
        grep -q "lock" <<<"$out" || break
        sleep 5
      done
      dpkg-query -W -f='${Status}' propaideia 2>/dev/null | grep -q "install ok installed" &&
        fail "dpkg -r:"$'\n'"$out"
      [ -e /usr/games/propaideia ] && fail "/usr/games/propaideia is still there after dpkg -r"
      echo "installed with dpkg -i, run from /usr/games, removed with dpkg -r"
    fi
  fi
  flock -u 9
fi

[ "$failed" -eq 0 ] && echo "package: $(basename "$deb") passed every check"
exit "$failed"
