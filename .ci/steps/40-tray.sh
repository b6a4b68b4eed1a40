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
# Waits up to $2 tenths of a second for a line starting with $1 in the probe's output; prints it.
await_line() {
    for _ in $(seq "$2"); do
        if grep -q "^$1 " "$WORK/probe.log" 2>/dev/null; then
            grep -m1 "^$1 " "$WORK/probe.log"
            return 0
        fi
        sleep 0.1
    done
    return 1
}

# A display number nobody uses.
n=90
while [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ]; do n=$((n + 1)); done
export DISPLAY=":$n"
Xvfb "$DISPLAY" -screen 0 1024x600x24 -nolisten tcp >"$WORK/xvfb.log" 2>&1 &
PIDS+=($!)
for _ in $(seq 50); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
xdpyinfo >/dev/null 2>&1 || fail "Xvfb did not start"

trayer --edge top --align right --widthtype request --height 32 --SetDockType true --transparent false \
    --expand true >"$WORK/trayer.log" 2>&1 &
PIDS+=($!)

# XEmbed tray, whatever session bus the caller has: no StatusNotifierItem host runs here.
env -u DBUS_SESSION_BUS_ADDRESS QT_QPA_PLATFORM=xcb XDG_RUNTIME_DIR="$WORK" "$PROBE" >"$WORK/probe.log" 2>&1 &
TRAY_PID=$!
PIDS+=($TRAY_PID)

icon="$(await_line tray-icon 150)" || fail "the tray icon did not become available"
read -r _ x y w h <<<"$icon"
echo "40-tray: icon at ${x},${y} size ${w}x${h}"
xdotool mousemove $((x + w / 2)) $((y + h / 2)) click 1
if ! await_line menu-open 30 >/dev/null; then
    xdotool click 3 # a tray that keeps the plain click for itself still opens the menu on the context click
    await_line menu-open 30 >/dev/null || fail "the menu did not open"
fi
entries="$(await_line menu-entries 10)" || fail "the menu entries were not reported"
expected="menu-entries GoPro A mounted at: /media/ann/GOPRO_A [off] | GoPro (no assigned letter) mounted at: /media/ann/Untitled [off] | - | Configuration | - | About | Check for updates... | - | Quit"
[ "$entries" = "$expected" ] || fail "unexpected menu: $entries"

import -window root "$SHOTS/tray-menu.png"
[ -s "$SHOTS/tray-menu.png" ] || fail "no screenshot"
echo "40-tray: menu open, screenshot in $SHOTS/tray-menu.png"
# The icon itself, enlarged, beside the full screenshot.
convert "$SHOTS/tray-menu.png" -crop "$((w + 8))x$((h + 8))+$((x - 4))+$((y > 4 ? y - 4 : 0))" +repage -scale 400% \
    "$SHOTS/tray-icon.png" 2>/dev/null || true
kill "$TRAY_PID" 2>/dev/null || true
wait "$TRAY_PID" 2>/dev/null || true

# Minimising the Settings window through a real window manager: the controller's notice comes first (the manager
# forgets the window), the hand-back follows, and "Configuration" restores that same window.
openbox >"$WORK/openbox.log" 2>&1 &
PIDS+=($!)
sleep 0.5
env -u DBUS_SESSION_BUS_ADDRESS QT_QPA_PLATFORM=xcb XDG_RUNTIME_DIR="$WORK" "$PROBE" settings >"$WORK/probe.log" 2>&1 &
SETTINGS_PID=$!
PIDS+=($SETTINGS_PID)
window="$(await_line settings-window 100)" || fail "the Settings window did not open"
xdotool windowminimize "${window#settings-window }"
await_line configuration 100 >/dev/null || fail "no answer to the minimised Settings window"
order="$(grep -E '^(event|after-notice|taken-back|configuration) ' "$WORK/probe.log" | tr '\n' ';')"
expected="event windowWillClose Settings minimized=1;after-notice held=0;taken-back same=1;configuration same=1 minimized=0 windows=1;"
[ "$order" = "$expected" ] || fail "unexpected order: $order"
wait "$SETTINGS_PID" || fail "the Settings check failed"
echo "40-tray: minimised Settings window handed back and restored"

