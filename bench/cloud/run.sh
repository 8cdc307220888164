#!/usr/bin/env bash
# The stand-in cloud server under load on loopback (wrk), next to the same work done directly on
# SQLite in-process: a 1,000-row pull, a 500-row upsert, and realtime write-to-event latency.
set -euo pipefail
HERE="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
ROOT="$(cd "$HERE/../.." && pwd)"
BUILD_DIR="${KINMAP_BUILD_DIR:-$ROOT/build}"
BIN="$BUILD_DIR/cloud/kinmap-cloud"
SECONDS_PER_RUN="${KINMAP_BENCH_SECONDS:-10}"
CONNECTIONS="${KINMAP_BENCH_CONNECTIONS:-8}"
[ -x "$BIN" ] || { echo "bench cloud: $BIN is missing (run ./kinmap build)" >&2; exit 1; }
command -v wrk >/dev/null || { echo "bench cloud: wrk is not installed" >&2; exit 1; }

work="$(mktemp -d)"
server_pid=""
cleanup() {
  [ -n "$server_pid" ] && kill "$server_pid" 2>/dev/null && wait "$server_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

c++ -O2 -std=c++20 "$HERE/baseline.cpp" -o "$work/baseline" -lsqlite3
baseline="$("$work/baseline" "$work/baseline.db")"

"$BIN" --listen 127.0.0.1 --port 0 --data "$work/cloud.db" >"$work/server.out" 2>"$work/server.err" &
server_pid=$!
for _ in $(seq 1 100); do grep -q '^anon key: ' "$work/server.out" 2>/dev/null && break; sleep 0.1; done
url="$(sed -n 's/^listening on //p' "$work/server.out")"
key="$(sed -n 's/^anon key: //p' "$work/server.out")"

node --experimental-websocket --no-warnings "$HERE/seed.mjs" "$url" "$work/seed.json" "$key"
export BENCH_KEY="$key"
export BENCH_TOKEN="$(node -e 'console.log(JSON.parse(require("fs").readFileSync(process.argv[1])).token)' "$work/seed.json")"
user_id="$(node -e 'console.log(JSON.parse(require("fs").readFileSync(process.argv[1])).userId)' "$work/seed.json")"
node -e 'const s=JSON.parse(require("fs").readFileSync(process.argv[1])); require("fs").writeFileSync(process.argv[2], JSON.stringify(s.upsert))' \
  "$work/seed.json" "$work/upsert.json"
export BENCH_BODY="$work/upsert.json"

rps() { sed -n 's/^Requests\/sec: *//p'; }
pull_path="/rest/v1/contacts?select=*&user_id=eq.$user_id&updated_at=gt.1970-01-01T00%3A00%3A00.000Z&order=updated_at.asc%2Cid.asc&limit=1000"
# A check that the pull really answers 1,000 rows before timing it.
rows="$(curl -s -H "apikey: $key" -H "Authorization: Bearer $BENCH_TOKEN" "$url$pull_path" | node -e 'let s="";process.stdin.on("data",d=>s+=d).on("end",()=>console.log(JSON.parse(s).length))')"
[ "$rows" = "1000" ] || { echo "bench cloud: the pull answered $rows rows, not 1000" >&2; exit 1; }

pull_rps="$(wrk -t2 -c"$CONNECTIONS" -d"${SECONDS_PER_RUN}s" -s "$HERE/pull.lua" "$url$pull_path" | tee "$work/pull.txt" | rps)"
upsert_rps="$(wrk -t2 -c"$CONNECTIONS" -d"${SECONDS_PER_RUN}s" -s "$HERE/upsert.lua" "$url/rest/v1/contacts?on_conflict=id" | tee "$work/upsert.txt" | rps)"
grep -q 'Non-2xx' "$work/pull.txt" "$work/upsert.txt" && { echo "bench cloud: some requests failed" >&2; cat "$work/pull.txt" "$work/upsert.txt" >&2; exit 1; }
latency="$(node --experimental-websocket --no-warnings "$HERE/realtime_latency.mjs" "$url" "$key" "${KINMAP_BENCH_RT_RUNS:-100}")"

node - "$baseline" "$pull_rps" "$upsert_rps" "$latency" <<'JS'
const [baseline, pull, upsert, latency] = process.argv.slice(2);
const b = JSON.parse(baseline), l = JSON.parse(latency);
const f = (x) => Number(x).toFixed(1);
console.log(`pull of 1,000 rows (gt cursor):   server ${f(pull)} req/s, in-process SQLite ${f(b.pull_per_second)} /s, ratio ${(pull / b.pull_per_second).toFixed(2)}`);
console.log(`upsert of 500 rows:               server ${f(upsert)} req/s, in-process SQLite ${f(b.upsert_per_second)} /s, ratio ${(upsert / b.upsert_per_second).toFixed(2)}`);
console.log(`realtime write-to-event latency:  median ${l.median.toFixed(2)} ms (p95 ${l.p95.toFixed(2)} ms), in-process one-row commit ${b.insert_median_ms.toFixed(3)} ms, ratio ${(l.median / b.insert_median_ms).toFixed(1)}`);
JS
