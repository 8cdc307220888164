#!/usr/bin/env bash
# Builds the query-parser fuzz target with clang's libFuzzer (when this machine has it) and runs
# it briefly. Writes one JUnit case to $1; a machine without libFuzzer records a skip.
set -uo pipefail
HERE="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
ROOT="$(cd "$HERE/../../.." && pwd)"
OUT="${1:?usage: run-fuzz.sh RESULT.xml}"
SECONDS_TO_RUN="${KINMAP_FUZZ_SECONDS:-10}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

junit() {  # junit <failure-message or empty> <skip-message or empty>
  local body=""
  [ -n "$1" ] && body="<failure message=\"$1\"/>"
  [ -n "$2" ] && body="<skipped message=\"$2\"/>"
  printf '<?xml version="1.0"?>\n<testsuites><testsuite name="cloud-fuzz" tests="1"><testcase classname="cloud-fuzz" name="query parser survives %s s of libFuzzer input">%s</testcase></testsuite></testsuites>\n' \
    "$SECONDS_TO_RUN" "$body" >"$OUT"
}

CXX_FUZZ="${KINMAP_FUZZ_CXX:-clang++}"
if ! command -v "$CXX_FUZZ" >/dev/null || ! echo 'extern "C" int LLVMFuzzerTestOneInput(const char*, unsigned long){return 0;}' \
    | "$CXX_FUZZ" -x c++ -fsanitize=fuzzer - -o "$work/probe" 2>/dev/null; then
  echo "cloud fuzz: $CXX_FUZZ has no libFuzzer here; skipped"
  junit "" "clang with -fsanitize=fuzzer is not available"
  exit 0
fi

if ! "$CXX_FUZZ" -std=c++20 -O1 -g -fsanitize=fuzzer,address,undefined \
    -I"$ROOT/cloud/src" -I"$ROOT/common/include" \
    "$HERE/fuzz_rest_query.cpp" "$ROOT/cloud/src/rest_query.cpp" -o "$work/fuzz_rest_query" 2>"$work/build.log"; then
  cat "$work/build.log" >&2
  junit "the fuzz target did not build" ""
  exit 1
fi
cp -r "$HERE/corpus" "$work/corpus"
if "$work/fuzz_rest_query" -max_total_time="$SECONDS_TO_RUN" -max_len=4096 -timeout=5 "$work/corpus" >"$work/fuzz.log" 2>&1; then
  grep -E '^(#[0-9]+ +DONE|Done)' "$work/fuzz.log" | tail -1
  junit "" ""
  exit 0
fi
tail -40 "$work/fuzz.log" >&2
junit "libFuzzer found a crashing input (see the log above)" ""
exit 1
