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
    set +e
    for ((i = ${#pids[@]} - 1; i >= 0; i--)); do kill "${pids[i]}" 2>/dev/null; wait "${pids[i]}" 2>/dev/null; done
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

source .ci/x-display.sh
start_xvfb "$work" 60 -screen 0 1024x768x24
pids+=("$XVFB_PID")

{ read -r address; read -r bus_pid; } < <(dbus-daemon --config-file="$PWD/.ci/session-bus.conf" --fork --print-address=1 --print-pid=1)
pids+=("$bus_pid")
export DBUS_SESSION_BUS_ADDRESS="$address"

dunst -config "$work/dunstrc" >"$work/dunst.log" 2>&1 &
pids+=($!)
deadline=$((SECONDS + 60))
until dbus-send --session --print-reply --dest=org.freedesktop.Notifications /org/freedesktop/Notifications \
    org.freedesktop.Notifications.GetServerInformation >/dev/null 2>&1; do
    if [ "$SECONDS" -ge "$deadline" ] || ! kill -0 "${pids[-1]}" 2>/dev/null; then
        echo "60-dunst: dunst did not take org.freedesktop.Notifications within 60 s" >&2
        cat "$work/dunst.log" >&2
        exit 1
    fi
    sleep 0.1
done

mkdir -p "$work/xdg" && chmod 700 "$work/xdg"
KESTOVA_NOTIFICATION_SERVER=dunst QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR="$work/xdg" \
    "$BUILD_DIR/tests/platform/tst_desktopnotifications" dunstButtonPath
