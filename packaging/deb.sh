#!/usr/bin/env bash
# shellcheck disable=SC2016 # the hooks' and the chroot's commands expand there, not here
# Builds the source package and the binary packages from it in a fresh Debian 12 chroot that
# holds only build-essential and the build dependencies debian/control declares, the way the
# archive's build machines do:
#
#   packaging/deb.sh OUT_DIR [ARCH]
#
# OUT_DIR receives the .dsc, the source tarball, the .changes, the .buildinfo, the .deb and the
# debug symbols' .deb, and build.log. With ARCH (arm64, armhf, i386, s390x: another than this
# machine's), the binary packages for ARCH are cross-built (dpkg-buildpackage -a ARCH) in a
# chroot that holds crossbuild-essential-ARCH and the build dependencies for ARCH, without the
# tests (the cross profile, and nocheck). Run as root (the chroot is made with mmdebstrap and
# entered with chroot). The chroot is a tarball made once for each set of build dependencies
# and kept in PP_DEB_CACHE (default build-deb/cache); each build unpacks it afresh, so no build
# sees what another left.
#
# What the environment sets:
#   DEB_BUILD_OPTIONS   passed on (e.g. nocheck: no tests, which needs no test dependency)
#   PP_DEB_VARY=1       the second build of a reproducibility check: another build path, a
#                       build user that is not root, another locale, time zone and umask
#   PP_DEB_CHANGELOG    a changelog to build with instead of debian/changelog (an older
#                       version of the package, for the upgrade test)
#   PP_DEB_DROP         a build dependency to leave out of debian/control and out of the
#                       chroot (the test that such a build fails)
src=$(cd "$(dirname "$0")/.." && pwd)
out=${1:?usage: packaging/deb.sh OUT_DIR [ARCH]}
build_arch=$(dpkg --print-architecture)
host_arch=${2:-$build_arch}
cache=${PP_DEB_CACHE:-$src/build-deb/cache}
jobs=${JOBS:-$(nproc 2>/dev/null || echo 2)}
[ "$(id -u)" -eq 0 ] || {
  echo "deb.sh: the build chroot is made and entered as root" >&2
  exit 1
}
mkdir -p "$out" "$cache"
out=$(cd "$out" && pwd)

# ---- The chroot: buildd's essentials and the declared build dependencies, nothing else -------

# The tarball's name carries a digest of the build dependencies, so that a change to them
# makes a new one.
deps=$(sed -n '/^Build-Depends:/,/^[^ ]/p' "$src/debian/control" | sha256sum | cut -c1-16)
if [ "$host_arch" = "$build_arch" ]; then
  kind=native
  chroot_options=()
  chroot_sources=()
  build_dep_options=()
  build_options=(-F)
else
  kind=$host_arch
  chroot_options=(--architectures="$build_arch,$host_arch" --include="crossbuild-essential-$host_arch")
  build_dep_options=(-a "$host_arch" -P "cross,nocheck")
  build_options=(-B -a "$host_arch" "-Pcross,nocheck")
  DEB_BUILD_OPTIONS="nocheck ${DEB_BUILD_OPTIONS:-}"
  # The release and its updates from apt's own mirror, without the security suite: that one
  # does not carry every architecture, and a library of the build machine's newer than the
  # other architecture's cannot be installed beside it (multiarch wants the same version).
  mirror=$(sed -n 's/^URIs: *//p' /etc/apt/sources.list.d/debian.sources 2>/dev/null | head -1)
  chroot_sources=("deb ${mirror:-http://deb.debian.org/debian} bookworm main"
    "deb ${mirror:-http://deb.debian.org/debian} bookworm-updates main")
