#!/usr/bin/env bash
# The WebAssembly engine's tests: the engine and its npm package under Node, and the page
# in headless Chromium. The page's packages and playwright-core come from the npm registry
# as web/package-lock.json pins them, the package's as wasm/package-lock.json does.
#   usage: tests/wasm/run.sh   (after make wasm and make build)
set -euo pipefail
cd "$(dirname "$0")/../.."
[ web/node_modules/.package-lock.json -nt web/package-lock.json ] || npm ci --prefix web --no-audit --no-fund
# The npm package's own dependencies (chess.js, cli-progress), for marlet-review run from
# the build folder.
[ build/wasm/node_modules/.package-lock.json -nt build/wasm/package-lock.json ] || npm ci --prefix build/wasm --no-audit --no-fund
node --test tests/wasm/
