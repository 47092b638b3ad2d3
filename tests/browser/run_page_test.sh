#!/usr/bin/env bash
# The explorer's page in headless Chromium (explorer_page_test.mjs), where
# node, puppeteer-core (npm ci here) and a browser are installed; exit 77
# (skipped) where they are not, except under CI, which must run it.
#   run_page_test.sh EXPLORER TRAJECTORY COMPARE STUDY SCREENSHOT.png
set -euo pipefail
here=$(dirname "$0")
skip() {
  echo "skipped: $1"
  if [ "${CI:-}" = true ]; then echo "CI runs the browser tests: failing instead" >&2; exit 1; fi
  exit 77
}
command -v node > /dev/null 2>&1 || skip "node is not installed"
[ -d "$here/node_modules/puppeteer-core" ] && [ -d "$here/node_modules/axe-core" ] || skip "puppeteer-core or axe-core is not installed (npm ci in tests/browser)"
[ -x "${CHROMIUM:-/usr/bin/chromium}" ] || skip "chromium is not installed"
status=0
node "$here/explorer_page_test.mjs" "$@" || status=$?
[ $status -eq 77 ] && skip "no browser could start"
exit $status
