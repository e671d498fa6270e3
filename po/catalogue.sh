#!/usr/bin/env bash
# The catalogues against the messages the sources mark (_("...") and N_("...")):
#
#   po/catalogue.sh update   merges the marked messages into every po/<language>.po
#   po/catalogue.sh check    fails, saying what, when a catalogue has a message untranslated or
#                            fuzzy, lacks one, or keeps one that no source marks any more
#
# The sources are every C++ file of the tree that marks a message, wherever it lies.
set -euo pipefail
po=$(cd "$(dirname "$0")" && pwd)
src=$(dirname "$po")
mode=${1:?usage: po/catalogue.sh update|check}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Every file that marks a message, as paths from the top of the tree.
(cd "$src" && { find . \( -name 'build*' -o -name .git -o -name node_modules \) -prune -o \
  \( -name '*.cpp' -o -name '*.hpp' \) -print |
  sed 's|^\./||' | sort | xargs grep -lE '(^|[^A-Za-z0-9_])N?_\("' || true; }) >"$work/files"
[ -s "$work/files" ] || {
  echo "catalogue.sh: no source marks a message" >&2
  exit 1
}
(cd "$src" && xgettext --language=C++ --from-code=UTF-8 --keyword=_ --keyword=N_ \
  --package-name=propaideia --msgid-bugs-address=https://github.com/propaideia/propaideia/issues \
  --sort-by-file --add-location=file --add-comments=TRANSLATORS: --files-from="$work/files" -o "$work/propaideia.pot")

failed=0
for catalogue in "$po"/*.po; do
  language=$(basename "$catalogue" .po)
  case $mode in
    update)
      [ -s "$catalogue" ] || msginit --no-translator --locale="$language" -i "$work/propaideia.pot" -o "$catalogue"
      msgmerge --quiet --update --backup=none --no-fuzzy-matching "$catalogue" "$work/propaideia.pot"
      ;;
    check)
      msgmerge --quiet --no-fuzzy-matching -o "$work/$language.po" "$catalogue" "$work/propaideia.pot"
      # msgfmt's own figures: "N translated messages[, N fuzzy translations][, N untranslated
      # messages]." The marked messages must all be translated.
      stats=$(msgfmt --check --statistics -o /dev/null "$work/$language.po" 2>&1) || {
        echo "$language: msgfmt --check failed: $stats" >&2
        failed=1
        continue
      }
      if grep -qE 'fuzzy|untranslated' <<<"$stats"; then
        echo "$language: $stats" >&2
        msgattrib --only-fuzzy "$work/$language.po" >&2 || true
        msgattrib --untranslated "$work/$language.po" >&2 || true
        failed=1
      fi
      stale=$(msgattrib --only-obsolete "$work/$language.po")
      if [ -n "$stale" ]; then
        echo "$language: messages no source marks any more (po/catalogue.sh update):" >&2
        echo "$stale" >&2
        failed=1
      fi
      missing=$(msgcmp --use-untranslated "$catalogue" "$work/propaideia.pot" 2>&1) || {
        echo "$language: lacks marked messages (po/catalogue.sh update): $missing" >&2
        failed=1
      }
      [ "$failed" -eq 0 ] && echo "$language: $stats"
      ;;
    *)
      echo "usage: po/catalogue.sh update|check" >&2
      exit 2
      ;;
  esac
done
exit "$failed"
