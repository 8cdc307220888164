# Steps shared by the ./kinmap verbs. Each step names itself when it fails.
BUILD_DIR="${KINMAP_BUILD_DIR:-$ROOT/build}"

# Debian packages the build, the app and the tests need.
SYSTEM_PACKAGES=(
  build-essential cmake ninja-build pkg-config git
  libgtk-4-dev libwebkitgtk-6.0-dev libsecret-1-dev
  libsqlite3-dev sqlite3 nlohmann-json3-dev libbrotli-dev brotli
  libboost-dev libboost-system-dev libsodium-dev libssl-dev
  libgtest-dev libgmock-dev libbenchmark-dev clang libclang-rt-14-dev
  xvfb xauth dbus-x11 gnome-keyring imagemagick
  chromium postgresql wrk fonts-noto-cjk fonts-noto-color-emoji
)

fail_step() {
  echo "kinmap: step '$1' failed: $2" >&2
  exit 1
}

as_root() {
  if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}

missing_packages() {
  local pkg
  # Node.js may come from outside Debian (its npm then conflicts with Debian's): ask for the
  # Debian packages only when there is no node at all.
  command -v node >/dev/null 2>&1 || echo nodejs
  command -v npm >/dev/null 2>&1 || echo npm
  for pkg in "${SYSTEM_PACKAGES[@]}"; do
    dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed' || echo "$pkg"
  done
}

step_setup() {
  local missing
  missing=$(missing_packages)
  if [ -n "$missing" ]; then
    echo "kinmap: installing system packages:" $missing
    as_root apt-get update -q || fail_step "setup: apt-get update" "could not read the package lists"
    # shellcheck disable=SC2086
    as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends $missing \
      || fail_step "setup: apt-get install" "could not install: $missing"
  fi
  node -e 'const [a,b]=process.versions.node.split(".").map(Number); process.exit(a>20||(a===20&&b>=19)?0:1)' \
    || fail_step "setup: node" "Node.js 20.19 or later is needed for the interface build (found $(node --version))"
  # npm ci only when the lock file changed since the last install.
  if [ ! -f web/node_modules/.package-lock.json ] || [ web/package-lock.json -nt web/node_modules/.package-lock.json ]; then
    echo "kinmap: installing web dependencies (npm ci)"
    (cd web && npm ci --no-audit --no-fund) || fail_step "setup: npm ci" "could not install the web dependencies"
  fi
  local dir
  for dir in $(npm_project_dirs); do
    if [ ! -f "$dir/node_modules/.package-lock.json" ] || [ "$dir/package-lock.json" -nt "$dir/node_modules/.package-lock.json" ]; then
      echo "kinmap: installing node dependencies in $dir (npm ci)"
      (cd "$dir" && npm ci --no-audit --no-fund) || fail_step "setup: npm ci in $dir" "could not install its dependencies"
    fi
  done
}

# Node projects besides web/ (test drivers with their own lock file).
npm_project_dirs() {
  git ls-files '*/package-lock.json' 2>/dev/null | grep -v '^web/' | xargs -r -n1 dirname
}

step_build() {
  (cd web && npm run --silent build) || fail_step "build: interface" "the web build failed (see above)"
  cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE="${KINMAP_BUILD_TYPE:-RelWithDebInfo}" >/dev/null \
    || fail_step "build: configure" "cmake could not configure $BUILD_DIR"
  cmake --build "$BUILD_DIR" -- -j"${KINMAP_JOBS:-2}" || fail_step "build: native" "the C++ build failed (see above)"
}
