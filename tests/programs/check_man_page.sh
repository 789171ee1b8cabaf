#!/bin/sh
# Renders a man page as man(1) shows it at 80 columns; every formatter
# warning (groff's -ww: unknown macros, stray escapes, lines that cannot be
# broken) fails, as does a page without its main sections.
page=$1
command -v man >/dev/null 2>&1 || { echo "man is not installed: skipped"; exit 77; }
[ -f "$page" ] || { echo "$page: no such page"; exit 1; }
out=$(mktemp) && err=$(mktemp) || exit 1
trap 'rm -f "$out" "$err"' EXIT
# In the C locale the page comes out as ASCII, one byte a column.
LC_ALL=C MANWIDTH=80 MANPAGER=cat PAGER=cat man --warnings=w -l "$page" >"$out" 2>"$err"
status=$?
if [ $status -ne 0 ] || [ -s "$err" ]; then
  echo "man -l $page (exit $status):"
  cat "$err"
  exit 1
fi
for section in NAME SYNOPSIS DESCRIPTION "EXIT STATUS" "SEE ALSO"; do
  grep -q "^$section\$" "$out" || { echo "$page: no $section section"; exit 1; }
done
long=$(awk 'length($0) > 80' "$out")
[ -z "$long" ] || { echo "$page: lines wider than 80 columns:"; echo "$long"; exit 1; }
