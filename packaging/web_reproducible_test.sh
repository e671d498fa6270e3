#!/usr/bin/env bash
# The page is the same bytes whoever builds it, wherever and whenever: the tree's files are
# copied to another, longer folder and the page built there with ./build.sh web under another
# time zone, locale and umask, some time after the page of SITE_DIR was built from SOURCE_DIR;
# every file of both page folders (the one file propaideia.html among them) must be the same.
#
#   packaging/web_reproducible_test.sh SOURCE_DIR SITE_DIR WORK_DIR
set -uo pipefail
src=$1 site=$2 work=$3
[ -f "$site/propaideia.html" ] || {
  echo "FAIL: no page in $site: build it first (./build.sh web)" >&2
  exit 1
}
rm -rf "$work"
copy=$work/another/place/to/build/propaideia
"$src/packaging/export_tree.sh" "$src" "$copy"
# The browser tools are the tree's own, already installed from the lock file: linked, not
# fetched again.
[ -d "$src/browser/node_modules" ] && cp -al "$src/browser/node_modules" "$copy/browser/"
if ! (cd "$copy" && umask 0002 && TZ=Pacific/Kiritimati LANG=el_GR.UTF-8 LC_ALL="" \
  ./build.sh web >"$work/build.log" 2>&1); then
  tail -30 "$work/build.log" >&2
  echo "FAIL: ./build.sh web in $copy failed" >&2
  exit 1
fi
if ! diff -rq "$site" "$copy/build-web" >/dev/null 2>&1; then
  echo "FAIL: the page built in $copy differs from $site:" >&2
  diff -rq "$site" "$copy/build-web" >&2
  for f in $(diff -rq "$site" "$copy/build-web" | sed -n 's/^Files \(.*\) and .* differ$/\1/p'); do
    diffoscope --no-progress "$f" "$copy/build-web/${f#"$site"/}" 2>&1 | head -40 >&2
  done
  exit 1
fi
echo "web: $(find "$site" -type f | wc -l) files of the page, identical when built in another folder" \
  "and later ($(du -b "$site/propaideia.html" | cut -f1) bytes in propaideia.html)"
rm -rf "$work"
