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
for build in first second-build; do
  { cmake -S "$source" -B "$work/$build" -DCMAKE_BUILD_TYPE=Release -DTRAJECTORY_BUILD_TESTS=OFF &&
    cmake --build "$work/$build" --parallel "$(nproc)" &&
    (cd "$work/$build" && cpack -G DEB -B "$work/$build/package"); } > "$work/$build.log" 2>&1 ||
    { cat "$work/$build.log"; echo "FAILED: the $build build"; exit 1; }
done
first=$(ls "$work"/first/package/*.deb)
second=$(ls "$work"/second-build/package/*.deb)
failures=0
if cmp "$first" "$second"; then echo "ok: two builds give the same .deb"; else echo "FAILED: the two builds' .deb differ"; failures=1; fi
released=$(sed -n 's/^ -- .*  //p' "$source/packaging/changelog" | head -n 1)
expected=$(TZ=UTC date -d "$released" '+%Y-%m-%d %H:%M')
dated=$(TZ=UTC dpkg-deb -c "$first" | awk '{print $4, $5}' | sort -u)
if [ "$dated" = "$expected" ]; then echo "ok: its files are dated by the changelog"; else echo "FAILED: its files are dated $dated"; failures=1; fi
[ $failures -eq 0 ]
