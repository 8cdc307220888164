#!/usr/bin/env bash
# Vitest: the data layer (through the real stdio bridge and the running stand-in server) and the
# interface logic.
set -uo pipefail
cd web
npx vitest run --reporter=default --reporter=junit --outputFile.junit="$KINMAP_RESULTS/40-web-unit.xml"
