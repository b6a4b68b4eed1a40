#!/usr/bin/env bash
# The older notification back end against a real dunst: Xvfb, a bus of its own, dunst whose context menu is a script
# that picks the "Assign" entry; then the button path of tst_desktopnotifications (the middle click, the unknown
# card's notification staying while a registered card's expires, the Assign entry).
set -euo pipefail
cd "$(dirname "$0")/../.."
BUILD_DIR="${BUILD_DIR:-build}"
[ -x "$BUILD_DIR/tests/platform/tst_desktopnotifications" ] || {
    cmake -S . -B "$BUILD_DIR" -G Ninja
    cmake --build "$BUILD_DIR" --target tst_desktopnotifications
}

work="$(mktemp -d)"
pids=()
cleanup() {
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    rm -rf "$work"
}
trap cleanup EXIT

cat >"$work/dmenu" <<'MENU'
#!/bin/sh
grep -m1 'Assign'
MENU
chmod +x "$work/dmenu"
cat >"$work/dunstrc" <<RC
[global]
    dmenu = $work/dmenu
    browser = /bin/true
# Notifications that do not say how long to stay go after a second: the test sees which ones stay.
[urgency_low]
    timeout = 1
[urgency_normal]
    timeout = 1
RC

display=":$((90 + RANDOM % 100))"
Xvfb "$display" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
pids+=($!)
for _ in $(seq 50); do [ -e "/tmp/.X11-unix/X${display#:}" ] && break; sleep 0.1; done

{ read -r address; read -r bus_pid; } < <(dbus-daemon --config-file="$PWD/.ci/session-bus.conf" --fork --print-address=1 --print-pid=1)
pids+=("$bus_pid")
export DISPLAY="$display" DBUS_SESSION_BUS_ADDRESS="$address"

dunst -config "$work/dunstrc" >"$work/dunst.log" 2>&1 &
pids+=($!)
for _ in $(seq 50); do
    dbus-send --session --print-reply --dest=org.freedesktop.Notifications /org/freedesktop/Notifications \
        org.freedesktop.Notifications.GetServerInformation >/dev/null 2>&1 && break
    sleep 0.1
done

mkdir -p "$work/xdg" && chmod 700 "$work/xdg"
KESTOVA_NOTIFICATION_SERVER=dunst QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR="$work/xdg" \
    "$BUILD_DIR/tests/platform/tst_desktopnotifications" dunstButtonPath
