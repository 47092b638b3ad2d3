#!/usr/bin/env bash
# eslint over the explorer's page and the browser tests (eslint.config.js),
# where node and eslint (npm ci here) are installed; exit 77 (skipped)
# where they are not, except under CI, which must run it.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
skip() {
  echo "skipped: $1"
  if [ "${CI:-}" = true ]; then echo "CI runs the page's linter: failing instead" >&2; exit 1; fi
  exit 77
}
command -v node > /dev/null 2>&1 || skip "node is not installed"
[ -f "$here/node_modules/eslint/bin/eslint.js" ] || skip "eslint is not installed (npm ci in tests/browser)"
cd "$here/../.."
exec node "$here/node_modules/eslint/bin/eslint.js" --config "$here/eslint.config.js" --max-warnings 0 \
  src/explorer/web tests/browser/*.mjs tests/browser/eslint.config.js
