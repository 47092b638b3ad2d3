#!/usr/bin/env bash
# Every manual page renders without a warning under groff, has a NAME
# line that lexgrog (man-db) finds, and fits a 60-column terminal. Exit 77
# (skipped) without groff.
set -uo pipefail
pages="$1"
command -v groff >/dev/null 2>&1 || { echo "groff is not installed: skipped"; exit 77; }
passes=0
failures=0
for page in "$pages"/*.1; do
  warnings=$(groff -man -ww -z "$page" 2>&1)
  if [ -z "$warnings" ]; then passes=$((passes + 1)); else echo "FAILED: $page: $warnings"; failures=$((failures + 1)); fi
  if command -v man >/dev/null 2>&1 && command -v col >/dev/null 2>&1; then
    widest=$(MANWIDTH=60 MAN_KEEP_FORMATTING= man -l "$page" 2>/dev/null | col -bx | wc -L)
    if [ "$widest" -le 60 ]; then passes=$((passes + 1)); else echo "FAILED: $page is $widest columns wide at MANWIDTH=60"; failures=$((failures + 1)); fi
    said=$(MANWIDTH=60 man --warnings -l "$page" 2>&1 > /dev/null)
    if [ -z "$said" ]; then passes=$((passes + 1)); else echo "FAILED: $page at MANWIDTH=60: $said"; failures=$((failures + 1)); fi
  fi
  if command -v lexgrog >/dev/null 2>&1; then
    if lexgrog "$page" > /dev/null 2>&1; then passes=$((passes + 1)); else echo "FAILED: lexgrog finds no NAME in $page"; failures=$((failures + 1)); fi
  fi
done
echo "$passes passed, $failures failed"
[ $failures -eq 0 ]
