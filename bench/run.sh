#!/usr/bin/env bash
# Runs every benchmark folder's run.sh; each prints its ratios against a baseline measured in the
# same run. ./kinmap bench NAME runs only the folders whose name contains NAME.
set -uo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
export KINMAP_BUILD_DIR="${KINMAP_BUILD_DIR:-$ROOT/build}"
status=0
for script in "$ROOT"/bench/*/run.sh; do
  name="$(basename "$(dirname "$script")")"
  if [ -n "${1:-}" ] && [[ "$name" != *"$1"* ]]; then continue; fi
  echo "=== bench $name"
  bash "$script" || { echo "bench $name failed" >&2; status=1; }
done
exit $status
