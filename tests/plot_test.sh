#!/usr/bin/env bash
# plot-trajectories on the typical run's files: a PNG, an SVG with its
# legend, and the awkward inputs (a missing file, a one-line file, nan and
# inf lines, no gnuplot). Exit 77 (skipped) where gnuplot is not installed.
#   plot_test.sh SOURCE_DIR PLOT_BINARY [sanitized|shipped]
set -euo pipefail
script="$2"
build="${3:-shipped}"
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

# A process that has ended (a zombie nobody reaped counts as ended).
gone() { [ ! -e "/proc/$1" ] || grep -q '^[0-9]* (.*) Z' "/proc/$1/stat"; }
is_png() { [ "$(od -An -c -N4 "$1" | tr -d ' ')" = "211PNG" ]; }

"$script" > out.txt 2> err.txt
check "typical run: trajectories.png is a PNG" 'is_png trajectories.png'
check "typical run: nothing on standard error" '[ ! -s err.txt ]'

"$script" --svg -o "chart one.svg" > /dev/null
check "--svg -o: an SVG under the given name" 'grep -q "<svg" "chart one.svg"'
# The four flights, each under its own title, in run order.
key_titles() { grep -o '<title>[^<]*</title>' "$1" | sed 's/<[^>]*>//g' | sed 1d | grep -v '^gnuplot_plot_\|^apex$\|^landing$'; }
titles=$(key_titles "chart one.svg" | paste -sd '|')
check "the legend names the four methods and their files in run order" \
  '[ "$titles" = "exact without resistance: \"For method without resistance.txt\"|exact, linear resistance: \"For method with resistance.txt\"|Verlet, quadratic resistance: \"For method Verle 1.txt\"|Verlet, linear resistance: \"For method Verle 2.txt\"" ]'
# The chart says where its files came from, on the chart and as the SVG's
# title.
check "the default title names the directory" \
  '[ "$(grep -o "<title>[^<]*</title>" "chart one.svg" | head -1)" = "<title>Flight of a body launched from the ground: the files in $(pwd -P)</title>" ] &&
   grep -q "<text>Flight of a body launched from the ground: the files in " "chart one.svg"'
check "the axes carry their units" 'grep -q ">x (m)</tspan></text>" "chart one.svg" && grep -q ">height (m)</tspan></text>" "chart one.svg"'
check "apex and landing are in the key" 'grep -q "<text>apex</text>" "chart one.svg" && grep -q "<text>landing</text>" "chart one.svg"'

rm "For method Verle 2.txt"
printf '0.5   -2.5\n' > "For method Verle 1.txt"
printf '0    0\nnan    nan\n' > "For method with resistance.txt"
printf '0    0\n1    inf\n2    -inf\n3    -1\n' > "For method without resistance.txt"
"$script" -o awkward.png > /dev/null 2> err.txt
check "awkward files: still a PNG" 'is_png awkward.png'
check "awkward files: the missing file is named" 'grep -qx "plot-trajectories: For method Verle 2.txt: cannot open: No such file or directory; left out" err.txt'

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
  '[ $status -eq 0 ] && is_png odd-files.png && [ "$(grep -c "not a regular file; left out" err.txt)" = 2 ]'
rmdir "For method Verle 1.txt" && rm "For method Verle 2.txt"

