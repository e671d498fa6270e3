#!/usr/bin/env bash
# packaging/copyright_check.py on small trees of its own: a sound one passes, and each fault
# planted in a copy of it fails with its own message.
#
#   packaging/copyright_check_test.sh SOURCE_DIR
set -uo pipefail
check=$1/packaging/copyright_check.py
failed=0
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# A tree of three files: the project's, and one taken from elsewhere under its own paragraph.
sound() {
  rm -rf "$work/tree"
  mkdir -p "$work/tree/src" "$work/tree/debian"
  echo 'int main() {}' >"$work/tree/src/main.cpp"
  printf '// Copyright (c) 1999 Jane Roe\nint glyphs[1];\n' >"$work/tree/src/glyphs.cpp"
  cat >"$work/tree/debian/copyright" <<'COPYRIGHT'
Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/
Upstream-Name: fixture

Files: *
Copyright: 2026 The fixture developers
License: Expat

Files: src/glyphs.cpp
Copyright: 1999 Jane Roe
License: Roe
 Do what you like with it.

License: Expat
 Permission is hereby granted.
COPYRIGHT
}

# case NAME EXPECTED_MESSAGE COMMAND...: plants the fault with COMMAND in a sound tree; the check
# must fail and say EXPECTED_MESSAGE (or, for an empty one, pass).
case_() {
  local name=$1 want=$2 out status
  shift 2
  sound
  (cd "$work/tree" && eval "$*")
  out=$(python3 "$check" "$work/tree" 2>&1)
  status=$?
  if [ -z "$want" ]; then
    [ "$status" -eq 0 ] || {
      echo "FAIL: $name: the check failed:"$'\n'"$out" >&2
      failed=1
    }
  elif [ "$status" -eq 0 ] || ! grep -qF -- "$want" <<<"$out"; then
    echo "FAIL: $name: wanted a failure saying '$want', got status $status:"$'\n'"$out" >&2
    failed=1
  fi
}

case_ "the sound tree" "" true
case_ "a file no paragraph covers" "src/new.cpp: no Files paragraph covers it" \
  "sed -i 's/^Files: \\*\$/Files: debian\\/* src\\/main.cpp/' debian/copyright && touch src/new.cpp"
case_ "a foreign notice under the project's paragraph" \
  "src/font.cpp: its notice names 'Richard Moe'" \
  "printf '/* Copyright 2001 by Richard Moe. All Rights Reserved. */\\n' >src/font.cpp"
case_ "a paragraph for a file that is gone" "the pattern src/glyphs.cpp matches no file" \
  "rm src/glyphs.cpp"
case_ "a licence without its text" "the licence Expat has no text" \
  "head -n -2 debian/copyright >c && mv c debian/copyright"
case_ "not the machine-readable format" "names no Format" "sed -i 1d debian/copyright"
case_ "the word in prose is no notice" "" "echo 'See the copyright file.' >src/notes.txt"

[ "$failed" -eq 0 ] && echo "copyright_check: every planted fault failed the check"
exit "$failed"
