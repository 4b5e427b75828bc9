#!/usr/bin/env bash
# Installs what is missing, builds, and starts Drevik3 on the demo machine (machines/demo.json).
# Without a display it runs the program under Xvfb for a few seconds and saves a screenshot.
set -euo pipefail
cd "$(dirname "$0")"

./test.sh --install-only
build=${BUILD_DIR:-build}
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build "$build" -j"$(nproc)"

out="$PWD/$build/out"
# The uploader library opens only when its settings file lies beside the program.
[ -f "$out/ruvik.ini" ] || printf '[uploader]\n' > "$out/ruvik.ini"
export DREVIK_MACHINE="$PWD/machines/demo.json"

if [ -n "${DISPLAY:-}" ]; then
  exec "$out/Drevik3"
fi

shot=${DREVIK_SCREENSHOT:-$PWD/drevik-demo.png}
seconds=${DREVIK_SHOW_SECONDS:-6}
echo "No display is set (DISPLAY is empty): running Drevik3 under Xvfb for $seconds seconds."
# A user folder of its own, so the start asks nothing and the user's settings stay untouched.
profile=$(mktemp -d)
trap 'rm -rf "$profile"' EXIT
mkdir -p "$profile/config/Quarn" "$profile/runtime"
chmod 700 "$profile/runtime"
printf '[warn]\nrescan=false\n' > "$profile/config/Quarn/Drevik.ini"
XDG_CONFIG_HOME="$profile/config" XDG_RUNTIME_DIR="$profile/runtime" \
  xvfb-run -a -s "-screen 0 1280x800x24" bash -c '
    "$1" & program=$!
    sleep "$2"
    "$3" "$4"
    kill "$program" 2>/dev/null
    wait "$program" 2>/dev/null || true' \
  _ "$out/Drevik3" "$seconds" "$PWD/$build/tools/screen_grab/screen_grab" "$shot"
echo "Screenshot of the main window on the demo machine: $shot"
