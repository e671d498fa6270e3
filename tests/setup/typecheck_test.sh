#!/usr/bin/env bash
# tools/typecheck: the page's scripts have no type error, and on a small planted fixture a
# type error fails the check, named with its file and line, and a missing tsc fails it too.
#
#   tests/setup/typecheck_test.sh SOURCE_DIR
# shellcheck source=tests/setup/common.sh disable=SC1091 # sourced by its path
source "$(dirname "$0")/common.sh"

out=$("$src/tools/typecheck" 2>&1) || fail "the page's scripts do not check: $out"

tree=$scratch
# As the page's own configuration has it, over a fixture: a number handed where a string is
# declared (line 4), and one script that is right.
tr '\n' ' ' <"$src/hosts/web/tsconfig.json" |
  sed 's/"files": \[[^]]*\]/"files": ["good.js", "bad.js"]/' >"$tree/tsconfig.json"
printf '/** @param {string} s */\nfunction shout(s) {\n  return s.toUpperCase();\n}\n' >"$tree/good.js"
printf '// Planted: a number where a string goes.\nvar n = 7;\n\nshout(n);\n' >"$tree/bad.js"
out=$(cd "$tree" && "$src/tools/typecheck" "$tree/tsconfig.json" 2>&1)
status=$?
[ "$status" -eq 1 ] || fail "a type error gives status $status, not 1: $out"
grep -q '^bad\.js:4:7: error TS2345' <<<"$out" || fail "the error is not named bad.js:4:7: $out"
grep -q 'good\.js' <<<"$out" && fail "the check names good.js, which is right: $out"

# strict is on: an untyped parameter is an error.
printf 'function twice(x) {\n  return 2 * x;\n}\n' >"$tree/bad.js"
out=$(cd "$tree" && "$src/tools/typecheck" "$tree/tsconfig.json" 2>&1)
grep -q '^bad\.js:1:16: error TS7006' <<<"$out" || fail "an implicit any is not an error: $out"

# Without tsc the check says so and fails; it does not pass on what it could not check.
mkdir -p "$tree/tools" "$tree/browser"
cp "$src/tools/typecheck" "$tree/tools/"
out=$("$tree/tools/typecheck" "$tree/tsconfig.json" 2>&1)
status=$?
if [ "$status" -ne 2 ] || ! grep -q 'tsc is not installed' <<<"$out"; then
  fail "a missing tsc gives status $status: $out"
fi

[ "$failed" -eq 0 ] && echo "tools/typecheck: the page's scripts check; an error is named with its file and line"
exit "$failed"
