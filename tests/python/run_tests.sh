#!/usr/bin/env bash
# The Python module's tests with pytest: the build's package (BUILD_PYTHON,
# on PYTHONPATH) against the build's programs. Exit 77 (skipped) where
# pytest is not installed for PYTHON.
set -euo pipefail
python="$1"
build_python="$2"
here="$(cd "$(dirname "$0")" && pwd)"
"$python" -c "import pytest" 2>/dev/null || { echo "pytest (python3-pytest) is not installed: skipped"; exit 77; }
export PYTHONPATH="$build_python:$here${PYTHONPATH:+:$PYTHONPATH}"
export PYDEVD_DISABLE_FILE_VALIDATION=1
unset MPLBACKEND
# The tests' temporary directories under the build, not the home's cache.
exec "$python" -m pytest -q -p no:cacheprovider --basetemp="$build_python/../python-tests" "$here"
