#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test.
set -euo pipefail
cd "$(dirname "$0")"

packages=(cmake g++ make pkg-config qtbase5-dev qttools5-dev-tools libsqlite3-dev libtinyxml2-dev
          gsoap libgsoap-dev nlohmann-json3-dev libgtest-dev libgmock-dev xvfb hdparm libatasmart-bin
          python3-spyne sqlite3 binutils libbenchmark-dev valgrind clang xdg-utils locales)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  sudo_cmd=""
  [ "$(id -u)" -ne 0 ] && sudo_cmd="sudo"
  $sudo_cmd apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo_cmd apt-get install -y -qq "${missing[@]}"
fi
# run.sh shares this list and its installation.
[ "${1:-}" = "--install-only" ] && exit 0

build=${BUILD_DIR:-build}
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build "$build" -j"$(nproc)"
export QT_QPA_PLATFORM=offscreen
ctest --test-dir "$build" --output-on-failure -j"$(nproc)" "$@"
# Again where numbers take a decimal comma, and where the letter i has other case rules: format text
# must read the same in every locale. The two locales are the build's own (LOCPATH).
locales="$(cd "$build" && pwd)/locales"
for locale in de_DE.UTF-8 tr_TR.UTF-8; do
  echo "Running the tests again under $locale"
  LOCPATH="$locales" LANG="$locale" LC_ALL="$locale" \
    ctest --test-dir "$build" --output-on-failure -j"$(nproc)" "$@"
done
