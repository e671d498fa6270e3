#!/usr/bin/env bash
# One entry point for a fresh Debian machine:
#   ./build.sh run [-- ARGS]   install what is missing, build, and start propaideia with ARGS
#   ./build.sh test   install what is missing, build, and run every test: plain (on x86 with
#                     long double for numbers), sanitized with the portable number type, then
#                     the page's: the unit tests under node and the browser tests, then
#                     those of the cross builds for arm64, s390x, armhf and i386 under
#                     qemu-user; each step's start is said on stderr ("== ... at M:SS")
#   ./build.sh web    build the page into build-web (serve it: python3 -m http.server -d build-web)
#                     and the page as one file, build-web/propaideia.html
#   ./build.sh bench  build and print the benchmark table
#   ./build.sh deb    build the source package and the Debian package from it in a clean
#                     Debian 12 chroot (build-deb/propaideia_<version>_<arch>.deb, .dsc, .changes)
#   ./build.sh deb ARCH  the same cross-built for ARCH (arm64, armhf, i386, s390x), into
#                     build-deb/ARCH
#   ./build.sh cross ARCH   build for arm64, armhf, i386 or s390x with Debian's cross compiler
#                     and run the unit and end-to-end tests under qemu-user (tools/cross;
#                     build-cross-ARCH); `test` runs it for all four
#   ./build.sh format lay out every C++ file, script and shell script as the tree's formatters
#                     say (tools/format; the test `format` checks it)
#   ./build.sh lint   the static checks: clang-tidy over every target, the native build's and the
#                     browser's, and shellcheck over the shell scripts (tools/lint; the tests
#                     `lint` and `lint_web` run it)
set -euo pipefail
cd "$(dirname "$0")"

# What building and playing need: the compiler and CMake, the terminal's curses, SDL2's headers
# (the library itself is loaded when a window or the sound opens), gettext's msgfmt for the
# message catalogues.
run_packages=(build-essential cmake pkg-config libncurses-dev libsdl2-dev gettext)
# What the tests and the figures need besides: GoogleTest, Google Benchmark and libvterm, the
# browser build and its browsers (chromium, and Firefox ESR and WebKitGTK's driver for the page
# in the other engines), a private X server and its tools, a screen reader (Orca, its speech
# server and the accessibility bus) and a terminal it reads, Debian's package checkers and the
# tools that build and test the package in chroots (deb_packages, autopkgtest, piuparts, and
# diffoscope without the hundreds of tools it recommends), the Greek locale's sources
# (greek_locale), the formatters the test `format` runs and the static checkers the test `lint`
# runs. wabt's wasm-objdump shows the page's build which functions can be on the stack when it
# suspends. A Wayland compositor for the window's tests there: weston, its library's headers for
# the tests' own seat (a weston module), libpng to read its screenshots, and XWayland for the
# figures of the window as an X client there.
test_packages=(libvterm-dev libgtest-dev libbenchmark-dev sox tmux
  emscripten wabt chromium firefox-esr webkit2gtk-driver
  xvfb xdotool x11-apps libx11-dev libxtst-dev libxdamage-dev libgl1-mesa-dri
  weston libweston-10-dev libpng-dev xwayland
  x11-utils openbox pulseaudio zlib1g-dev
  orca speech-dispatcher at-spi2-core dbus xfce4-terminal
  lintian desktop-file-utils appstream groff man-db python3 locales
  clang-format shfmt clang-tidy shellcheck autopkgtest piuparts diffoscope-minimal)
# The cross builds (tools/cross): Debian's cross compilers and qemu-user; the libraries of each
# architecture come from its own packages, unpacked into a sysroot the script makes. `test` runs
# all four: arm64 and s390x first, the strictest cases (a quad long double; big-endian), then
# armhf (a double for long double) and i386 (the x87 itself).
cross_arches=(arm64 s390x armhf i386)
cross_packages=(g++-aarch64-linux-gnu g++-arm-linux-gnueabihf g++-i686-linux-gnu
  g++-s390x-linux-gnu qemu-user)
# What the package's build needs here: the chroot is made with mmdebstrap from Debian's own
# packages, and the source tree is the files git tracks.
deb_packages=(mmdebstrap dpkg-dev git)
test_packages+=("${deb_packages[@]}")
# Node and npm come with Debian's nodejs and npm unless another nodejs (which bundles npm) is in.
command -v node >/dev/null || test_packages+=(nodejs)
command -v npm >/dev/null || test_packages+=(npm)

