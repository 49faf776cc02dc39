#!/usr/bin/env bash
# The WebAssembly engine's tests: the engine and its npm package under Node, and the page
# in headless Chromium. The page's packages and playwright-core come from the npm registry
# as web/package-lock.json pins them, the package's as wasm/package-lock.json does.
#   usage: tests/wasm/run.sh   (after make wasm and make build)
set -euo pipefail
cd "$(dirname "$0")/../.."
# npm runs here with a cache of its own that starts empty, so that no cache of this machine
# can hide a package the tests need (the offline installs of the packed package found theirs
# in a developer's cache and failed on a fresh machine).
npm_config_cache=$(mktemp -d "${TMPDIR:-/tmp}/marlet-npm-cache.XXXXXX")
export npm_config_cache
trap 'rm -rf "$npm_config_cache"' EXIT
[ web/node_modules/.package-lock.json -nt web/package-lock.json ] || npm ci --prefix web --no-audit --no-fund
# The npm package's own dependencies (chess.js, cli-progress), for marlet-review run from
# the build folder.
[ build/wasm/node_modules/.package-lock.json -nt build/wasm/package-lock.json ] || npm ci --prefix build/wasm --no-audit --no-fund
# The tests install the packed package offline, as a user without a network would after one
# install: its dependencies, as its lock file pins them, go into the cache first.
node -e '
  const lock = require(process.argv[1]);
  for (const [at, p] of Object.entries(lock.packages))
    if (at.startsWith("node_modules/")) console.log(at.slice(at.lastIndexOf("node_modules/") + 13) + "@" + p.version);
' "$PWD/build/wasm/package-lock.json" | xargs npm cache add --no-audit --no-fund
node --test tests/wasm/
