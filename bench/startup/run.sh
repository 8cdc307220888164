#!/usr/bin/env bash
# Start to first painted frame: the real host (built with the start-up probe, embedding out/)
# against a bare WebKitGTK program loading the same page from disk, alternating, under Xvfb.
# Prints the median of each and their ratio.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
BUILD="${KINMAP_BUILD_DIR:-$ROOT/build}/startup-probe"
RUNS="${KINMAP_STARTUP_RUNS:-7}"

if [ -z "${KINMAP_STARTUP_DISPLAY:-}" ]; then
  [ -f "$ROOT/out/index.html" ] || { echo "bench startup: out/index.html is missing (build the web interface first)" >&2; exit 1; }
  cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKINMAP_STARTUP_PROBE=ON >/dev/null
  cmake --build "$BUILD" --target kinmap kinmap-bare-webkit -- -j"${KINMAP_JOBS:-2}" >/dev/null
  exec env KINMAP_STARTUP_DISPLAY=1 xvfb-run -a -s "-screen 0 1600x1000x24" bash "${BASH_SOURCE[0]}"
fi

WORK="$(mktemp -d)"
trap 'rm -rf "$WORK"' EXIT
export HOME="$WORK/home" XDG_CONFIG_HOME="$WORK/home/.config"
export GSK_RENDERER=cairo WEBKIT_DISABLE_COMPOSITING_MODE=1 LIBGL_ALWAYS_SOFTWARE=1
mkdir -p "$XDG_CONFIG_HOME"

# measure LOG PROGRAM [ARGS]: milliseconds from launch to the probe's first-frame line.
measure() {
  local log=$1 start pid line=""
  shift
  start=$(date +%s%3N)
  "$@" >"$log" 2>/dev/null &
  pid=$!
  for _ in $(seq 600); do
    line=$(grep -m1 '^kinmap-startup-first-frame-ms ' "$log" || true)
    [ -n "$line" ] && break
    sleep 0.05
  done
  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  [ -n "$line" ] || { echo "bench startup: $1 never painted a frame" >&2; return 1; }
  echo $(( ${line##* } - start ))
}

median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

# One untimed start of each warms the file cache and creates the website data folders.
measure "$WORK/warm-host" "$BUILD/host/kinmap" >/dev/null
measure "$WORK/warm-bare" "$BUILD/host/kinmap-bare-webkit" "$ROOT/out" >/dev/null
: >"$WORK/host.ms"
: >"$WORK/bare.ms"
for i in $(seq "$RUNS"); do
  measure "$WORK/host-$i" "$BUILD/host/kinmap" >>"$WORK/host.ms"
  measure "$WORK/bare-$i" "$BUILD/host/kinmap-bare-webkit" "$ROOT/out" >>"$WORK/bare.ms"
done
host=$(median <"$WORK/host.ms")
bare=$(median <"$WORK/bare.ms")
echo "host runs (ms): $(tr '\n' ' ' <"$WORK/host.ms")"
echo "bare runs (ms): $(tr '\n' ' ' <"$WORK/bare.ms")"
echo "start to first painted frame, median of $RUNS: host $host ms, bare WebKitGTK $bare ms"
awk -v h="$host" -v b="$bare" 'BEGIN { printf "ratio host/bare: %.2f\n", h / b }'
