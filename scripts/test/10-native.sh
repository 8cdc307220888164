#!/usr/bin/env bash
# Every GoogleTest suite of the host and the cloud server, through CTest (each entry has a timeout).
set -uo pipefail
cd "$KINMAP_BUILD_DIR"
ctest --output-on-failure --timeout 300 --output-junit "$KINMAP_RESULTS/10-native.xml"
