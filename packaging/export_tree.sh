#!/usr/bin/env bash
# Copies the files of the source tree that git knows of (tracked, or new and not ignored) to
# DEST_DIR, as a release's tarball holds them: no build folder, no installed browser tools.
#
#   packaging/export_tree.sh SOURCE_DIR DEST_DIR
set -euo pipefail
src=$1 dest=$2
mkdir -p "$dest"
# shellcheck disable=SC2016 # expanded by the inner shell, once a file
(cd "$src" && git ls-files -z --cached --others --exclude-standard |
  xargs -0 -I{} sh -c '[ -e "$1" ] && printf "%s\0" "$1"' _ {} |
  tar --null -T - -cf -) | tar -xf - -C "$dest"
