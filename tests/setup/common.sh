# What each setup test begins with, sourced as its first step: the source tree (its first
# argument) in $src, fail to say a failure and remember it in $failed, and a scratch folder,
# $scratch, removed at the end unless KEEP is set.
# shellcheck shell=bash disable=SC2034 # src, failed and scratch are the sourcing test's
set -uo pipefail
src=$1
failed=0
fail() {
  echo "FAIL: $*" >&2
  failed=1
}
scratch=$(mktemp -d)
trap '[ -n "${KEEP:-}" ] || rm -rf "$scratch"' EXIT
