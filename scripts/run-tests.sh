#!/usr/bin/env bash
# Runs every suite in scripts/test/ in name order with the services they need, then prints
# one closing line over all of them. Each suite writes JUnit XML into $KINMAP_RESULTS.
set -uo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$ROOT"
BUILD_DIR="${KINMAP_BUILD_DIR:-$ROOT/build}"
export KINMAP_BUILD_DIR="$BUILD_DIR"
export KINMAP_RESULTS="$BUILD_DIR/test-results"
export KINMAP_ARTIFACTS="$ROOT/test-artifacts"
rm -rf "$KINMAP_RESULTS"
mkdir -p "$KINMAP_RESULTS" "$KINMAP_ARTIFACTS"

source "$ROOT/scripts/services.sh"
trap stop_services EXIT
start_cloud_server || echo "kinmap test: the stand-in cloud server did not start; suites that need it will fail" >&2

only="${1:-}"
for suite in "$ROOT"/scripts/test/*.sh; do
  name="$(basename "$suite" .sh)"
  if [ -n "$only" ] && [[ "$name" != *"$only"* ]]; then continue; fi
  echo "=== suite $name"
  start=$(date +%s)
  bash "$suite"
  rc=$?
  echo "=== suite $name ended with status $rc after $(( $(date +%s) - start )) s"
  if [ $rc -ne 0 ] && ! ls "$KINMAP_RESULTS/$name"*.xml >/dev/null 2>&1; then
    # A suite that died before reporting still counts as a failure.
    node "$ROOT/scripts/junit.mjs" crash "$KINMAP_RESULTS/$name-crash.xml" "$name" "exited with status $rc before reporting"
  elif [ $rc -ne 0 ]; then
    node "$ROOT/scripts/junit.mjs" crash "$KINMAP_RESULTS/$name-status.xml" "$name" "exited with status $rc" --if-no-failures "$KINMAP_RESULTS/$name"
  fi
done

node "$ROOT/scripts/junit.mjs" summary "$KINMAP_RESULTS"
