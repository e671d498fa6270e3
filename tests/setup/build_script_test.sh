#!/usr/bin/env bash
# ./build.sh on a machine with nothing installed, its package manager and build tools replaced by
# a recorder: what `run` asks to install, builds and starts, what `test` asks for besides, and
# how the cross builds get their sysroots and run their tests.
#
#   tests/setup/build_script_test.sh SOURCE_DIR
# shellcheck source=tests/setup/common.sh disable=SC1091 # sourced by its path
source "$(dirname "$0")/common.sh"

work=$scratch
mkdir -p "$work/tree" "$work/bin"
mkdir -p "$work/tree/tools"
cp "$src/build.sh" "$work/tree/"
cp "$src/tools/cross" "$work/tree/tools/"

# One recorder under every name build.sh calls from outside: it writes its name and arguments
# to the log, one line a call, and plays the part of a machine with nothing installed, as root.
cat >"$work/bin/recorder" <<'RECORDER'
#!/usr/bin/env bash
name=$(basename "$0")
echo "$name $*" >>"$LOG"
case $name in
  dpkg-query) exit 1 ;;                       # nothing is installed
  id) echo 0 ;;                               # as root
  uname) echo "$ARCH" ;;
  locale) printf '%s\n' C C.utf8 POSIX $LOCALES ;;
  cmake)
    # The build makes a program that records how it was started.
    if [ "$1" = --build ]; then
      printf '#!/bin/sh\necho "program $*" >>"%s"\n' "$LOG" >"$2/propaideia"
      chmod +x "$2/propaideia"
    elif [ "$1" = -S ]; then
      mkdir -p "$4"
    fi
    ;;
esac
exit 0
RECORDER
chmod +x "$work/bin/recorder"
for name in apt-get dpkg dpkg-deb dpkg-query dpkg-parsechangelog id uname locale localedef cmake ctest emcmake npm; do
  ln -s recorder "$work/bin/$name"
done

# Runs build.sh with ARGS on architecture ARCH with LOCALES installed; the log is in $log.
log=$work/log
run() {
  local arch=$1 locales=$2
  shift 2
  : >"$log"
  (cd "$work" && env PATH="$work/bin:/usr/bin:/bin" LOG="$log" ARCH="$arch" LOCALES="$locales" \
    JOBS=2 "$work/tree/build.sh" "$@" >"$work/out" 2>&1) || fail "build.sh $* failed: $(cat "$work/out")"
}
# What is installed on the machine itself (not the sysroots' downloads, for another architecture).
installed() {
  grep -v 'APT::Architecture=' "$log" | sed -n 's/^apt-get .* install //p' | tr ' ' '\n' |
    grep -v '^-' | sort -u
}
called() { grep -q "^$1" "$log"; }

# The program's needs, and tools that only the tests and the figures use.
needs="build-essential cmake pkg-config libncurses-dev libsdl2-dev gettext"
tools="clang-format shfmt clang-tidy shellcheck libgtest-dev libbenchmark-dev libvterm-dev emscripten wabt chromium firefox-esr webkit2gtk-driver
       xvfb xdotool openbox weston libweston-10-dev libpng-dev xwayland
       orca speech-dispatcher at-spi2-core xfce4-terminal
       lintian appstream desktop-file-utils sox tmux libx11-dev locales
       g++-aarch64-linux-gnu g++-arm-linux-gnueabihf g++-i686-linux-gnu g++-s390x-linux-gnu qemu-user
       mmdebstrap autopkgtest piuparts diffoscope-minimal"

# ---- run: the program's needs, the program alone, started ------------------------------------------

for arch in x86_64 aarch64; do
  run "$arch" "" run -- --mute --scale 2
  asked=$(installed)
  for p in $needs; do grep -qx "$p" <<<"$asked" || fail "run on $arch does not install $p"; done
  for p in $tools; do grep -qx "$p" <<<"$asked" && fail "run on $arch installs the test tool $p"; done
  grep -q -- '--no-install-recommends' "$log" || fail "run installs the packages' recommendations"
  # The software numbers are the tree's own: no library for them on any architecture.
  grep -qx libboost-dev <<<"$asked" && fail "run on $arch installs Boost"
  grep -q '^cmake -S .*-DPP_TESTS=OFF' "$log" || fail "run configures the tests: $(grep '^cmake' "$log")"
  grep -q '^cmake -S .*-DPP_BENCH=OFF' "$log" || fail "run configures the benchmarks"
  grep -q '^cmake --build .*--target propaideia$' "$log" ||
    fail "run builds more than the program: $(grep '^cmake --build' "$log")"
  grep -qx 'program --mute --scale 2' "$log" || fail "run does not start the program with its arguments"
  for tool in ctest npm emcmake localedef; do called "$tool" && fail "run calls $tool"; done