fi
tarball=$cache/bookworm-build-$kind-$deps.tar
if [ ! -f "$tarball" ]; then
  echo "deb.sh: making the build chroot $tarball" >&2
  rm -f "$cache/bookworm-build-$kind-"*.tar
  # apt-get build-dep reads the dependencies from a source tree that holds debian/control.
  # mmdebstrap can fail at its very end, its tarball written, when it cannot unmount the /proc,
  # /sys and /dev it mounted in its folder ("target is busy"; seen here once, while other
  # builds and tests ran): a second try, in a folder of its own, before giving up.
  for try in 1 2; do
    mmdebstrap --variant=buildd "${chroot_options[@]}" \
      --customize-hook='mkdir -p "$1/tmp/deps/debian"' \
      --customize-hook="copy-in $src/debian/control /tmp/deps/debian" \
      --customize-hook="chroot \"\$1\" apt-get build-dep -y -q ${build_dep_options[*]} /tmp/deps" \
      --customize-hook='rm -rf "$1/tmp/deps"' \
      --format=tar bookworm "$cache/partial-$$.tar" "${chroot_sources[@]}" >&2 && break
    rm -f "$cache/partial-$$.tar"
    echo "deb.sh: mmdebstrap could not make the build chroot (try $try of 2)" >&2
    [ "$try" -lt 2 ] || exit 1
  done
  mv "$cache/partial-$$.tar" "$tarball"
fi

# ---- The source tree: the files git tracks, as a release tarball holds them ------------------

changelog=${PP_DEB_CHANGELOG:-$src/debian/changelog}
version=$(dpkg-parsechangelog -l "$changelog" -S Version)
root=$out/chroot
# A chroot that something still has mounted in is not removed: that would reach the mount.
if grep -q " $root/" /proc/mounts; then
  echo "deb.sh: $root still has mounts in it: $(grep " $root/" /proc/mounts | cut -d' ' -f2)" >&2
  exit 1
fi
rm -rf "$root"
mkdir -p "$root"
tar -xf "$tarball" -C "$root"
if [ "${PP_DEB_VARY:-}" = 1 ]; then
  build_dir=/srv/another/much/longer/build/path
  user=4242
  umask_=0002
  locale=el_GR.UTF-8
  zone=Pacific/Kiritimati
  echo "builder:x:$user:$user::/srv/another:/bin/sh" >>"$root/etc/passwd"
  echo "builder:x:$user:" >>"$root/etc/group"
else
  build_dir=/build
  user=0
  umask_=0022
  locale=C.UTF-8
  zone=UTC
fi
tree=$root$build_dir/propaideia-$version
"$src/packaging/export_tree.sh" "$src" "$tree"
[ "$changelog" = "$src/debian/changelog" ] || cp "$changelog" "$tree/debian/changelog"
chown -R "$user:$user" "$root$build_dir"
if [ -n "${PP_DEB_DROP:-}" ]; then
  sed -i "/^ *$PP_DEB_DROP\( [^,]*\)\?,\$/d" "$tree/debian/control"
  chroot "$root" dpkg --purge --force-depends "$PP_DEB_DROP" >"$out/drop.log" 2>&1
fi

# ---- The build ---------------------------------------------------------------------------------

# -F: the source package and the binary ones, with their .changes (-B: the binary ones only,
# for a cross build); -us -uc: nothing signed.
# The chroot sees its own /proc and /dev/pts; nothing of the build machine but the kernel.
start=$(date +%s)
status=0
unshare --mount --pid --fork --kill-child -- sh -c '
  root=$1 build_dir=$2 user=$3 umask_=$4 locale=$5 zone=$6 version=$7 jobs=$8 options=$9
  shift 9
  mount -t proc proc "$root/proc"
  mount -t devpts -o newinstance,ptmxmode=0666 devpts "$root/dev/pts"
  ln -sf pts/ptmx "$root/dev/ptmx"
  exec chroot "$root" setpriv --reuid "$user" --regid "$user" --clear-groups \
    env -i PATH=/usr/bin:/bin HOME="$build_dir" LANG="$locale" TZ="$zone" \
    DEB_BUILD_OPTIONS="parallel=$jobs $options" \
    sh -c "umask $umask_ && cd $build_dir/propaideia-$version && dpkg-buildpackage $* -us -uc"
' _ "$root" "$build_dir" "$user" "$umask_" "$locale" "$zone" "$version" "$jobs" \
  "${DEB_BUILD_OPTIONS:-}" "${build_options[@]}" >"$out/build.log" 2>&1 || status=$?
echo "$(($(date +%s) - start))" >"$out/build.seconds"
if [ "$status" -ne 0 ]; then
  tail -50 "$out/build.log" >&2
  echo "deb.sh: the build failed (status $status); the whole log: $out/build.log" >&2
  exit 1
fi
find "$root$build_dir" -maxdepth 1 -type f -exec cp {} "$out/" \;
rm -rf "$root"
ls "$out"/*.deb