# install_missing [--no-install-recommends] PACKAGE...: installs those not installed yet.
install_missing() {
  local options=() missing=()
  [ "${1:-}" = --no-install-recommends ] && options+=("$1") && shift
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  if [ "$(id -u)" -eq 0 ]; then
    echo "Installing: ${missing[*]}" >&2
    DEBIAN_FRONTEND=noninteractive apt-get update -qq
    DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=900 install -y -qq \
      "${options[@]}" "${missing[@]}" >/dev/null
  else
    echo "Some packages are missing. Run this, then try again:" >&2
    echo "  sudo apt-get install -y ${options[*]} ${missing[*]}" >&2
    exit 1
  fi
}

# The tests read the program's Greek messages under el_GR.UTF-8: the locale is made from the
# sources of Debian's locales package where it is not there yet.
greek_locale() {
  locale -a 2>/dev/null | grep -qix 'el_GR.utf8' && return 0
  if [ "$(id -u)" -eq 0 ]; then
    echo "Making the locale el_GR.UTF-8" >&2
    localedef -i el_GR -f UTF-8 el_GR.UTF-8
  else
    echo "The tests need the locale el_GR.UTF-8. Run this, then try again:" >&2
    echo "  sudo localedef -i el_GR -f UTF-8 el_GR.UTF-8" >&2
    exit 1
  fi
}

jobs=${JOBS:-$(nproc 2>/dev/null || echo 2)}
# The sanitized build's tests and the cross builds' mostly wait (on the program's clock, under
# qemu), their CPUs idle: twice as many of them run at once. Their deadlines grow with the
# machine's load (pty/slowness.hpp).
waiting_jobs=$((2 * jobs))

# phase NAME: says on stderr how far into the run the step NAME starts, so that a log shows
# where the time goes.
phase() { printf '== %s at %d:%02d\n' "$1" $((SECONDS / 60)) $((SECONDS % 60)) >&2; }

# seed_costs FROM TO: gives build TO the tests' times that ctest kept in build FROM, where TO
# has none of its own, so that its longest tests start first (the same tests, by their names).
seed_costs() {
  local kept=Testing/Temporary/CTestCostData.txt
  [ -f "$1/$kept" ] && [ ! -f "$2/$kept" ] || return 0
  mkdir -p "$2/Testing/Temporary"
  cp "$1/$kept" "$2/$kept"
}

