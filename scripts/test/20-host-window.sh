#!/usr/bin/env bash
# The whole-host test: a separate build of the real host with a small check page embedded instead
# of the interface (host/tests/whole-host/page), run twice under Xvfb in a temporary home. The page
# writes one row per check into sqlite:kinmap.db; this driver waits for its "done" row, closes the
# window as a window manager would, and turns the rows into JUnit XML. The second run checks that
# localStorage survived the first; a screenshot of the window goes to $KINMAP_ARTIFACTS.
set -uo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
RESULTS="${KINMAP_RESULTS:?}"
XML="$RESULTS/20-host-window.xml"
BUILD="${KINMAP_BUILD_DIR:?}/whole-host"
PAGE="$ROOT/host/tests/whole-host/page"
CASES="${KINMAP_WHOLE_HOST_CASES:-$RESULTS/.20-host-window.cases}"

xml_escape() { sed -e 's/&/\&amp;/g' -e 's/</\&lt;/g' -e 's/>/\&gt;/g' -e 's/"/\&quot;/g' <<<"$1" | tr -d '\000-\010\013\014\016-\037'; }

# pass NAME | fail NAME MESSAGE: one testcase line into the cases file.
pass() { printf '<testcase classname="host.window" name="%s"/>\n' "$(xml_escape "$1")" >>"$CASES"; }
fail() {
  printf '<testcase classname="host.window" name="%s"><failure message="%s"/></testcase>\n' \
    "$(xml_escape "$1")" "$(xml_escape "$2")" >>"$CASES"
}

write_xml() {
  local tests failures
  tests=$(grep -c '<testcase' "$CASES" 2>/dev/null)
  failures=$(grep -c '<failure' "$CASES" 2>/dev/null)
  tests=${tests:-0} failures=${failures:-0}
  {
    echo '<?xml version="1.0" encoding="UTF-8"?>'
    echo "<testsuites><testsuite name=\"20-host-window\" tests=\"$tests\" failures=\"$failures\">"
    cat "$CASES"
    echo '</testsuite></testsuites>'
  } >"$XML"
  rm -f "$CASES"
  [ "$failures" -eq 0 ] && [ "$tests" -gt 0 ]
}

# --- outside Xvfb: build, then run the rest under a display of its own ----------------------------
if [ -z "${KINMAP_WHOLE_HOST_DISPLAY:-}" ]; then
  : >"$CASES"
  echo "20-host-window: building the host with the check page embedded in $BUILD"
  if cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKINMAP_ASSETS_DIR="$PAGE" >"$RESULTS/.whole-host-configure.log" 2>&1 &&
     cmake --build "$BUILD" --target kinmap kinmap-close-window -- -j"${KINMAP_JOBS:-2}" >"$RESULTS/.whole-host-build.log" 2>&1; then
    pass "the host builds with the check page embedded"
  else
    fail "the host builds with the check page embedded" "$(tail -n 20 "$RESULTS/.whole-host-build.log" "$RESULTS/.whole-host-configure.log" 2>/dev/null)"
    write_xml
    exit 1
  fi
  # Without a display the toolkit cannot start: one fatal line and status 101, no hang.
  nodisplay="$(mktemp -d)"
  env -u DISPLAY -u WAYLAND_DISPLAY HOME="$nodisplay" XDG_CONFIG_HOME="$nodisplay/.config" \
    timeout 30 "$BUILD/host/kinmap" >"$nodisplay/out.log" 2>&1
  status=$?
  if [ "$status" -eq 101 ] && grep -q '^kinmap: fatal: cannot run the application: ' "$nodisplay/out.log"; then
    pass "without a display the host stops with a fatal error"
  else
    fail "without a display the host stops with a fatal error" "status $status: $(tail -n 3 "$nodisplay/out.log")"
  fi
  rm -rf "$nodisplay"

  KINMAP_WHOLE_HOST_DISPLAY=1 KINMAP_WHOLE_HOST_CASES="$CASES" \
    xvfb-run -a -s "-screen 0 1600x1000x24" bash "${BASH_SOURCE[0]}"
  write_xml
  exit $?
fi

