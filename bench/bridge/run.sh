#!/usr/bin/env bash
# select of 10,000 contacts through the dispatcher against the same query and JSON encoding done
# directly on the SQLite C API; prints both medians and their ratio.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
BUILD="${KINMAP_BUILD_DIR:-$ROOT/build}"
cmake --build "$BUILD" --target bench_bridge_select >/dev/null
"$BUILD/host/bench_bridge_select" "${KINMAP_BENCH_ROUNDS:-21}"
