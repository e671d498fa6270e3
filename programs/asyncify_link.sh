#!/usr/bin/env bash
# Runs the page's link (the command in its arguments) and fails it where asyncify could not find
# a function of the list it was given (asyncify_list.txt): such a name means the list was read
# from a program other than the one linked, and a function left without asyncify's
# instrumentation would break the page the first time the program sleeps beneath it.
set -uo pipefail
out=$("$@" 2>&1)
status=$?
[ -z "$out" ] || printf '%s\n' "$out" >&2
[ "$status" -eq 0 ] || exit "$status"
if grep -q 'Asyncify onlylist contained a non-existing function name' <<<"$out"; then
  echo "asyncify_link.sh: the list of functions to instrument is not this program's" >&2
  exit 1
fi
