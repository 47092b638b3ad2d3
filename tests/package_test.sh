#!/usr/bin/env bash
# The Debian package of the build: made by CPack, unpacked with dpkg-deb
# into a temporary directory, it holds the four commands and their manual
# pages, says what it needs, and its trajectory writes the typical run's
# files byte for byte. Exit 77 (skipped) without dpkg-deb.
#
#   package_test.sh BUILD SOURCE [KIND [ARCHITECTURE]]
#
# ARCHITECTURE is Debian's name of the build's processor (amd64 unless
# said): a cross build's package (tools/cross-check) runs under qemu-user.
set -uo pipefail
build="$1"
source="$2"
# "sanitized" for the sanitizers' build and "unoptimised" for a Debug
# build, which are not hardened as the shipped one is (fortified functions
# need the optimiser).
kind="${3:-shipped}"
architecture="${4:-amd64}"
run=()
case "$architecture" in
  amd64) ;;
  arm64) run=(qemu-aarch64 -L /usr/aarch64-linux-gnu) ;;
  *) run=(qemu-"$architecture" -L "/usr/$architecture-linux-gnu") ;;
esac
command -v dpkg-deb >/dev/null 2>&1 || { echo "dpkg-deb is not installed: skipped"; exit 77; }

work=$(mktemp -d "${TMPDIR:-/tmp}/package-test-XXXXXX")
trap 'rm -rf "$work"' EXIT
passes=0
failures=0
check() {
  if eval "$2"; then echo "ok: $1"; passes=$((passes + 1)); else echo "FAILED: $1"; failures=$((failures + 1)); fi
}

cpack -G DEB -B "$work/package" --config "$build/CPackConfig.cmake" > "$work/cpack.log" 2>&1 || cat "$work/cpack.log"
deb=$(ls "$work/package"/trajectory_*_"$architecture".deb 2>/dev/null | head -n 1)
check "CPack makes trajectory_VERSION_$architecture.deb" '[ -n "$deb" ]'
[ -n "$deb" ] || { echo "$passes passed, $failures failed"; exit 1; }

dpkg-deb -x "$deb" "$work/root"
# trajectory-study is built (and packed) only where Boost is installed.
study=""
[ -x "$build/trajectory-study" ] && study=trajectory-study
# and trajectory-explorer only where cpp-httplib and nlohmann-json are.
[ -x "$build/trajectory-explorer" ] && study="$study trajectory-explorer"
for command in trajectory trajectory-compare $study plot-trajectories; do
  check "$command is in usr/bin" '[ -x "$work/root/usr/bin/$command" ]'
  page="$work/root/usr/share/man/man1/$command.1.gz"
  check "its manual page is in usr/share/man/man1, compressed" '[ -s "$page" ] && gzip -t "$page"'
  version=$(dpkg-deb -f "$deb" Version)
  check "its manual page carries the version $version" \
    'zcat "$page" | grep -m 1 "^\.TH " | grep -q "\"trajectory $version\""'
done
doc="$work/root/usr/share/doc/trajectory"
check "a machine-readable copyright file" 'head -n 1 "$doc/copyright" | grep -q "^Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/"'
check "a compressed changelog and a short README.Debian, not the project's README" \
  'gzip -t "$doc/changelog.gz" && [ -s "$doc/README.Debian" ] && [ ! -e "$doc/README.md" ]'
all_stripped() { for b in "$@"; do ! readelf -S "$b" | grep -q "\.symtab" || return 1; done; }
check "the binaries are stripped" 'all_stripped "$work/root/usr/bin/"*'
check "it needs the glibc its binaries were linked against" 'dpkg-deb -f "$deb" Depends | grep -q "libc6 (>= 2.3[5-9]"'
check "its description lines fit in 80 columns" '! dpkg-deb -f "$deb" Description | awk "length > 80" | grep -q .'
if command -v lintian > /dev/null 2>&1; then
  lintian --allow-root --fail-on error,warning "$deb" > "$work/lintian.log" 2>&1
  status=$?
  check "lintian finds no error or warning" '[ $status -eq 0 ]'
  [ $status -eq 0 ] || cat "$work/lintian.log"
  # Nor any tag at all, pedantic and informational ones too, but for the
  # maintainer's address, which is the builder's to set.
  if [ "$kind" = shipped ]; then
    lintian --allow-root --pedantic -I "$deb" 2>&1 | grep -v "^running with root privileges\|maintainer" > "$work/tags.log"
    check "lintian --pedantic -I finds no tag" '[ ! -s "$work/tags.log" ]'
    [ -s "$work/tags.log" ] && cat "$work/tags.log"
  else
    echo "skipped: lintian --pedantic -I (the $kind build is not hardened as the package is)"
  fi
