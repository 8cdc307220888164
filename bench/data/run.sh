#!/usr/bin/env bash
# The local store's load of a large owner through LocalDataSource and the real stdio bridge,
# against the same three queries run directly in C++; prints one JSON line with the ratio.
set -euo pipefail
HERE="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
ROOT="$(cd "$HERE/../.." && pwd)"
BUILD_DIR="${KINMAP_BUILD_DIR:-$ROOT/build}"
BRIDGE="$BUILD_DIR/host/kinmap-sql-bridge"
if [ ! -x "$BRIDGE" ]; then
  cmake --build "$BUILD_DIR" --target kinmap-sql-bridge -- -j"${KINMAP_JOBS:-2}" \
    || { echo "bench data: cannot build kinmap-sql-bridge in $BUILD_DIR" >&2; exit 1; }
fi
WORK="$(mktemp -d)"
trap 'rm -rf "$WORK"' EXIT
g++ -std=c++20 -O2 -o "$WORK/direct_load" "$HERE/direct_load.cpp" -lsqlite3 \
  || { echo "bench data: cannot compile direct_load.cpp (needs g++ and libsqlite3-dev)" >&2; exit 1; }
cd "$ROOT/web"
KINMAP_SQL_BRIDGE="$BRIDGE" KINMAP_DIRECT_LOAD="$WORK/direct_load" \
  npx vitest run --config "$HERE/vitest.config.mjs" --root "$HERE"
