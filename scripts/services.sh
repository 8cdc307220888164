# Services the test suites share. Sourced by run-tests.sh; everything started here is stopped
# by stop_services, also when a suite fails.
CLOUD_PID=""
SERVICE_DIR=""

start_cloud_server() {
  local bin="$BUILD_DIR/cloud/kinmap-cloud"
  [ -x "$bin" ] || { echo "kinmap test: $bin is missing" >&2; return 1; }
  SERVICE_DIR="$(mktemp -d)"
  local port="${KINMAP_TEST_CLOUD_PORT:-54321}"
  "$bin" --listen 127.0.0.1 --port "$port" --data "$SERVICE_DIR/cloud.db" >"$SERVICE_DIR/cloud.out" 2>"$SERVICE_DIR/cloud.err" &
  CLOUD_PID=$!
  local i
  for i in $(seq 1 100); do
    if grep -q '^anon key: ' "$SERVICE_DIR/cloud.out" 2>/dev/null; then
      export KINMAP_CLOUD_URL="http://127.0.0.1:$port"
      export KINMAP_CLOUD_ANON_KEY="$(sed -n 's/^anon key: //p' "$SERVICE_DIR/cloud.out" | head -1)"
      export KINMAP_CLOUD_DATA="$SERVICE_DIR/cloud.db"
      return 0
    fi
    kill -0 "$CLOUD_PID" 2>/dev/null || break
    sleep 0.1
  done
  echo "kinmap test: cloud server output:" >&2; cat "$SERVICE_DIR/cloud.err" >&2
  return 1
}

stop_services() {
  if [ -n "$CLOUD_PID" ]; then
    kill "$CLOUD_PID" 2>/dev/null
    wait "$CLOUD_PID" 2>/dev/null
    CLOUD_PID=""
  fi
  [ -n "$SERVICE_DIR" ] && rm -rf "$SERVICE_DIR"
  SERVICE_DIR=""
}
