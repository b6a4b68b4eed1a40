#!/usr/bin/env bash
# Renders the Settings window, the Assign Letter sheet and the Add Camera view under Xvfb to PNG files in
# <build>/screenshots, for a person to look at.
set -euo pipefail
cd "$(dirname "$0")/../.."

source .ci/x-display.sh
work_folder looks
build_targets kestova_settings_looks
rm -f "$SHOTS/settings.png" "$SHOTS/assignletter.png" "$SHOTS/addcamera.png"
start_xvfb 60 -screen 0 1280x800x24
# Under a window manager, so the windows get real frames (the Assign Letter sheet sizes its frame).
start_window_manager 60
XDG_RUNTIME_DIR="$WORK" QT_QPA_PLATFORM=xcb timeout 120 "$BUILD_DIR/tests/ui/kestova_settings_looks" "$SHOTS"

for png in settings assignletter addcamera; do
    [ -s "$SHOTS/$png.png" ] || fail "missing $SHOTS/$png.png"
done
echo "screenshots in $SHOTS"
