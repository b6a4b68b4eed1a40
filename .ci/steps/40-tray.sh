#!/usr/bin/env bash
# The tray menu on a real X display: Xvfb, the trayer tray host, the real status item and menu in a small probe
# program. Clicks the icon, checks that the menu opened with the expected entries and saves a screenshot in the
# build tree (screenshots/tray-menu.png). Then the Settings and About windows under openbox, and the menu as a
# StatusNotifierItem host reads it over D-Bus.
set -euo pipefail
cd "$(dirname "$0")/../.."
BUILD_DIR="${BUILD_DIR:-build}"
PROBE="$PWD/$BUILD_DIR/tests/ui/statusbar_tray_probe"
SHOTS="$PWD/$BUILD_DIR/screenshots"
[ -x "$PROBE" ] || cmake --build "$BUILD_DIR" --target statusbar_tray_probe >/dev/null
mkdir -p "$SHOTS"

WORK="$(mktemp -d /tmp/kestova-tray.XXXXXX)"
PIDS=()
cleanup() {
    set +e
    for ((i = ${#PIDS[@]} - 1; i >= 0; i--)); do kill "${PIDS[i]}" 2>/dev/null; wait "${PIDS[i]}" 2>/dev/null; done
    rm -rf "$WORK"
}
trap cleanup EXIT
fail() {
    echo "40-tray: $*" >&2
    echo "--- probe output" >&2
    cat "$WORK/probe.log" >&2 || true
    exit 1
}
# await_line WORD SECONDS FILE PID: until FILE (written by process PID) has a line whose first word is WORD; prints
# it. Fails at once when the process has ended without it.
await_line() {
    local deadline=$((SECONDS + $2)) alive
    while :; do
        alive=0
        kill -0 "$4" 2>/dev/null && alive=1
        if grep -qE "^$1( |\$)" "$3" 2>/dev/null; then
            grep -m1 -E "^$1( |\$)" "$3"
            return 0
        fi
        if [ "$alive" = 0 ]; then
            echo "40-tray: the process ended without a line \"$1 ...\"" >&2
            return 1
        fi
        [ "$SECONDS" -lt "$deadline" ] || { echo "40-tray: waited $2 s for a line \"$1 ...\"" >&2; return 1; }
        sleep 0.1
    done
}
# end PID: a process of ours, which the clean-up then leaves alone (its number may be reused).
end() {
    kill "$1" 2>/dev/null || true
    wait "$1" 2>/dev/null || true
    local kept=() p
    for p in "${PIDS[@]}"; do [ "$p" = "$1" ] || kept+=("$p"); done
    PIDS=("${kept[@]}")
}
# start_probe [mode]: the probe on the X display, without a StatusNotifierItem host unless given a bus.
start_probe() {
    env -u DBUS_SESSION_BUS_ADDRESS QT_QPA_PLATFORM=xcb XDG_RUNTIME_DIR="$WORK" "$PROBE" "$@" >"$WORK/probe.log" 2>&1 &
    PROBE_PID=$!
    PIDS+=("$PROBE_PID")
}
# window_managed ID: the window manager has mapped the window and manages it.
window_managed() { xprop -id "$1" WM_STATE 2>/dev/null | grep -q 'window state: Normal'; }

source .ci/x-display.sh
start_xvfb "$WORK" 60 -screen 0 1024x600x24 || fail "no X display"
PIDS+=("$XVFB_PID")

trayer --edge top --align right --widthtype request --height 32 --SetDockType true --transparent false \
    --expand true >"$WORK/trayer.log" 2>&1 &
PIDS+=($!)

# XEmbed tray, whatever session bus the caller has: no StatusNotifierItem host runs here.
start_probe
icon="$(await_line tray-icon 120 "$WORK/probe.log" "$PROBE_PID")" || fail "the tray icon did not become available"
read -r _ x y w h <<<"$icon"
echo "40-tray: icon at ${x},${y} size ${w}x${h}"
xdotool mousemove $((x + w / 2)) $((y + h / 2)) click 1
await_line menu-open 60 "$WORK/probe.log" "$PROBE_PID" >/dev/null || fail "the menu did not open on a click"
entries="$(await_line menu-entries 10 "$WORK/probe.log" "$PROBE_PID")" || fail "the menu entries were not reported"
expected="menu-entries GoPro A mounted at: /media/ann/GOPRO_A [off] | GoPro (no assigned letter) mounted at: /media/ann/Untitled [off] | - | Configuration | - | About | Check for updates... | - | Quit"
[ "$entries" = "$expected" ] || fail "unexpected menu: $entries"

import -window root "$SHOTS/tray-menu.png"
[ -s "$SHOTS/tray-menu.png" ] || fail "no screenshot"
echo "40-tray: menu open, screenshot in $SHOTS/tray-menu.png"
# The icon itself, enlarged, beside the full screenshot.
convert "$SHOTS/tray-menu.png" -crop "$((w + 8))x$((h + 8))+$((x - 4))+$((y > 4 ? y - 4 : 0))" +repage -scale 400% \
    "$SHOTS/tray-icon.png" 2>/dev/null || true
end "$PROBE_PID"

# Minimising the Settings window through a real window manager: the controller's notice comes first (the manager
# forgets the window), the hand-back follows, and "Configuration" restores that same window.
openbox >"$WORK/openbox.log" 2>&1 &
PIDS+=($!)
wait_for_window_manager 60 || fail "openbox did not start"
start_probe settings
window="$(await_line settings-window 120 "$WORK/probe.log" "$PROBE_PID")" || fail "the Settings window did not open"
window="${window#settings-window }"
deadline=$((SECONDS + 60))
until window_managed "$window"; do
    [ "$SECONDS" -lt "$deadline" ] || fail "openbox never managed the Settings window"
    sleep 0.1
done
xdotool windowminimize "$window"
await_line configuration 120 "$WORK/probe.log" "$PROBE_PID" >/dev/null || fail "no answer to the minimised Settings window"
order="$(grep -E '^(event|after-notice|taken-back|configuration) ' "$WORK/probe.log" | tr '\n' ';')"
expected="event windowWillClose Settings minimized=1;after-notice held=0;taken-back same=1;configuration same=1 minimized=0 windows=1;"
[ "$order" = "$expected" ] || fail "unexpected order: $order"
wait "$PROBE_PID" || fail "the Settings check failed"
end "$PROBE_PID"
echo "40-tray: minimised Settings window handed back and restored"

# The About window restyles itself once on screen (no resizing, no minimise button, no title text): that must not
# read as a close.
start_probe about
about="$(await_line about 120 "$WORK/probe.log" "$PROBE_PID")" || fail "the About window did not open"
[ "$about" = 'about visible=1 held=1 notices=0 close=1 minimise=0 fixed=1 title=""' ] || fail "About window: $about"
import -window root "$SHOTS/about.png"
echo "40-tray: About window on screen as styled, screenshot in $SHOTS/about.png"
end "$PROBE_PID"

# A desktop with a StatusNotifierItem host shows the menu over D-Bus, where '_' marks an access key: the card at
# GOPRO_A must reach the host as GOPRO__A to read as it is.
{ read -r address; read -r bus_pid; } < <(dbus-daemon --config-file="$PWD/.ci/session-bus.conf" --fork --print-address=1 --print-pid=1)
PIDS+=("$bus_pid")
DBUS_SESSION_BUS_ADDRESS="$address" /usr/bin/python3 tests/ui/fake_status_notifier_watcher.py >"$WORK/watcher.log" 2>&1 &
WATCHER_PID=$!
PIDS+=("$WATCHER_PID")
await_line watcher-ready 60 "$WORK/watcher.log" "$WATCHER_PID" >/dev/null ||
    { cat "$WORK/watcher.log" >&2; fail "the stand-in StatusNotifierWatcher did not start"; }
DBUS_SESSION_BUS_ADDRESS="$address" QT_QPA_PLATFORM=xcb XDG_RUNTIME_DIR="$WORK" "$PROBE" >"$WORK/probe.log" 2>&1 &
PROBE_PID=$!
PIDS+=("$PROBE_PID")
await_line item-registered 120 "$WORK/watcher.log" "$PROBE_PID" >/dev/null ||
    { cat "$WORK/watcher.log" >&2; fail "no StatusNotifierItem registered with the stand-in host"; }
expected="menu-labels GoPro A mounted at: /media/ann/GOPRO__A [off] | GoPro (no assigned letter) mounted at: /media/ann/Untitled [off] | - | Configuration | - | About | Check for updates... | - | Quit"
deadline=$((SECONDS + 120))
until grep -qxF -- "$expected" "$WORK/watcher.log"; do
    if [ "$SECONDS" -ge "$deadline" ] || ! kill -0 "$WATCHER_PID" 2>/dev/null; then
        cat "$WORK/watcher.log" >&2
        fail "waited 120 s for the D-Bus menu as expected; last seen: $(grep '^menu-labels ' "$WORK/watcher.log" | tail -n1)"
    fi
    sleep 0.1
done
echo "40-tray: D-Bus menu carries the titles as they read"
end "$PROBE_PID"

# What the window manager makes of the About window: Qt's hint asks for no minimise function, and openbox (like other
# window managers) offers to minimise it all the same. Minimised that way, About is handed back like Settings: "About"
# restores that same window and no second one opens.
start_probe about-minimise
window="$(await_line about-window 120 "$WORK/probe.log" "$PROBE_PID")" || fail "the About window did not open"
window="${window#about-window }"
deadline=$((SECONDS + 60))
until window_managed "$window"; do
    [ "$SECONDS" -lt "$deadline" ] || fail "openbox never managed the About window"
    sleep 0.1
done
motif="$(xprop -id "$window" _MOTIF_WM_HINTS)" || fail "no _MOTIF_WM_HINTS on the About window"
read -r functions <<<"$(sed -n 's/^_MOTIF_WM_HINTS([^)]*) = \(0x[0-9a-f]*\), \(0x[0-9a-f]*\),.*/\2/p' <<<"$motif")"
[ -n "$functions" ] || fail "unreadable _MOTIF_WM_HINTS: $motif"
(((functions & 0x8) == 0)) || fail "the About window asks the window manager for a minimise function: $motif"
allowed="$(xprop -id "$window" _NET_WM_ALLOWED_ACTIONS)" || allowed="(none)"
echo "40-tray: About window: motif functions $functions; window manager allows: ${allowed#*= }"
xdotool windowminimize "$window"
await_line about-again 120 "$WORK/probe.log" "$PROBE_PID" >/dev/null || fail "no answer to the minimised About window"
order="$(grep -E '^(event|after-notice|taken-back|about-again) ' "$WORK/probe.log" | tr '\n' ';')"
expected="event windowWillClose About minimized=1;after-notice held=0;taken-back same=1;about-again same=1 minimized=0 windows=1;"
[ "$order" = "$expected" ] || fail "unexpected order for About: $order"
wait "$PROBE_PID" || fail "the About check failed"
echo "40-tray: minimised About window handed back and restored"
