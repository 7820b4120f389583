#!/usr/bin/env bash
# Brings resources/i18n/en_US.ts up to date with the texts of src/, cli/ and
# sim/ using Qt's lupdate (-no-obsolete, no source locations), keeping the
# English of every text whose context changed (tools/carry-translations.py).
# Then fill in the English of each entry it lists as "no English yet".
#
#   bash tools/update-translations.sh           update the file
#   bash tools/update-translations.sh OTHER.ts  the same, taking English from
#       OTHER.ts too (after a merge that conflicted in the file: keep one
#       side, and give the other side's copy here)
#   bash tools/update-translations.sh --check   change nothing; fail when
#       lupdate would change the file, when a tr() has no context lupdate can
#       see, or when an entry has no English (the test suite runs this)
#
# LUPDATE names the lupdate of Qt 6 when it is not found on its own.
set -euo pipefail
cd "$(dirname "$0")/.."
TS=resources/i18n/en_US.ts
SOURCES=(src cli sim)

find_lupdate() {
  local candidate
  for candidate in "${LUPDATE:-}" /usr/lib/qt6/bin/lupdate /usr/lib/qt6/libexec/lupdate lupdate-qt6 lupdate; do
    [ -n "$candidate" ] || continue
    if "$candidate" -version 2>/dev/null | grep -q "version 6\."; then
      echo "$candidate"
      return
    fi
  done
  echo "lupdate of Qt 6 not found (set LUPDATE)" >&2
  exit 2
}
LUPDATE=$(find_lupdate)

# lupdate over the sources into the .ts file $1; its messages go to $2.
run_lupdate() {
  "$LUPDATE" -no-obsolete -locations none "${SOURCES[@]}" -ts "$1" >"$2" 2>&1
}

# The texts lupdate could not give a context (a tr() outside a class that
# declares its translation context): they would never reach the file.
contextless() {
  grep -E "tr\(\) cannot be called without context|lacks Q_OBJECT macro" "$1" || true
}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$TS" "$work/en_US.ts"

if [ "${1:-}" = "--check" ]; then
  failed=0
  run_lupdate "$work/en_US.ts" "$work/lupdate.log"
  if [ -n "$(contextless "$work/lupdate.log")" ]; then
    echo "Texts without a translation context lupdate can see:"
    contextless "$work/lupdate.log"
    failed=1
  fi
  if ! diff -u "$TS" "$work/en_US.ts" >"$work/diff"; then
    echo "lupdate changes $TS (run bash tools/update-translations.sh):"
    head -n 60 "$work/diff"
    failed=1
  fi
  if grep -q 'type="unfinished"' "$TS"; then
    echo "Entries of $TS without English:"
    grep -B2 'type="unfinished"' "$TS" | grep "<source>"
    failed=1
  fi
  exit $failed
fi

run_lupdate "$work/en_US.ts" "$work/lupdate.log"
cat "$work/lupdate.log"
python3 tools/carry-translations.py "$TS" "$@" "$work/en_US.ts"
# Once more, so that the file is in lupdate's own layout.
run_lupdate "$work/en_US.ts" "$work/lupdate.log"
cp "$work/en_US.ts" "$TS"
if [ -n "$(contextless "$work/lupdate.log")" ] || grep -q 'type="unfinished"' "$TS"; then
  echo "Not done: give the texts above a context, and their English in $TS."
  exit 1
fi
