#!/usr/bin/env bash
# Embedded asset serving (perfect-hash lookup + Brotli decode) against uncompressed bytes from
# memory, over every file of the web build in out/. Builds its program in the main build dir.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
BUILD="${KINMAP_BUILD_DIR:-$ROOT/build}"
cmake --build "$BUILD" --target kinmap-bench-assets -- -j"${KINMAP_JOBS:-2}" >/dev/null
"$BUILD/host/kinmap-bench-assets"