# Numbers in exponent notation are points like any other.
cp "$data"/*.txt .
printf '0    0\n1e-005    2.5e-005\n2e-005    -1.2e-006\n' > "For method without resistance.txt"
"$script" --svg -o exponents.svg > /dev/null 2> err.txt
check "exponent notation: drawn, not left out" '[ ! -s err.txt ] && grep -q "<title>exact without resistance: " exponents.svg'

# A long file is thinned for drawing, but its last point, the landing, stays.
awk 'BEGIN { for (i = 0; i < 50000; i++) printf "%g    %g\n", i * 0.001, i * 0.001; print "1000    -1" }' \
  > "For method without resistance.txt"
"$script" --svg -o thinned.svg --methods none > /dev/null 2> err.txt
check "thinning keeps the last point" 'grep -q "> 1000<" thinned.svg'

rm ./*.txt
if "$script" -o none.png > /dev/null 2> err.txt; then status=0; else status=$?; fi
check "no files: fails and says so" '[ $status -ne 0 ] && grep -q "run trajectory first" err.txt'

cp "$data"/*.txt .
if PATH=/nonexistent "$script" > /dev/null 2> err.txt; then status=0; else status=$?; fi
check "no gnuplot: says how to install it" '[ $status -ne 0 ] && grep -q "apt-get install gnuplot-nox" err.txt'

# Four descriptors in all: the standard three and one more, whatever the
# test was started with.
with_four_descriptors() {
  local fd
  for fd in $(ls /proc/$BASHPID/fd); do [ "$fd" -gt 2 ] && eval "exec $fd>&-" 2> /dev/null; done
  ulimit -n 4
  exec "$@"
}
# (The sanitizers' own runtime cannot start a thread with so few.)
if [ "$build" = sanitized ]; then
  echo "skipped: too few descriptors (the sanitizers need more)"
else
  if (with_four_descriptors "$script" -o few.png) > /dev/null 2> err.txt; then status=0; else status=$?; fi
  check "too few descriptors: the reason, not \"run trajectory first\"" \
    '[ $status -eq 1 ] && ! grep -q "run trajectory first" err.txt && grep -q "Too many open files" err.txt &&
     grep -qx "plot-trajectories: none of the trajectory files could be drawn" err.txt && [ ! -e few.png ]'
fi

# Without -o, --svg names the chart trajectories.svg.
cp "$data"/*.txt .
rm -f trajectories.svg
"$script" --svg > /dev/null 2> err.txt
check "--svg alone writes trajectories.svg" 'grep -q "<svg" trajectories.svg'

# No work directory or temporary file is left anywhere.
mkdir empty-tmp
TMPDIR="$work/empty-tmp" "$script" -o clean.png > /dev/null 2> err.txt
check "nothing is left in TMPDIR" 'is_png clean.png && [ -z "$(ls -A empty-tmp)" ]'
check "nothing hidden is left beside the chart" '[ -z "$(ls -A | grep "^\.")" ]'

# A one-point flight is drawn as a point mark (a one-point line would not
# show): the mark in the key and on the chart, the only marks there.
printf '0.5   -2.5\n' > "For method Verle 1.txt"
"$script" -o one-point.svg > /dev/null 2> err.txt
check "a one-point flight is a point mark" \
  '[ "$(grep "xlink:href=.#gpPt" one-point.svg | grep -vc " id=")" -ge 2 ]'
cp "$data"/*.txt .

# The files are read as trajectory-compare reads them: CRLF line ends are
# lines like any other, and a line of NUL bytes is refused at once, not read
# whole.
for f in "$data"/*.txt; do sed 's/$/\r/' "$f" > "$(basename "$f")"; done
"$script" --svg -o crlf.svg > /dev/null 2> err.txt
check "CRLF files are drawn" '[ ! -s err.txt ] && [ "$(grep -c "<title>.* resistance: " crlf.svg)" = 4 ]'
cp "$data"/*.txt .
head -c 100000000 /dev/zero > "For method Verle 2.txt"
if timeout 20 "$script" -o nul.png > /dev/null 2> err.txt; then status=0; else status=$?; fi
check "a line of NUL bytes is refused at once and the rest drawn" \
  '[ $status -eq 0 ] && is_png nul.png && grep -q "For method Verle 2.txt:1: a line too long for a point" err.txt'
cp "$data"/*.txt .

# The chart is a result file: a device is written through and never
# replaced, a link's target is replaced and the link stays, a read-only
# chart is kept as it was with the new one kept aside, and a format is
# asked for by the name.
"$script" -o /dev/stderr 2> device.png > /dev/null
check "-o /dev/stderr: the chart goes through" 'is_png device.png'
"$script" -o /dev/null > /dev/null 2> err.txt
check "-o /dev/null: still a device" '[ -c /dev/null ] && [ ! -s err.txt ]'
mkdir charts && echo old > charts/target.png && ln -s charts/target.png link.png
"$script" -o link.png > /dev/null 2> err.txt
check "-o a link: its target replaced, the link kept, nothing left beside it" \
  '[ -L link.png ] && is_png charts/target.png && [ "$(ls -A charts)" = target.png ]'
"$script" -o chart.pdf > /dev/null 2> err.txt
check "-o chart.pdf: a PDF" '[ "$(head -c 4 chart.pdf)" = "%PDF" ]'
"$script" -o chart.svg > /dev/null 2> err.txt
check "-o chart.svg: an SVG without --svg" 'grep -q "<svg" chart.svg'
if "$script" -o chart.gif > /dev/null 2> err.txt; then status=0; else status=$?; fi
check "-o chart.gif: refused before any work" '[ $status -eq 2 ] && [ ! -e chart.gif ] && grep -q "name it .png, .svg or .pdf" err.txt'
echo old > kept.png && chmod 0444 kept.png
as_user=""
if [ "$(id -u)" = 0 ]; then
  if setpriv --reuid=nobody --regid=nogroup --clear-groups true 2> /dev/null; then
    as_user="setpriv --reuid=nobody --regid=nogroup --clear-groups"
    chmod 0777 "$work"
    chmod 0666 ./*.txt
  fi
fi
if [ "$(id -u)" != 0 ] || [ -n "$as_user" ]; then
  mkdir aside && chmod 01777 aside
  if TMPDIR="$work/aside" $as_user "$script" -o kept.png > out.txt 2> err.txt; then status=0; else status=$?; fi
  aside_chart=$(ls -d aside/trajectory-results.*/kept.png 2> /dev/null || true)
  check "-o a read-only file: kept as it was, the new chart kept aside and named" \
    '[ $status -eq 1 ] && [ "$(cat kept.png)" = old ] && [ ! -s out.txt ] && is_png "$aside_chart" &&
     [ "$(cat err.txt)" = "plot-trajectories: cannot replace \"kept.png\": the file may not be written (Permission denied); the new file is kept as \"$work/$aside_chart\", the old one unchanged" ]'
