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
source .ci/x-display.sh
work_folder looks
start_xvfb 60 -screen 0 1280x800x24
# Under a window manager, so the windows get real frames (the Assign Letter sheet sizes its frame).
start_window_manager 60
XDG_RUNTIME_DIR="$WORK" QT_QPA_PLATFORM=xcb timeout 120 "$BUILD_DIR/tests/ui/kestova_settings_looks" "$out"

for png in settings assignletter addcamera; do
    [ -s "$out/$png.png" ] || fail "missing $out/$png.png"
done
echo "screenshots in $out"
