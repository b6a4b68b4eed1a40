#!/usr/bin/env bash
# The older notification back end against a real dunst: Xvfb, a bus of its own, dunst whose context menu is a script
# that picks the "Assign" entry; then the button path of tst_desktopnotifications (the middle click, the unknown
# card's notification staying while a registered card's expires, the Assign entry).
set -euo pipefail
cd "$(dirname "$0")/../.."

source .ci/x-display.sh
work_folder dunst
build_targets tst_desktopnotifications

cat >"$WORK/dmenu" <<'MENU'
#!/bin/sh
grep -m1 'Assign'
MENU
chmod +x "$WORK/dmenu"
cat >"$WORK/dunstrc" <<RC
[global]
    dmenu = $WORK/dmenu
    browser = /bin/true
# Notifications that do not say how long to stay go after a second: the test sees which ones stay.
[urgency_low]
    timeout = 1
[urgency_normal]
    timeout = 1
RC

start_xvfb 60 -screen 0 1024x768x24
private_bus DBUS_SESSION_BUS_ADDRESS

dunst -config "$WORK/dunstrc" >"$WORK/dunst.log" 2>&1 &
tracked
show_on_failure "$WORK/dunst.log"
wait_for --while $! 60 "dunst to take org.freedesktop.Notifications" notifications_up

mkdir -p "$WORK/xdg" && chmod 700 "$WORK/xdg"
KESTOVA_NOTIFICATION_SERVER=dunst QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR="$WORK/xdg" \
    "$BUILD_DIR/tests/platform/tst_desktopnotifications" dunstButtonPath