else
  echo "skipped: lintian (not installed)"
fi
check "it depends on the C++ runtime" 'dpkg-deb -f "$deb" Depends | grep -q "libstdc++6"'
check "it recommends gnuplot-nox" '[ "$(dpkg-deb -f "$deb" Recommends)" = gnuplot-nox ]'
check "its version is the project's" '[[ "$(basename "$deb")" == "trajectory_$(dpkg-deb -f "$deb" Version)_$architecture.deb" ]]'
check "it has a long description" '[ "$(dpkg-deb -f "$deb" Description | wc -l)" -gt 2 ]'
# The long description says what each installed program does: a program
# left out of it, or the synopsis in its place, is found here.
dpkg-deb -f "$deb" Description | tail -n +2 > "$work/long-description"
for program in "$work/root/usr/bin/"*; do
  check "its long description names $(basename "$program")" "grep -qw -- '$(basename "$program")' '$work/long-description'"
done
check "its long description is not the synopsis again" \
  '! grep -qF -- "$(dpkg-deb -f "$deb" Description | head -n 1)" "$work/long-description"'

mkdir "$work/run"
(cd "$work/run" && echo "0.1 45 1 0.1 10" | "${run[@]}" "$work/root/usr/bin/trajectory" > "$work/stdout")
status=$?
check "the packaged trajectory runs the typical job" '[ $status -eq 0 ]'
for file in "For method without resistance.txt" "For method with resistance.txt" \
            "For method Verle 1.txt" "For method Verle 2.txt"; do
  check "\"$file\" byte for byte" 'cmp -s "$work/run/$file" "$source/tests/data/typical/$file"'
done

# The Python module's package, where the build has the module.
if compgen -G "$build/python/trajectory/_trajectory*.so" > /dev/null; then
  python_deb=$(ls "$work/package"/python3-trajectory_*_"$architecture".deb 2>/dev/null | head -n 1)
  check "CPack makes python3-trajectory_VERSION_$architecture.deb beside it" '[ -n "$python_deb" ]'
  if [ -n "$python_deb" ]; then
    dpkg-deb -x "$python_deb" "$work/python-root"
    dist="$work/python-root/usr/lib/python3/dist-packages"
    check "the module is in usr/lib/python3/dist-packages, named for its Python" \
      'compgen -G "$dist/trajectory/_trajectory.cpython-*.so" > /dev/null && [ -s "$dist/trajectory/__init__.py" ]'
    check "its type stubs are packed" '[ -s "$dist/trajectory/__init__.pyi" ] && [ -e "$dist/trajectory/py.typed" ]'
    check "its native part is stripped" 'all_stripped "$dist"/trajectory/_trajectory*.so'
    check "it depends on python3 and python3-numpy" \
      'dpkg-deb -f "$python_deb" Depends | grep -q "python3 (>= 3\.[0-9]*~), python3 (<< 3\.[0-9]*), python3-numpy"'
    check "it has a synopsis of its own" \
      '[ "$(dpkg-deb -f "$python_deb" Description | head -n 1)" != "$(dpkg-deb -f "$deb" Description | head -n 1)" ]'
    check "its documentation is in usr/share/doc/python3-trajectory" \
      '[ -s "$work/python-root/usr/share/doc/python3-trajectory/copyright" ]'
    if command -v lintian > /dev/null 2>&1 && [ "$kind" = shipped ]; then
      lintian --allow-root --pedantic -I "$python_deb" 2>&1 | grep -v "^running with root privileges\|maintainer" > "$work/python-tags.log"
      check "lintian --pedantic -I finds no tag on it" '[ ! -s "$work/python-tags.log" ]'
      [ -s "$work/python-tags.log" ] && cat "$work/python-tags.log"
    fi
    mkdir "$work/python-run"
    (cd "$work/python-run" && PYTHONPATH="$dist" /usr/bin/python3 -c "import trajectory, sys; assert trajectory.__file__.startswith(sys.argv[1]); trajectory.write_files('.', 0.1, 45, 1, 0.1, 10)" "$dist")
    status=$?
    check "the packaged module writes the typical job's files" '[ $status -eq 0 ]'
    for file in "For method without resistance.txt" "For method with resistance.txt" \
                "For method Verle 1.txt" "For method Verle 2.txt"; do
      check "\"$file\" from the module, byte for byte" 'cmp -s "$work/python-run/$file" "$source/tests/data/typical/$file"'
    done
  fi
fi

echo "$passes passed, $failures failed"
[ $failures -eq 0 ]
