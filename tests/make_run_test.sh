#!/usr/bin/env bash
# README's first command on a copy of the tree: `make run` builds the
# program (its output to build/make.log only) and runs it in the directory
# make was started from, so that the terminal shows the program's dialogue
# and nothing else, and the four files come out as the typical ones.
#   make_run_test.sh SOURCE_DIR PROGRAM
set -uo pipefail
source_dir="$1"
program="$2"
work=$(mktemp -d "${TMPDIR:-/tmp}/trajectory-make-run-XXXXXX")
trap 'rm -rf "$work"' EXIT
failures=0
check() {
  if eval "$2"; then echo "ok: $1"; else echo "FAILED: $1"; failures=$((failures + 1)); fi
}
# The tree as a clone has it, without any build.
tar -C "$source_dir" --exclude=./build --exclude=./.git --exclude=./tests/browser/node_modules -cf - . |
  (mkdir "$work/tree" && tar -C "$work/tree" -xf -)
mkdir "$work/run" "$work/direct"
job="0.1 45 1 0.1 10"
(cd "$work/run" && echo "$job" | make -s -f "$work/tree/Makefile" run > "$work/stdout" 2> "$work/stderr")
status=$?
check "make run succeeds" '[ $status -eq 0 ]'
[ $status -eq 0 ] || cat "$work/stderr" "$work/tree/build/make.log" 2> /dev/null | tail -n 30
(cd "$work/direct" && echo "$job" | "$program" > "$work/direct.stdout" 2> "$work/direct.stderr")
check "the terminal shows the program's dialogue and nothing else" 'cmp -s "$work/stdout" "$work/direct.stdout"'
check "nothing on standard error" '[ ! -s "$work/stderr" ]'
check "the build's output is in build/make.log" '[ -s "$work/tree/build/make.log" ]'
for file in "For method without resistance.txt" "For method with resistance.txt" \
            "For method Verle 1.txt" "For method Verle 2.txt"; do
  check "\"$file\" in the directory make was started from" \
    'cmp -s "$work/run/$file" "$source_dir/tests/data/typical/$file"'
done
[ $failures -eq 0 ]