else
  echo "skipped: -o a read-only file (cannot run as nobody)"
fi
if [ "$(id -u)" = 0 ] && mkdir small && mount -t tmpfs -o size=8k tmpfs small 2> /dev/null; then
  echo old > small/chart.png
  mkdir full-aside
  if TMPDIR="$work/full-aside" "$script" -o small/chart.png > /dev/null 2> err.txt; then status=0; else status=$?; fi
  kept=$(cat small/chart.png); left=$(ls -A small)
  umount small
  aside_chart=$(ls -d full-aside/trajectory-results.*/chart.png 2> /dev/null || true)
  check "-o on a full file system: the old chart kept, the new one kept aside and named, nothing left beside" \
    '[ $status -eq 1 ] && [ "$kept" = old ] && [ "$left" = chart.png ] && is_png "$aside_chart" &&
     [ "$(cat err.txt)" = "plot-trajectories: cannot replace \"small/chart.png\": its file system is full (No space left on device); the new file is kept as \"$work/$aside_chart\", the old one unchanged" ]'
else
  echo "skipped: -o on a full file system (cannot mount a small tmpfs)"
fi

# --title is the user's text, never gnuplot's: a quote and a line end in it
# run nothing.
cp "$data"/*.txt .
"$script" --svg -o titled.svg --title "$(printf "It's mine'\nsystem('touch $work/ran-title')")" > /dev/null 2> err.txt
check "--title: shown as typed, a line end a blank, nothing run" \
  'grep -q "<text>It.s mine. system(.touch " titled.svg && [ ! -e "$work/ran-title" ]'

# gnuplot's word is not taken for a chart: one that ends well without
# drawing, or with a cut chart, leaves the old chart as it was; one that
# cannot start is told apart from one that is missing; one that hangs is
# ended with plot-trajectories.
mkdir -p fake
printf '#!/bin/sh\nexit 0\n' > fake/gnuplot
chmod +x fake/gnuplot
echo old > good.png
if PATH="$work/fake:$PATH" "$script" -o good.png > out.txt 2> err.txt; then status=0; else status=$?; fi
check "a gnuplot that draws nothing: the old chart kept, said so" \
  '[ $status -eq 1 ] && [ "$(cat good.png)" = old ] && [ ! -s out.txt ] &&
   [ "$(cat err.txt)" = "plot-trajectories: gnuplot'"'"'s output is not a whole chart; left out" ] && [ -z "$(ls -A | grep "^\.good\.png")" ]'
printf '#!/bin/sh\nhead -c 100 /usr/bin/env; exit 0\n' > fake/gnuplot
if PATH="$work/fake:$PATH" "$script" -o good.png > /dev/null 2> err.txt; then status=0; else status=$?; fi
check "a gnuplot that stops mid-chart: the old chart kept" '[ $status -eq 1 ] && [ "$(cat good.png)" = old ]'
printf "not a program" > fake/gnuplot && chmod -x fake/gnuplot
if PATH="$work/fake" "$script" -o good.png > /dev/null 2> err.txt; then status=0; else status=$?; fi
check "a gnuplot that cannot start is not called missing" \
  '[ $status -eq 1 ] && grep -q "cannot start gnuplot: Permission denied" err.txt && [ "$(cat good.png)" = old ]'
printf '#!/bin/sh\nexit 127\n' > fake/gnuplot && chmod +x fake/gnuplot
if PATH="$work/fake:$PATH" "$script" -o good.png > /dev/null 2> err.txt; then status=0; else status=$?; fi
check "a gnuplot that starts and fails with 127 is not called missing" \
  '[ $status -eq 1 ] && [ "$(cat err.txt)" = "plot-trajectories: gnuplot failed (exit status 127)" ] && [ "$(cat good.png)" = old ]'
# What gnuplot says is never passed on as it is: a failure ends with its
# last words, without the script's name and line; warnings on a whole
# chart are not shown.
printf '#!/bin/sh\necho "\\"/dev/fd/3\\" line 7: undefined variable: oops" >&2\nexit 1\n' > fake/gnuplot
if PATH="$work/fake:$PATH" "$script" -o good.png > /dev/null 2> err.txt; then status=0; else status=$?; fi
check "a gnuplot that fails: its last words, in the tool's message" \
  '[ $status -eq 1 ] && [ "$(cat err.txt)" = "plot-trajectories: gnuplot failed (exit status 1): gnuplot says \"undefined variable: oops\"" ]'
"$script" -o "$work/real.png" > /dev/null 2>&1
printf '#!/bin/sh\necho "\\"/dev/fd/3\\" line 26: warning: Skipping data file with no valid points" >&2\ncat "%s/real.png"\n' "$work" > fake/gnuplot
if PATH="$work/fake:$PATH" "$script" -o warned.png > /dev/null 2> err.txt; then status=0; else status=$?; fi
check "a gnuplot that warns over a whole chart: the chart, and no word of it" \
  '[ $status -eq 0 ] && is_png warned.png && [ ! -s err.txt ]'
printf '#!/bin/sh\necho $$ > "%s/gnuplot.pid"\nexec sleep 1000\n' "$work" > fake/gnuplot
chmod +x fake/gnuplot
PATH="$work/fake:$PATH" "$script" -o good.png > /dev/null 2> err.txt &
plot_pid=$!
for _ in $(seq 500); do [ -s gnuplot.pid ] && break; sleep 0.01; done
kill -TERM $plot_pid; wait $plot_pid || true
sleep 0.2
check "a gnuplot that hangs ends with plot-trajectories" \
  '[ -s gnuplot.pid ] && gone "$(cat gnuplot.pid)" && [ "$(cat good.png)" = old ] && [ -z "$(ls -A | grep "^\.good\.png")" ]'
rm -f gnuplot.pid

# Coordinates near the double's limit are left out, and said to be, never
# handed to gnuplot as ranges that overflow.
if [ -x "$(dirname "$script")/trajectory" ]; then
  mkdir -p "$work/huge"
  (cd "$work/huge" && echo "0.99 0 1 0 1.79e308" | "$(dirname "$script")/trajectory" > /dev/null &&
    "$script" -o huge.png > out.txt 2> err.txt) && status=0 || status=$?
  check "coordinates near the double's limit: left out and named, the rest drawn" \
    '[ $status -eq 0 ] && is_png huge/huge.png &&
     grep -qx "plot-trajectories: \"For method without resistance.txt\": 1 point beyond 1e300 left out of the chart" huge/err.txt &&
     grep -qx "plot-trajectories: \"For method Verle 2.txt\" has no point within 1e300 to draw; left out" huge/err.txt'
fi

# Started under nohup (SIGHUP ignored), a hang-up changes nothing: the
# chart is drawn and put in place.
(trap '' HUP; exec "$script" -o nohup.png) > /dev/null 2> err.txt &
nohup_pid=$!
sleep 0.05
kill -HUP $nohup_pid 2> /dev/null || true
if wait $nohup_pid; then status=0; else status=$?; fi
check "under nohup a hang-up changes nothing" '[ $status -eq 0 ] && is_png nohup.png && [ ! -s err.txt ]'

# Titles with quotes of both kinds and a backslash reach the chart as typed.
"$script" --svg -o quotes.svg --title "it''s \"q\" back\\slash" > /dev/null 2> err.txt
check "--title with doubled quotes, double quotes and a backslash" \
  '[ ! -s err.txt ] && grep -qF "<text>it'"''"'s \"q\" back\\slash</text>" quotes.svg'

# DIR names where the files are, as with trajectory-compare; --methods
# draws some of them, by law or by file; a misnamed one is misuse.
mkdir -p "$work/from" && cp "$data"/*.txt "$work/from/"
(cd / && "$script" --svg -o "$work/from.svg" --methods "linear,Verle 1" "$work/from") > /dev/null 2> err.txt
keys=$(key_titles "$work/from.svg" | sed 's/: .*//' | paste -sd '|')
check "DIR and --methods linear,\"Verle 1\": three of the four, the title naming DIR" \
  '[ ! -s err.txt ] && [ "$keys" = "exact, linear resistance|Verlet, quadratic resistance|Verlet, linear resistance" ] &&
   grep -q "<title>Flight of a body launched from the ground: the files in $work/from</title>" "$work/from.svg"'
