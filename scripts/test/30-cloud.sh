#!/usr/bin/env bash
# The stand-in cloud server driven by the unmodified official client (node tests), and a short
# run of the query-parser fuzz target when clang's libFuzzer is available.
set -uo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
cd "$ROOT"
BUILD_DIR="${KINMAP_BUILD_DIR:-$ROOT/build}"
RESULTS="${KINMAP_RESULTS:-$BUILD_DIR/test-results}"
mkdir -p "$RESULTS"
export KINMAP_CLOUD_BIN="${KINMAP_CLOUD_BIN:-$BUILD_DIR/cloud/kinmap-cloud}"
[ -x "$KINMAP_CLOUD_BIN" ] || { echo "30-cloud: $KINMAP_CLOUD_BIN is missing (build first)" >&2; exit 1; }

own_dir=""
own_pid=""
cleanup() {
  [ -n "$own_pid" ] && kill "$own_pid" 2>/dev/null && wait "$own_pid" 2>/dev/null
  [ -n "$own_dir" ] && rm -rf "$own_dir"
}
trap cleanup EXIT

# Run on our own when the test runner did not start a shared server.
if [ -z "${KINMAP_CLOUD_URL:-}" ] || [ -z "${KINMAP_CLOUD_ANON_KEY:-}" ]; then
  own_dir="$(mktemp -d)"
  "$KINMAP_CLOUD_BIN" --listen 127.0.0.1 --port 0 --data "$own_dir/cloud.db" >"$own_dir/out" 2>"$own_dir/err" &
  own_pid=$!
  for _ in $(seq 1 100); do
    grep -q '^anon key: ' "$own_dir/out" 2>/dev/null && break
    sleep 0.1
  done
  export KINMAP_CLOUD_URL="$(sed -n 's/^listening on //p' "$own_dir/out" | head -1)"
  export KINMAP_CLOUD_ANON_KEY="$(sed -n 's/^anon key: //p' "$own_dir/out" | head -1)"
  [ -n "$KINMAP_CLOUD_URL" ] || { echo "30-cloud: own server did not start" >&2; cat "$own_dir/err" >&2; exit 1; }
fi

status=0
node --experimental-websocket --no-warnings --test \
  --test-reporter=junit --test-reporter-destination="$RESULTS/30-cloud.xml" \
  --test-reporter=spec --test-reporter-destination=stdout \
  cloud/tests/node/ || status=1

bash "$ROOT/cloud/tests/fuzz/run-fuzz.sh" "$RESULTS/30-cloud-fuzz.xml" || status=1
exit $status
