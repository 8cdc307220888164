#!/usr/bin/env bash
# Browser tests: the built interface (out/) in Debian's Chromium through playwright-core, driven
# by node:test. Outside the host against the running stand-in server, and as inside the host
# with the real stdio bridge program; then the real host with the interface embedded, under a
# virtual display. Builds nothing: ./kinmap test has built out/ and the host.
# node:test rather than @playwright/test: no further dependency, and Node's own junit reporter.
set -uo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
cd "$ROOT/web"

chromium="${KINMAP_CHROMIUM:-/usr/bin/chromium}"
if [ ! -x "$chromium" ]; then
  echo "50-e2e: $chromium is missing; install the Debian package chromium (./kinmap setup)" >&2
  exit 1
fi
if [ ! -f "${KINMAP_E2E_UI_DIR:-$ROOT/out}/index.html" ]; then
  echo "50-e2e: the interface is not built (no out/index.html); run ./kinmap build" >&2
  exit 1
fi
if ! command -v Xvfb >/dev/null; then
  echo "50-e2e: Xvfb is missing; install the Debian package xvfb (./kinmap setup)" >&2
  exit 1
fi
export KINMAP_CLOUD_URL="${KINMAP_CLOUD_URL:-http://127.0.0.1:54321}"
mkdir -p "$KINMAP_RESULTS"

# One file at a time: each starts its own browser, and the machine is small.
node --test --test-concurrency=1 \
  --test-reporter=spec --test-reporter-destination=stdout \
  --test-reporter=junit --test-reporter-destination="$KINMAP_RESULTS/50-e2e.xml" \
  e2e/*.test.mjs