"$script" --svg -o only.svg --methods "For method without resistance.txt" > /dev/null 2> err.txt
check "--methods by a whole file name" '[ "$(grep -c "<title>.* resistance: " only.svg)" = 1 ]'
if "$script" --methods "linear,vacuum" -o never.png > /dev/null 2> err.txt; then status=0; else status=$?; fi
check "--methods with an unknown name: misuse" \
  '[ $status -eq 2 ] && [ ! -e never.png ] && grep -q "no method \"vacuum\" in --methods" err.txt'
if "$script" -o never.png "$work/nowhere" > /dev/null 2> err.txt; then status=0; else status=$?; fi
check "a DIR that is not there: said once" \
  '[ $status -eq 1 ] && [ ! -e never.png ] && [ "$(cat err.txt)" = "plot-trajectories: cannot read the directory \"$work/nowhere\": No such file or directory" ]'

# A long title is wrapped, not cut: every word of it is on the chart.
long_title="$(printf 'word%02d ' $(seq 1 40))end"
"$script" --svg -o long.svg --title "$long_title" > /dev/null 2> err.txt
check "a long title is wrapped into lines, each word kept" \
  '[ "$(grep -o "<text>word[^<]*</text>" long.svg | wc -l)" -ge 2 ] &&
   [ "$(grep -o "<text>word[^<]*</text>" long.svg | sed "s/<[^>]*>//g" | paste -sd " ")" = "$long_title" ]'

trajectory_binary="$(dirname "$script")/trajectory"
if [ -x "$trajectory_binary" ]; then
  # Where the flight without resistance dwarfs the others the chart fits
  # them and says so; with --methods leaving it out it needs no word.
  mkdir -p "$work/far" && (cd "$work/far" && echo "0.001 60 0.2 0.9 30" | "$trajectory_binary" > /dev/null)
  (cd "$work/far" && "$script" --svg -o far.svg > /dev/null && "$script" --svg -o near.svg --methods linear,quadratic > /dev/null)
  off_line='<text>(the curve "exact without resistance" runs off the chart)</text>'
  check "a dwarfing vacuum flight runs off the chart, and the title says so" \
    'grep -qF "$off_line" "$work/far/far.svg" &&
     ! grep -q "runs off the chart" "$work/far/near.svg"'
  # A step of 1e-5 makes files of 140000 lines; the SVG stays small.
  mkdir -p "$work/fine" && (cd "$work/fine" && echo "1e-5 45 1 0.1 10" | "$trajectory_binary" > /dev/null && "$script" --svg -o fine.svg > /dev/null)
  size=$(stat -c %s "$work/fine/fine.svg")
  check "the SVG of a step of 1e-5 is under 400 kB ($size bytes)" '[ "$size" -lt 400000 ]'

  # The chart fills its canvas for six jobs: less than a quarter of its
  # rows, and of its columns, are blank, and it is never a strip.
  for job in "0.01 45 1 0.1 10" "0.01 10 1 0.1 10" "0.01 89 1 0.1 10" "0.001 60 0.2 0.9 30" "0.01 45 1 0 10" \
    "0.01 -30 1 0.1 10"; do
    mkdir -p "$work/fill" && (cd "$work/fill" && echo "$job" | "$trajectory_binary" > /dev/null && "$script" -o fill.png > /dev/null 2>&1)
    read -r rows columns size < <(python3 "$1/tests/blank_share.py" "$work/fill/fill.png")
    height=${size#*x}
    check "the chart of \"$job\" ($size) has $rows of its rows and $columns of its columns blank" \
      'awk -v r="$rows" -v c="$columns" -v h="$height" "BEGIN { exit !(r < 0.25 && c < 0.25 && h >= 400) }"'
  done
fi

echo "$passes passed, $failures failed"
[ $failures -eq 0 ]
