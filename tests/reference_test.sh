#!/usr/bin/env bash
# The four files of the built program against tools/reference_files.py, an
# independent model in exact rational arithmetic, for parameter sets that
# reach every model's rounding (the reference keeps no sign on a zero, so no
# set here makes a -0). Exit 77 (skipped) without python3.
set -euo pipefail
binary="$1"
reference="$2/tools/reference_files.py"
command -v python3 >/dev/null 2>&1 || { echo "python3 is not installed: skipped"; exit 77; }

work=$(mktemp -d "${TMPDIR:-/tmp}/reference-test-XXXXXX")
trap 'rm -rf "$work"' EXIT
passes=0
failures=0
while read -r job; do
  rm -rf "$work/a" "$work/b" && mkdir "$work/a" "$work/b"
  # Every job runs and counts, whatever the one before did.
  ok=1
  (cd "$work/a" && python3 "$reference" $job) || ok=0
  (cd "$work/b" && echo "$job" | "$binary" > /dev/null) || ok=0
  if [ $ok -eq 1 ] && diff -r "$work/a" "$work/b" > /dev/null; then
    passes=$((passes + 1))
  else
    echo "FAILED: $job"; diff -r "$work/a" "$work/b" | head -n 5 || true
    failures=$((failures + 1))
  fi
done <<'JOBS'
0.1 45 1 0.1 10
0.1 90 1 0.1 10
0.05 30 0.5 0.1 7.5
0.03 33.3 3.7 0.9 13
0.02 75 2 0.01 5
0.07 89 1 0.01 10
0.01 60 0.3 0.5 20
0.003 15 2.5 0.7 33
0.1 80 1 0.2 10
0.05 45 1 -0.05 10
0.01 90 0.5 0.5 14.7
0.002524 21.1279 84.33 -0.001154 4.869
0.00799 48.86 3.409 0.1841 17.79
JOBS
echo "$passes passed, $failures failed"
[ $failures -eq 0 ]