# The About window restyles itself once on screen (no resizing, no minimise button, no title text): that must not
# read as a close.
env -u DBUS_SESSION_BUS_ADDRESS QT_QPA_PLATFORM=xcb XDG_RUNTIME_DIR="$WORK" "$PROBE" about >"$WORK/probe.log" 2>&1 &
PIDS+=($!)
about="$(await_line about 100)" || fail "the About window did not open"
[ "$about" = 'about visible=1 held=1 notices=0 close=1 minimise=0 fixed=1 title=""' ] || fail "About window: $about"
import -window root "$SHOTS/about.png"
echo "40-tray: About window on screen as styled, screenshot in $SHOTS/about.png"

# A desktop with a StatusNotifierItem host shows the menu over D-Bus, where '_' marks an access key: the card at
# GOPRO_A must reach the host as GOPRO__A to read as it is.
{ read -r address; read -r bus_pid; } < <(dbus-daemon --config-file="$PWD/.ci/session-bus.conf" --fork --print-address=1 --print-pid=1)
PIDS+=("$bus_pid")
DBUS_SESSION_BUS_ADDRESS="$address" timeout 30 /usr/bin/python3 tests/ui/fake_status_notifier_watcher.py \
    >"$WORK/watcher.log" 2>&1 &
WATCHER_PID=$!
PIDS+=($WATCHER_PID)
for _ in $(seq 50); do grep -q '^watcher-ready' "$WORK/watcher.log" && break; sleep 0.1; done
DBUS_SESSION_BUS_ADDRESS="$address" QT_QPA_PLATFORM=xcb XDG_RUNTIME_DIR="$WORK" "$PROBE" >"$WORK/probe.log" 2>&1 &
PIDS+=($!)
wait "$WATCHER_PID" || { cat "$WORK/watcher.log" >&2; fail "no D-Bus menu reached the stand-in host"; }
labels="$(grep -m1 '^menu-labels ' "$WORK/watcher.log")" || fail "the D-Bus menu was not reported"
expected="menu-labels GoPro A mounted at: /media/ann/GOPRO__A [off] | GoPro (no assigned letter) mounted at: /media/ann/Untitled [off] | - | Configuration | - | About | Check for updates... | - | Quit"
[ "$labels" = "$expected" ] || fail "unexpected D-Bus menu: $labels"
echo "40-tray: D-Bus menu carries the titles as they read"

# What the window manager makes of the About window: Qt's hint asks for no minimise function, and openbox (like other
# window managers) offers to minimise it all the same. Minimised that way, About is handed back like Settings: "About"
# restores that same window and no second one opens.
env -u DBUS_SESSION_BUS_ADDRESS QT_QPA_PLATFORM=xcb XDG_RUNTIME_DIR="$WORK" "$PROBE" about-minimise >"$WORK/probe.log" 2>&1 &
ABOUT_PID=$!
PIDS+=($ABOUT_PID)
window="$(await_line about-window 100)" || fail "the About window did not open"
window="${window#about-window }"
motif="$(xprop -id "$window" _MOTIF_WM_HINTS)" || fail "no _MOTIF_WM_HINTS on the About window"
read -r functions <<<"$(sed -n 's/^_MOTIF_WM_HINTS([^)]*) = \(0x[0-9a-f]*\), \(0x[0-9a-f]*\),.*/\2/p' <<<"$motif")"
[ -n "$functions" ] || fail "unreadable _MOTIF_WM_HINTS: $motif"
(((functions & 0x8) == 0)) || fail "the About window asks the window manager for a minimise function: $motif"
allowed="$(xprop -id "$window" _NET_WM_ALLOWED_ACTIONS)" || allowed="(none)"
echo "40-tray: About window: motif functions $functions; window manager allows: ${allowed#*= }"
xdotool windowminimize "$window"
await_line about-again 100 >/dev/null || fail "no answer to the minimised About window"
order="$(grep -E '^(event|after-notice|taken-back|about-again) ' "$WORK/probe.log" | tr '\n' ';')"
expected="event windowWillClose About minimized=1;after-notice held=0;taken-back same=1;about-again same=1 minimized=0 windows=1;"
[ "$order" = "$expected" ] || fail "unexpected order for About: $order"
wait "$ABOUT_PID" || fail "the About check failed"
echo "40-tray: minimised About window handed back and restored"