build() { # build DIR [cmake options...] [-- build options...]
  local dir=$1 configure=() target=()
  shift
  while [ $# -gt 0 ] && [ "$1" != -- ]; do
    configure+=("$1")
    shift
  done
  [ "${1:-}" = -- ] && shift && target=("$@")
  cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo "${configure[@]}" >/dev/null
  cmake --build "$dir" -j "$jobs" "${target[@]}"
}

# The browser tests' driver and the scripts' formatter, from the lock file (again when the lock
# file changed).
node_tools() {
  if [ ! -f browser/node_modules/.package-lock.json ] ||
    [ browser/package-lock.json -nt browser/node_modules/.package-lock.json ]; then
    npm ci --prefix browser --no-audit --no-fund >/dev/null
  fi
}

# The page, with emscripten: build-wasm holds the build and the page's tests, build-web the page.
# web [TARGET...]: builds those targets only (by default all, the tests too).
web() {
  node_tools
  # emscripten's own tools run under node and need Debian's node modules.
  export NODE_PATH=/usr/share/nodejs
  # Whatever keeps a date keeps the release's, the top entry's of debian/changelog.
  SOURCE_DATE_EPOCH=$(dpkg-parsechangelog -l debian/changelog -S Timestamp)
  export SOURCE_DATE_EPOCH
  emcmake cmake -S . -B build-wasm -DCMAKE_BUILD_TYPE=Release -DPP_WEB_SITE="$PWD/build-web" \
    >/dev/null
  local targets=()
  [ $# -gt 0 ] && targets=(--target "$@")
  cmake --build build-wasm -j "$jobs" "${targets[@]}"
}

# cross_tests_end ARCH PID: waits for the tests of ARCH's cross build running in the background
# as PID, shows their output, and fails as they did.
cross_tests_end() {
  local status=0
  wait "$2" || status=$?
  phase "$1 tests ended"
  cat "build-cross-$1/tests.log"
  [ "$status" -eq 0 ] || exit "$status"
}

case "${1:-run}" in
  run)
    # Only the program: neither the tests nor the benchmarks are configured, nor built.
    install_missing --no-install-recommends "${run_packages[@]}"
    build build -DPP_TESTS=OFF -DPP_BENCH=OFF -- --target propaideia >/dev/null
    shift || true
    [ "${1:-}" = "--" ] && shift # ./build.sh run -- --window: what follows is the program's
    exec ./build/propaideia "$@"
    ;;
  test)
    phase packages
    install_missing "${run_packages[@]}" "${test_packages[@]}" "${cross_packages[@]}"
    greek_locale
    node_tools
    phase "plain build"
    build build -DPP_TESTS=ON -DPP_BENCH=ON
    # The sanitized build also runs every test on the portable numbers: it builds what they run
    # (the tools, the icons and the manual pages are the plain build's), and leaves the source
    # tree's own checks to the plain build (PP_TREE_TESTS).
    phase "sanitized build"
    build build-asan -DPP_SANITIZE=ON -DPP_TESTS=ON -DPP_BENCH=OFF -DPP_PORTABLE_REAL=ON \
      -DPP_TREE_TESTS=OFF -- --target pp_test_programs
    phase "plain tests"
    ctest --test-dir build --output-on-failure -j "$jobs"
    phase "sanitized tests"
    seed_costs build build-asan
    ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
      ctest --test-dir build-asan --output-on-failure -j "$waiting_jobs"
    phase "page build"
    web
    phase "page tests"
    ctest --test-dir build-wasm --output-on-failure -j "$jobs"
    # The cross builds one after another; one's tests, which mostly wait on the program under
    # qemu, run while the next one compiles, their output kept and shown when they end. A build
    # that fails still waits for the tests running beside it before the script ends.
    trap wait EXIT
    testing=()
    for arch in "${cross_arches[@]}"; do
      phase "$arch build"
      JOBS=$jobs tools/cross --build "$arch"
      [ ${#testing[@]} -eq 0 ] || cross_tests_end "${testing[@]}"
      seed_costs build "build-cross-$arch"
      phase "$arch tests"
      JOBS=$waiting_jobs tools/cross --test "$arch" >"build-cross-$arch/tests.log" 2>&1 &
      testing=("$arch" $!)
    done
    cross_tests_end "${testing[@]}"
    phase "all tests passed"
    ;;
  cross)
    install_missing "${run_packages[@]}" "${test_packages[@]}" "${cross_packages[@]}"
    node_tools
    JOBS=$jobs exec tools/cross "${2:-}"
    ;;
  web)
    install_missing "${run_packages[@]}" "${test_packages[@]}"
    web web_site
    echo "The page is in build-web. Serve it: python3 -m http.server -d build-web" >&2
    echo "The page as one file, to hand out: $PWD/build-web/propaideia.html" >&2
    ;;
  bench)
    install_missing "${run_packages[@]}" "${test_packages[@]}"
    build build -DPP_TESTS=ON -DPP_BENCH=ON
    web >/dev/null
    exec bench/run
    ;;
  deb)
    install_missing "${deb_packages[@]}"
    # ./build.sh deb ARCH: cross-built for another architecture, into build-deb/ARCH.
    if [ -n "${2:-}" ]; then
      JOBS=$jobs packaging/deb.sh "build-deb/$2" "$2"
    else
      JOBS=$jobs packaging/deb.sh build-deb
    fi
    ;;
  format)
    install_missing clang-format shfmt
    node_tools
    exec tools/format
    ;;
  lint)
    # The analyser needs only the builds' compile databases: they are configured, not built.
    install_missing "${run_packages[@]}" "${test_packages[@]}"
    node_tools
    cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPP_TESTS=ON -DPP_BENCH=ON >/dev/null
    export NODE_PATH=/usr/share/nodejs
    emcmake cmake -S . -B build-wasm -DCMAKE_BUILD_TYPE=Release -DPP_WEB_SITE="$PWD/build-web" \
      >/dev/null
    status=0
    tools/lint build || status=$?
    tools/lint --web build-wasm || status=$?
    exit "$status"
    ;;
  *)
    echo "usage: ./build.sh [run|test|web|bench|deb|cross ARCH|format|lint]" >&2
    exit 2
    ;;
esac
