#!/usr/bin/env bash
# Runs keyring_test against a private D-Bus session, never the user's own keyring.
#   keyring_live.sh real   TEST_BINARY SILENT_SERVICE  - gnome-keyring-daemon, unlocked with an empty password
#   keyring_live.sh silent TEST_BINARY SILENT_SERVICE  - a service that owns the name and never answers
set -euo pipefail
mode="$1" test_binary="$2" silent_service="$3"
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
export HOME="$scratch" XDG_DATA_HOME="$scratch/data" XDG_CONFIG_HOME="$scratch/config" XDG_RUNTIME_DIR="$scratch"
unset DISPLAY WAYLAND_DISPLAY

inner() {
  case "$mode" in
    real)
      # --unlock reads the login password from stdin; an empty line creates an unlocked login keyring.
      printf '\n' | gnome-keyring-daemon --unlock --components=secrets >/dev/null
      KINMAP_KEYRING_LIVE=1 "$test_binary" --gtest_filter='RealKeyring.*'
      ;;
    silent)
      "$silent_service" >"$scratch/silent.out" &
      local service=$!
      for _ in $(seq 50); do grep -q ready "$scratch/silent.out" 2>/dev/null && break; sleep 0.1; done
      local status=0
      KINMAP_KEYRING_SILENT=1 "$test_binary" --gtest_filter='KeyringSilentService.*' || status=$?
      kill "$service"
      return $status
      ;;
  esac
}
export -f inner
export mode test_binary silent_service scratch
exec dbus-run-session -- bash -c inner
