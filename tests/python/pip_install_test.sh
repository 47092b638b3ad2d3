#!/usr/bin/env bash
# pip install --no-build-isolation of a copy of the checkout's files, into
# a fresh virtual environment beside Debian's packages, offline; then the
# module imported from there, away from the build. Exit 77 (skipped)
# outside a git checkout or without pip, venv or pybind11 for PYTHON.
set -euo pipefail
python="$1"
source_dir="$2"
"$python" -c "import pip, venv, pybind11, numpy" 2>/dev/null || { echo "pip, venv, pybind11 or numpy is missing: skipped"; exit 77; }
git -C "$source_dir" rev-parse --git-dir >/dev/null 2>&1 || { echo "not a git checkout: skipped"; exit 77; }
work=$(mktemp -d "${TMPDIR:-/tmp}/pip-install-test-XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir "$work/source"
# The checkout's files as they stand, without its builds.
git -C "$source_dir" ls-files -z --cached --others --exclude-standard |
  (cd "$source_dir" && xargs -0 cp --parents -t "$work/source" 2>/dev/null || true)
"$python" -m venv --system-site-packages "$work/venv"
"$work/venv/bin/pip" install --quiet --no-build-isolation --no-index "$work/source"
cd "$work"
out=$("$work/venv/bin/python" -c "import trajectory; print(trajectory.__file__); print(trajectory.flights(0.1, 45, 1, 0.1, 10)[0].x[:3])")
echo "$out"
case "$out" in
  "$work/venv/"*"[0.         0.70710678 1.41421356]") ;;
  *) echo "FAILED: the installed module is not the venv's, or its flight is not the program's"; exit 1 ;;
esac
"$work/venv/bin/python" -c "import trajectory, pathlib; p = pathlib.Path(trajectory.__file__).parent; assert (p / 'py.typed').exists() and (p / '__init__.pyi').exists(), 'no type stubs installed'"
echo "pip install: the module installed and working"