done

# ---- test: the rest besides, and the Greek locale where it is missing -----------------------------

run x86_64 "" test
asked=$(installed)
for p in $needs $tools; do grep -qx "$p" <<<"$asked" || fail "test does not install $p"; done
called 'localedef -i el_GR -f UTF-8 el_GR.UTF-8' || fail "test does not make the missing Greek locale"
grep -q '^cmake -S .*-DPP_TESTS=ON' "$log" || fail "test does not configure the tests"
called ctest || fail "test runs no ctest"

# The cross builds of all four (a quad long double; big-endian; a double; the x87), each
# configured with its toolchain file, its unit and end-to-end tests run (under the emulator the
# toolchain names); each sysroot downloaded through an apt configuration of the script's own, the
# machine's apt state untouched.
for a in arm64 s390x armhf i386; do
  grep -q "^cmake -S \. -B build-cross-$a -DCMAKE_TOOLCHAIN_FILE=.*build-cross-$a/toolchain.cmake" "$log" ||
    fail "test does not configure the cross build for $a"
  grep "^ctest --test-dir build-cross-$a " "$log" | grep -qF -- '-L ^(unit|e2e)$' ||
    fail "test does not run the unit and e2e tests of $a"
  grep -q "^apt-get .*APT::Architecture=$a .* download " "$log" ||
    fail "the sysroot of $a is not downloaded through the script's own apt configuration"
  grep -q '^set(CMAKE_CROSSCOMPILING_EMULATOR qemu-' "$work/tree/build-cross-$a/toolchain.cmake" ||
    fail "the toolchain of $a runs its programs under no emulator"
done
grep -q '^dpkg --add-architecture' "$log" && fail "test changes the machine's architectures"
# The big-endian machine's locales are compiled for it.
grep -q '^localedef --big-endian .*el_GR' "$log" || fail "s390x's Greek locale is not big-endian"

run x86_64 el_GR.utf8 test
called localedef && fail "test makes the Greek locale that is already there"

# Two on their own, the same way.
for a in armhf i386; do
  run x86_64 el_GR.utf8 cross "$a"
  grep -q "^cmake -S \. -B build-cross-$a -DCMAKE_TOOLCHAIN_FILE=" "$log" ||
    fail "cross $a does not configure its cross build"
  grep "^ctest --test-dir build-cross-$a " "$log" | grep -qF -- '-L ^(unit|e2e)$' ||
    fail "cross $a does not run its unit and e2e tests"
  for p in g++-arm-linux-gnueabihf g++-i686-linux-gnu qemu-user; do
    installed | grep -qx "$p" || fail "cross $a does not install $p"
  done
done

# An architecture there is no cross build for: the usage, status 2.
(cd "$work" && env PATH="$work/bin:/usr/bin:/bin" LOG="$log" ARCH=x86_64 LOCALES="" \
  "$work/tree/build.sh" cross mips >/dev/null 2>&1)
[ $? -eq 2 ] || fail "build.sh cross mips does not fail with status 2"

# ---- lint: the checkers, both builds configured but not built, and the lint of each ---------------

mkdir -p "$work/tree/tools"
cat >"$work/tree/tools/lint" <<'LINT'
#!/bin/sh
echo "lint $*" >>"$LOG"
LINT
chmod +x "$work/tree/tools/lint"
run x86_64 el_GR.utf8 lint
asked=$(installed)
for p in clang-tidy shellcheck; do grep -qx "$p" <<<"$asked" || fail "lint does not install $p"; done
called 'cmake --build' && fail "lint builds: $(grep '^cmake --build' "$log")"
called 'emcmake cmake -S' || fail "lint does not configure the browser's build"
grep -qx 'lint build' "$log" || fail "lint does not check the native build: $(cat "$log")"
grep -qx 'lint --web build-wasm' "$log" || fail "lint does not check the browser's build"

[ "$failed" -eq 0 ] &&
  echo "build.sh: run asks for the program's needs only, test for the rest and the cross builds"
exit "$failed"
