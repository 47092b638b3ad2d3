#!/usr/bin/env bash
# Two builds of the same source in two directories of different names give
# the same .deb, byte for byte, its files dated by the changelog. Exit 77
# (skipped) without dpkg-deb.
#   reproducible_package_test.sh SOURCE_DIR
set -uo pipefail
source="$1"
command -v dpkg-deb >/dev/null 2>&1 || { echo "dpkg-deb is not installed: skipped"; exit 77; }
work=$(mktemp -d "${TMPDIR:-/tmp}/reproducible-test-XXXXXX")
trap 'rm -rf "$work"' EXIT
unset SOURCE_DATE_EPOCH
# The two builds side by side: a build waits mostly on its few largest
# files, so that together they take little longer than one.
build() {
  cmake -S "$source" -B "$work/$1" -DCMAKE_BUILD_TYPE=Release -DTRAJECTORY_BUILD_TESTS=OFF &&
    cmake --build "$work/$1" --parallel "$(nproc)" &&
    (cd "$work/$1" && cpack -G DEB -B "$work/$1/package")
}
pids=()
for name in first second-build; do
  build "$name" > "$work/$name.log" 2>&1 &
  pids+=($!)
done
trap 'kill "${pids[@]}" 2>/dev/null; wait; rm -rf "$work"' EXIT
failed=0
for k in 0 1; do
  name=$([ $k -eq 0 ] && echo first || echo second-build)
  wait "${pids[$k]}" || { cat "$work/$name.log"; echo "FAILED: the $name build"; failed=1; }
done
[ $failed -eq 0 ] || exit 1
failures=0
# Every package the build makes: the program's, and the Python module's
# where it is built.
for first in "$work"/first/package/*.deb; do
  second="$work/second-build/package/$(basename "$first")"
  if cmp "$first" "$second"; then
    echo "ok: two builds give the same $(basename "$first")"
  else
    echo "FAILED: the two builds' $(basename "$first") differ"
    failures=1
  fi
done
first=$(ls "$work"/first/package/trajectory_*.deb)
released=$(sed -n 's/^ -- .*  //p' "$source/packaging/changelog" | head -n 1)
expected=$(TZ=UTC date -d "$released" '+%Y-%m-%d %H:%M')
dated=$(TZ=UTC dpkg-deb -c "$first" | awk '{print $4, $5}' | sort -u)
if [ "$dated" = "$expected" ]; then echo "ok: its files are dated by the changelog"; else echo "FAILED: its files are dated $dated"; failures=1; fi
[ $failures -eq 0 ]
