#!/usr/bin/env bash
# Every manual page renders without a warning under groff and has a NAME
# line that lexgrog (man-db) finds. Exit 77 (skipped) without groff.
set -uo pipefail
pages="$1"
command -v groff >/dev/null 2>&1 || { echo "groff is not installed: skipped"; exit 77; }
passes=0
failures=0
for page in "$pages"/*.1; do
  warnings=$(groff -man -ww -z "$page" 2>&1)
  if [ -z "$warnings" ]; then passes=$((passes + 1)); else echo "FAILED: $page: $warnings"; failures=$((failures + 1)); fi
  if command -v lexgrog >/dev/null 2>&1; then
    if lexgrog "$page" > /dev/null 2>&1; then passes=$((passes + 1)); else echo "FAILED: lexgrog finds no NAME in $page"; failures=$((failures + 1)); fi
  fi
done
echo "$passes passed, $failures failed"
[ $failures -eq 0 ]
