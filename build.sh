#!/usr/bin/env bash
# One entry point for a fresh Debian machine:
#   ./build.sh run [-- ARGS]   install what is missing, build, and start propaideia with ARGS
#   ./build.sh test   install what is missing, build, and run every test: plain (on x86 with
#                     long double for numbers), sanitized with the portable number type, then
#                     the page's: the unit tests under node and the browser tests
#   ./build.sh web    build the page into build-web (serve it: python3 -m http.server -d build-web)
#   ./build.sh bench  build and print the benchmark table
#   ./build.sh deb    build the Debian package (build-deb/propaideia_<version>_<arch>.deb)
set -euo pipefail
cd "$(dirname "$0")"

packages=(build-essential cmake pkg-config libncurses-dev libsdl2-dev libvterm-dev
          libgtest-dev libbenchmark-dev libboost-dev sox tmux
          emscripten chromium
          xvfb xdotool x11-apps libx11-dev libxtst-dev libxdamage-dev libgl1-mesa-dri
          x11-utils openbox pulseaudio zlib1g-dev
          lintian desktop-file-utils appstream groff man-db python3)
# Node and npm come with Debian's nodejs and npm unless another nodejs (which bundles npm) is in.
command -v node >/dev/null || packages+=(nodejs)
command -v npm >/dev/null || packages+=(npm)

install_missing() {
  local missing=()
  for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  if [ "$(id -u)" -eq 0 ]; then
    echo "Installing: ${missing[*]}" >&2
    DEBIAN_FRONTEND=noninteractive apt-get update -qq
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}" >/dev/null
  else
    echo "Some packages are missing. Run this, then try again:" >&2
    echo "  sudo apt-get install -y ${missing[*]}" >&2
    exit 1
  fi
}

jobs=${JOBS:-$(nproc 2>/dev/null || echo 2)}

build() {  # build DIR [cmake options...]
  local dir=$1; shift
  cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >/dev/null
  cmake --build "$dir" -j "$jobs"
}

# The page, with emscripten: build-wasm holds the build and the page's tests, build-web the page.
web() {
  # The browser tests' driver, from the lock file (again when the lock file changed).
  if [ ! -f browser/node_modules/.package-lock.json ] ||
     [ browser/package-lock.json -nt browser/node_modules/.package-lock.json ]; then
    npm ci --prefix browser --no-audit --no-fund >/dev/null
  fi
  # emscripten's own tools run under node and need Debian's node modules.
  export NODE_PATH=/usr/share/nodejs
  emcmake cmake -S . -B build-wasm -DCMAKE_BUILD_TYPE=Release -DPP_WEB_SITE="$PWD/build-web" \
    >/dev/null
  cmake --build build-wasm -j "$jobs"
}

case "${1:-run}" in
  run)
    install_missing
    build build -DPP_BENCH=OFF >/dev/null
    shift || true
    [ "${1:-}" = "--" ] && shift  # ./build.sh run -- --window: what follows is the program's
    exec ./build/propaideia "$@"
    ;;
  test)
    install_missing
    build build
    # The sanitized build also runs every test on the portable numbers.
    build build-asan -DPP_SANITIZE=ON -DPP_BENCH=OFF -DPP_PORTABLE_REAL=ON
    ctest --test-dir build --output-on-failure -j "$jobs"
    ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
      ctest --test-dir build-asan --output-on-failure -j "$jobs"
    web
    ctest --test-dir build-wasm --output-on-failure -j "$jobs"
    ;;
  web)
    install_missing
    web
    echo "The page is in build-web. Serve it: python3 -m http.server -d build-web" >&2
    ;;
  bench)
    install_missing
    build build
    web >/dev/null
    exec bench/run
    ;;
  deb)
    install_missing
    CMAKE_BUILD_PARALLEL_LEVEL=$jobs packaging/build-deb.sh build-deb
    ;;
  *)
    echo "usage: ./build.sh [run|test|web|bench|deb]" >&2
    exit 2
    ;;
esac
