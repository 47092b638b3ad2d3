#!/usr/bin/env bash
# README opens with what the program is for and the two commands (run it,
# run every test) within its first 15 lines, and every file it links to is
# in the tree.
#   readme_test.sh SOURCE_DIR
set -uo pipefail
root="$1"
readme="$root/README.md"
failures=0
check() {
  if eval "$2"; then echo "ok: $1"; else echo "FAILED: $1"; failures=$((failures + 1)); fi
}
opening=$(head -n 15 "$readme")
check "the first 15 lines say what it is for" 'grep -q "numerical methods with exact solutions" <<< "$opening"'
check "the first 15 lines hold make run and make test" \
  'grep -q "^make run " <<< "$opening" && grep -q "^make test " <<< "$opening"'
for tool in trajectory plot-trajectories trajectory-compare trajectory-study trajectory-explorer; do
  check "the session names $tool as installed" 'grep -q "^$tool\( \|$\)" "$readme"'
done
while read -r link; do
  check "the link $link is in the tree" '[ -e "$root/$link" ]'
done < <(grep -o '](\(docs\|tests\|tools\|bench\)/[^)]*)' "$readme" | sed 's/^](//; s/)$//' | sort -u)
[ $failures -eq 0 ]
