#!/usr/bin/env bash
# tools/lint on a small tree of its own, with the tree's .clang-tidy: a use after move, a
# narrowing conversion and an unquoted expansion in a shell script are each named with their
# file, line and check; a clean source and a clean script are not; a source no build compiles is
# named; the clean tree passes; and a missing checker fails the lint instead of passing it.
#
#   tests/setup/lint_test.sh SOURCE_DIR
# shellcheck source=tests/setup/common.sh disable=SC1091 # sourced by its path
source "$(dirname "$0")/common.sh"

tree=$scratch
cp "$src/.clang-tidy" "$tree/"
mkdir -p "$tree/lib" "$tree/build"
cat >"$tree/lib/good.cpp" <<'EOF'
#include <string>
#include <utility>

std::string twice(std::string s) {
  std::string t = std::move(s);
  return t + t;
}
EOF
cat >"$tree/lib/bad.cpp" <<'EOF'
#include <string>
#include <utility>

std::string kept(std::string s) {
  std::string t = std::move(s);
  return s + t;
}

int rounded(double d) {
  int total = 0;
  total += d;
  return total;
}
EOF
printf 'int lost() { return 1; }\n' >"$tree/lib/orphan.cpp"
cat >"$tree/lib/bad-script" <<'EOF'
#!/usr/bin/env bash
set -eu
name=${1:-x}
echo $name
EOF
cat >"$tree/lib/good.sh" <<'EOF'
#!/usr/bin/env bash
set -eu
name=${1:-x}
echo "$name"
EOF
chmod +x "$tree/lib/bad-script"
database() { # the compile database of the sources named
  local f sep=""
  echo "["
  for f in "$@"; do
    printf '%s{"directory": "%s", "file": "%s/lib/%s",\n "command": "c++ -std=c++20 -c lib/%s"}\n' \
      "$sep" "$tree" "$tree" "$f" "$f"
    sep=","
  done
  echo "]"
}
database good.cpp bad.cpp >"$tree/build/compile_commands.json"

out=$(JOBS=2 "$src/tools/lint" "$tree/build" "$tree" 2>&1)
status=$?
[ "$status" -eq 1 ] || fail "the lint of a tree with faults exits $status, not 1: $out"
for named in 'lib/bad.cpp:6:[0-9]*: .*\[bugprone-use-after-move\]' \
  'lib/bad.cpp:11:[0-9]*: .*\[bugprone-narrowing-conversions\]' \
  'lib/bad-script:4:[0-9]*: .*\[SC2086\]' \
  'lib/orphan.cpp:1:1: no target'; do
  grep -q "^$named" <<<"$out" || fail "the lint does not name $named: $out"
done
for clean in good.cpp good.sh; do
  grep -q "$clean" <<<"$out" && fail "the lint names $clean, which it should not: $out"
done

# The faults taken away, it passes.
rm "$tree/lib/bad.cpp" "$tree/lib/bad-script" "$tree/lib/orphan.cpp"
database good.cpp >"$tree/build/compile_commands.json"
out=$(JOBS=2 "$src/tools/lint" "$tree/build" "$tree" 2>&1) || fail "the clean tree does not pass: $out"

# Without shellcheck on the PATH the lint says so and fails; it does not pass on what it could
# check. Without a compile database, the same.
bin=$(mktemp -d "$tree/bin.XXXXXX")
for tool in bash git clang-tidy head grep sed find mktemp rm cat sort comm paste tr xargs \
  basename dirname nproc; do
  p=$(command -v "$tool") && ln -s "$p" "$bin/$tool"
done
out=$(PATH=$bin "$src/tools/lint" "$tree/build" "$tree" 2>&1)
status=$?
{ [ "$status" -eq 2 ] && grep -q 'shellcheck is not installed' <<<"$out"; } ||
  fail "a missing shellcheck gives status $status: $out"
rm "$tree/build/compile_commands.json"
out=$("$src/tools/lint" "$tree/build" "$tree" 2>&1)
status=$?
{ [ "$status" -eq 2 ] && grep -q 'compile_commands.json is missing' <<<"$out"; } ||
  fail "a missing compile database gives status $status: $out"

[ "$failed" -eq 0 ] && echo "tools/lint: names each finding with its file, line and check, fails without its tools"
exit "$failed"
