#!/usr/bin/env bash
# Renders the Settings window, the Assign Letter sheet and the Add Camera view under Xvfb to PNG files in
# <build>/screenshots, for a person to look at.
set -euo pipefail
cd "$(dirname "$0")/../.."
BUILD_DIR="${KESTOVA_BUILD_DIR:-build}"
[ -f "$BUILD_DIR/build.ninja" ] || cmake -S . -B "$BUILD_DIR" -G Ninja
cmake --build "$BUILD_DIR" --target kestova_settings_looks

out="$BUILD_DIR/screenshots"
mkdir -p "$out"
rm -f "$out/settings.png" "$out/assignletter.png" "$out/addcamera.png"
work="$(mktemp -d)"
pids=()
cleanup() {
    set +e
    for ((i = ${#pids[@]} - 1; i >= 0; i--)); do kill "${pids[i]}" 2>/dev/null; wait "${pids[i]}" 2>/dev/null; done
    rm -rf "$work"
}
trap cleanup EXIT
chmod 700 "$work"

source .ci/x-display.sh
start_xvfb "$work" 60 -screen 0 1280x800x24
pids+=("$XVFB_PID")
# Under a window manager, so the windows get real frames (the Assign Letter sheet sizes its frame).
openbox >/dev/null 2>&1 &
pids+=($!)
wait_for_window_manager 60
XDG_RUNTIME_DIR="$work" QT_QPA_PLATFORM=xcb timeout 120 "$BUILD_DIR/tests/ui/kestova_settings_looks" "$out"

for png in settings assignletter addcamera; do
    [ -s "$out/$png.png" ] || { echo "missing $out/$png.png" >&2; exit 1; }
done
echo "screenshots in $out"