# --- under Xvfb --------------------------------------------------------------------------------
HOST="$BUILD/host/kinmap"
CLOSE="$BUILD/host/kinmap-close-window"
WORK="$(mktemp -d)"
export HOME="$WORK/home" XDG_CONFIG_HOME="$WORK/home/.config"
export GSK_RENDERER=cairo WEBKIT_DISABLE_COMPOSITING_MODE=1 LIBGL_ALWAYS_SOFTWARE=1
DATA="$XDG_CONFIG_HOME/app.kinmap.desktop"
DB="$DATA/kinmap.db"
mkdir -p "$DATA"
probe_pid=""
cleanup() {
  [ -n "$probe_pid" ] && kill "$probe_pid" 2>/dev/null
  rm -rf "$WORK"
}
trap cleanup EXIT

# The loopback server the page fetches from; its address reaches the page through the database.
node "$ROOT/host/tests/whole-host/probe_server.mjs" >"$WORK/probe.out" 2>&1 &
probe_pid=$!
for _ in $(seq 50); do [ -s "$WORK/probe.out" ] && break; sleep 0.1; done
probe_url="$(head -1 "$WORK/probe.out")"
sqlite3 "$DB" "CREATE TABLE config (key TEXT PRIMARY KEY, value TEXT); INSERT INTO config VALUES ('probe_url', '$probe_url');"

query() { sqlite3 -cmd ".timeout 2000" "$DB" "$1" 2>/dev/null; }

# run_host N: start the host, wait for the page's done row of run N, close the window, expect exit 0.
run_host() {
  local run=$1 pid status reported=""
  "$HOST" >"$WORK/host-$run.log" 2>&1 &
  pid=$!
  for _ in $(seq 600); do
    if [ "$(query "SELECT count(*) FROM done WHERE run = $run")" = "1" ]; then reported=1; break; fi
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  if [ -n "$reported" ]; then
    pass "run $run: the page reports its checks through the bridge"
  else
    fail "run $run: the page reports its checks through the bridge" "no done row after 60 s; host log: $(tail -n 5 "$WORK/host-$run.log")"
  fi
  if [ "$run" = 1 ] && [ -n "${KINMAP_ARTIFACTS:-}" ]; then
    mkdir -p "$KINMAP_ARTIFACTS"
    if import -window root "$KINMAP_ARTIFACTS/host-window.png" 2>"$WORK/import.log"; then
      pass "a screenshot of the real window is kept"
    else
      fail "a screenshot of the real window is kept" "$(cat "$WORK/import.log")"
    fi
  fi
  if [ "$run" = 1 ]; then
    # What a window manager sees: the 940 x 600 minimum and the window icon.
    local seen
    seen="$("$CLOSE" --describe Kinmap)"
    case "$seen" in
      "min=940x600 icon="[1-9]*) pass "the window asks for a 940 × 600 minimum and carries the icon" ;;
      *) fail "the window asks for a 940 × 600 minimum and carries the icon" "window manager sees: ${seen:-no window}" ;;
    esac
  fi
  # Closed right after the page reports: web storage written just before must still be kept.
  local asked=""
  for _ in $(seq 50); do
    if "$CLOSE" Kinmap; then asked=1; break; fi
    sleep 0.1
  done
  status=""
  for _ in $(seq 200); do
    if ! kill -0 "$pid" 2>/dev/null; then wait "$pid"; status=$?; break; fi
    sleep 0.1
  done
  if [ -z "$status" ]; then
    kill -9 "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
    fail "run $run: closing the window ends the program" "still running 20 s after the close request (window found: ${asked:-no})"
  elif [ "$status" -ne 0 ]; then
    fail "run $run: closing the window ends the program" "exit status $status; log: $(tail -n 5 "$WORK/host-$run.log")"
  else
    pass "run $run: closing the window ends the program"
  fi
}

run_host 1
run_host 2

# One testcase per check the page made.
while IFS=$'\x1f' read -r run name ok detail; do
  [ -z "$run" ] && continue
  if [ "$ok" = "1" ]; then pass "run $run: $name"; else fail "run $run: $name" "$detail"; fi
done < <(sqlite3 -separator $'\x1f' "$DB" "SELECT run, name, ok, replace(detail, char(10), ' ') FROM results ORDER BY rowid" 2>/dev/null)

if grep -q '<failure' "$CASES" && [ -n "${KINMAP_ARTIFACTS:-}" ]; then
  cp "$WORK"/host-*.log "$KINMAP_ARTIFACTS/" 2>/dev/null
fi
exit 0
