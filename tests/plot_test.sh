#!/usr/bin/env bash
# plot-trajectories on the typical run's files: a PNG, an SVG with its
# legend, and the awkward inputs (a missing file, a one-line file, nan and
# inf lines, no gnuplot). Exit 77 (skipped) where gnuplot is not installed.
#   plot_test.sh SOURCE_DIR PLOT_BINARY
set -euo pipefail
script="$2"
data="$1/tests/data/typical"
command -v gnuplot >/dev/null 2>&1 || { echo "gnuplot is not installed: skipped"; exit 77; }

work=$(mktemp -d "${TMPDIR:-/tmp}/plot-test-XXXXXX")
trap 'rm -rf "$work"' EXIT
cd "$work"
cp "$data"/*.txt .
passes=0
failures=0
check() {
  if eval "$2"; then echo "ok: $1"; passes=$((passes + 1)); else echo "FAILED: $1"; failures=$((failures + 1)); fi
}

is_png() { [ "$(od -An -c -N4 "$1" | tr -d ' ')" = "211PNG" ]; }

"$script" > out.txt 2> err.txt
check "typical run: trajectories.png is a PNG" 'is_png trajectories.png'
check "typical run: nothing on standard error" '[ ! -s err.txt ]'

"$script" --svg -o "chart one.svg" > /dev/null
check "--svg -o: an SVG under the given name" 'grep -q "<svg" "chart one.svg"'
# The four flights, each under its own title, in run order.
titles=$(grep -o '<title>[^<]*</title>' "chart one.svg" | sed 's/<[^>]*>//g' | grep -v '^Gnuplot$' | paste -sd '|')
check "the legend names the four methods and their files in run order" \
  '[ "$titles" = "exact without resistance (For method without resistance.txt)|exact, linear resistance (For method with resistance.txt)|Verlet, quadratic resistance (For method Verle 1.txt)|Verlet, linear resistance (For method Verle 2.txt)" ]'

rm "For method Verle 2.txt"
printf '0.5   -2.5\n' > "For method Verle 1.txt"
printf '0    0\nnan    nan\n' > "For method with resistance.txt"
printf '0    0\n1    inf\n2    -inf\n3    -1\n' > "For method without resistance.txt"
"$script" -o awkward.png > /dev/null 2> err.txt
check "awkward files: still a PNG" 'is_png awkward.png'
check "awkward files: the missing file is named" 'grep -q "\"For method Verle 2.txt\" is missing" err.txt'

# Paths never enter gnuplot's script: a quote in TMPDIR runs nothing.
odd="$work/x'; system('touch $work/ran'); print '"
mkdir -p "$odd"
cp "$data"/*.txt .
TMPDIR="$odd" "$script" -o odd.png > /dev/null 2> err.txt || true
check "a quote in TMPDIR: still a PNG" 'is_png odd.png'
check "a quote in TMPDIR: no command ran" '[ ! -e "$work/ran" ]'

mkdir existing-dir
if "$script" -o existing-dir > /dev/null 2> err.txt; then status=0; else status=$?; fi
check "-o naming a directory: an error" '[ $status -eq 1 ] && grep -q "is a directory" err.txt && [ -z "$(ls existing-dir)" ]'

rm "For method Verle 1.txt" && mkdir "For method Verle 1.txt"
rm "For method Verle 2.txt" && mkfifo "For method Verle 2.txt"
if timeout 60 "$script" -o odd-files.png > /dev/null 2> err.txt; then status=0; else status=$?; fi
check "a directory and a FIFO for files: left out, the rest drawn" \
  '[ $status -eq 0 ] && is_png odd-files.png && [ "$(grep -c "not a readable regular file; left out" err.txt)" = 2 ]'
rmdir "For method Verle 1.txt" && rm "For method Verle 2.txt"

# Numbers in exponent notation are points like any other.
cp "$data"/*.txt .
printf '0    0\n1e-005    2.5e-005\n2e-005    -1.2e-006\n' > "For method without resistance.txt"
"$script" --svg -o exponents.svg > /dev/null 2> err.txt
check "exponent notation: drawn, not left out" '[ ! -s err.txt ] && grep -q "<title>exact without resistance (" exponents.svg'

# A long file is thinned for drawing, but its last point, the landing, stays.
awk 'BEGIN { for (i = 0; i < 50000; i++) printf "%g    %g\n", i * 0.001, i * 0.001; print "1000    -1" }' \
  > "For method without resistance.txt"
"$script" --svg -o thinned.svg > /dev/null 2> err.txt
check "thinning keeps the last point" 'grep -q "> 1000<" thinned.svg'

rm ./*.txt
if "$script" -o none.png > /dev/null 2> err.txt; then status=0; else status=$?; fi
check "no files: fails and says so" '[ $status -ne 0 ] && grep -q "run trajectory first" err.txt'

cp "$data"/*.txt .
if PATH=/nonexistent "$script" > /dev/null 2> err.txt; then status=0; else status=$?; fi
check "no gnuplot: says how to install it" '[ $status -ne 0 ] && grep -q "apt-get install gnuplot-nox" err.txt'

echo "$passes passed, $failures failed"
[ $failures -eq 0 ]
