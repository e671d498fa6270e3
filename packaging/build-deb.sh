#!/usr/bin/env bash
# Builds the Debian package in BUILD_DIR and prints the path of the .deb (the build's own output
# goes to standard error):
#
#   packaging/build-deb.sh BUILD_DIR
#
# The program is built without tests or benchmarks, with Debian's hardening flags, in parallel
# first: cpack would otherwise build every target one at a time. CMAKE_BUILD_PARALLEL_LEVEL (or
# JOBS, as for build.sh) sets the number of jobs (default: every core).
set -euo pipefail
src=$(cd "$(dirname "$0")/.." && pwd)
dir=${1:?usage: packaging/build-deb.sh BUILD_DIR}
jobs=${CMAKE_BUILD_PARALLEL_LEVEL:-${JOBS:-$(nproc 2>/dev/null || echo 2)}}

# The package installs under /usr (CMAKE_INSTALL_PREFIX), where the program then looks for its
# message catalogues. The flags Debian builds its own packages with, bindnow included (lintian
# asks for it).
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
cxxflags="$(dpkg-buildflags --get CPPFLAGS) $(dpkg-buildflags --get CXXFLAGS)"
ldflags=$(dpkg-buildflags --get LDFLAGS)

cmake -S "$src" -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_INSTALL_PREFIX=/usr \
  -DPP_TESTS=OFF -DPP_BENCH=OFF \
  -DPP_SANITIZE=OFF -DCMAKE_CXX_FLAGS="$cxxflags" -DCMAKE_EXE_LINKER_FLAGS="$ldflags" >&2
cmake --build "$dir" -j "$jobs" >&2
(cd "$dir" && cpack -G DEB) >&2

version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$dir/CMakeCache.txt")
deb="$dir/propaideia_${version}_$(dpkg --print-architecture).deb"
[ -f "$deb" ] || {
  echo "build-deb.sh: cpack made no $deb" >&2
  exit 1
}
echo "$deb"
