#!/usr/bin/env bash
# Installs what is missing, builds, and starts Drevik3 on the demo machine (machines/demo.json), or on
# the machine file that DREVIK_MACHINE names. Without a display it runs the program under Xvfb for a few
# seconds and saves a screenshot.
set -euo pipefail
# A relative machine path is taken from where the script was started.
machine=${DREVIK_MACHINE:-}
[ -z "$machine" ] || machine=$(realpath -m -- "$machine")
cd "$(dirname "$0")"
machine=${machine:-$PWD/machines/demo.json}
if [ ! -f "$machine" ]; then
  echo "run.sh: no machine file at $machine" >&2
  exit 2
fi

./test.sh --install-only
build=${BUILD_DIR:-build}
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo
# The program and what it opens or starts from its folder; the test programs are test.sh's.
targets=(drevik_program)
[ -n "${DISPLAY:-}" ] || targets+=(screen_grab)
cmake --build "$build" -j"$(nproc)" --target "${targets[@]}"

out="$PWD/$build/out"
# The uploader library opens only when its settings file lies beside the program.
[ -f "$out/ruvik.ini" ] || printf '[uploader]\n' > "$out/ruvik.ini"
export DREVIK_MACHINE="$machine"

if [ -n "${DISPLAY:-}" ]; then
  exec "$out/Drevik3"
fi

shot=${DREVIK_SCREENSHOT:-$PWD/drevik-demo.png}
seconds=${DREVIK_SHOW_SECONDS:-6}
echo "No display is set (DISPLAY is empty): running Drevik3 under Xvfb for $seconds seconds."
# A user folder and lock of its own, so the start asks nothing, the user's settings stay untouched
# and a window the user has open elsewhere does not turn it away.
profile=$(mktemp -d)
trap 'rm -rf "$profile"' EXIT
mkdir -p "$profile/config/Quarn" "$profile/runtime" "$profile/lock/tmp"
chmod 700 "$profile/runtime"
printf '[warn]\nrescan=false\n' > "$profile/config/Quarn/Drevik.ini"
XDG_CONFIG_HOME="$profile/config" XDG_RUNTIME_DIR="$profile/runtime" DREVIK_LOCK_ROOT="$profile/lock" \
  xvfb-run -a -s "-screen 0 1280x800x24" bash -c '
    "$1" & program=$!
    sleep "$2"
    "$3" "$4"
    kill "$program" 2>/dev/null
    wait "$program" 2>/dev/null || true' \
  _ "$out/Drevik3" "$seconds" "$PWD/$build/tools/screen_grab/screen_grab" "$shot"
echo "Screenshot of the main window on ${machine##*/}: $shot"
