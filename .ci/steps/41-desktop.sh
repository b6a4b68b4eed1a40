#!/usr/bin/env bash
# Kestova on a desktop, under Xvfb with the trayer tray host:
# - the click menu with a tray at the top and at the bottom edge: 40 cards, one with a 150-character name, opened at
#   the pointer with Quit on screen (screenshots/tray-menu-top.png, tray-menu-bottom.png); a second click on the icon
#   closes it and a third opens it again, so two clicks leave Kestova running;
# - the same menu as a StatusNotifierItem host reads it over D-Bus;
# - one Kestova per session, with the real binary: a second start exits at once with status 0 and the running one
#   shows its Configuration window (which carries the application icon), with and without a tray; a Kestova killed
#   with SIGKILL does not block the next start; without a session bus the second start says it could not ask.
set -euo pipefail
cd "$(dirname "$0")/../.."
BUILD_DIR="${BUILD_DIR:-build}"
PROBE="$PWD/$BUILD_DIR/tests/ui/statusbar_tray_probe"
KESTOVA="$PWD/$BUILD_DIR/src/kestova"
SHOTS="$PWD/$BUILD_DIR/screenshots"
[ -x "$PROBE" ] || cmake --build "$BUILD_DIR" --target statusbar_tray_probe >/dev/null
[ -x "$KESTOVA" ] || cmake --build "$BUILD_DIR" --target kestova >/dev/null
mkdir -p "$SHOTS"

WORK="$(mktemp -d /tmp/kestova-desktop.XXXXXX)"
PIDS=()
cleanup() {
    set +e
    for ((i = ${#PIDS[@]} - 1; i >= 0; i--)); do kill "${PIDS[i]}" 2>/dev/null; wait "${PIDS[i]}" 2>/dev/null; done
    rm -rf "$WORK"
}
trap cleanup EXIT
LOG="$WORK/probe.log"
fail() {
    echo "41-desktop: $*" >&2
    for f in "$WORK"/*.log "$WORK"/*.err; do
        [ -s "$f" ] && { echo "--- $(basename "$f")" >&2; tail -n 20 "$f" >&2; }
    done
    exit 1
}
# wait_until TENTHS COMMAND...: runs COMMAND every tenth of a second until it succeeds, at most TENTHS times.
wait_until() {
    local n="$1"
    shift
    for _ in $(seq "$n"); do
        "$@" && return 0
        sleep 0.1
    done
    return 1
}
# The COUNT-th line of the probe's output that starts with WORD.
line() { grep -E "^$1( |$)" "$LOG" 2>/dev/null | sed -n "${2:-1}p"; }
has_line() { [ -n "$(line "$1" "${2:-1}")" ]; }
stop() { kill "$1" 2>/dev/null || true; wait "$1" 2>/dev/null || true; }

# An X display of the step's own; the server picks a free number.
Xvfb -displayfd 3 -screen 0 1024x600x24 -nolisten tcp 3>"$WORK/display" >"$WORK/xvfb.log" 2>&1 &
PIDS+=($!)
wait_until 300 test -s "$WORK/display" || fail "Xvfb did not start"
export DISPLAY=":$(head -n1 "$WORK/display")"
wait_until 300 xdpyinfo >/dev/null 2>&1 || fail "Xvfb does not answer"

start_tray() { # start_tray EDGE
    trayer --edge "$1" --align right --widthtype request --height 32 --SetDockType true --transparent false \
        --expand true >"$WORK/trayer.log" 2>&1 &
    TRAYER=$!
    PIDS+=($TRAYER)
}

# --- the click menu at either edge

for edge in top bottom; do
    start_tray "$edge"
    : >"$LOG"
    env -u DBUS_SESSION_BUS_ADDRESS QT_QPA_PLATFORM=xcb XDG_RUNTIME_DIR="$WORK" "$PROBE" many >"$LOG" 2>&1 &
    probe=$!
    PIDS+=($probe)
    wait_until 300 has_line tray-icon || fail "$edge: the tray icon did not become available"
    read -r _ x y w h <<<"$(line tray-icon)"
    px=$((x + w / 2)) py=$((y + h / 2))
    xdotool mousemove "$px" "$py" click 1
    wait_until 100 has_line menu-open || fail "$edge: the menu did not open on a click"
    read -r _ mx my mw mh onscreen under <<<"$(line menu-open)"
    echo "41-desktop: $edge tray, icon at ${x},${y}; menu ${mx},${my} ${mw}x${mh} $onscreen $under"
    [ "$onscreen" = "quit-on-screen=1" ] || fail "$edge: Quit is off the screen"
    [ "$under" = "under-pointer=none" ] || fail "$edge: an entry is under the pointer: $under"
    if ((px >= mx && px < mx + mw && py >= my && py < my + mh)); then
        fail "$edge: the menu covers the pointer"
    fi
    import -window root "$SHOTS/tray-menu-$edge.png"
    # The second click on the icon closes the menu; the third opens it again: Kestova still runs. The third lands a
    # few pixels off the second, so that the two do not make a double click.
    xdotool click 1
    wait_until 100 has_line menu-closed || fail "$edge: the second click did not close the menu"
    xdotool mousemove "$px" $((py + h / 4 + 1)) click 1
    wait_until 100 has_line menu-open 2 || fail "$edge: the third click did not open the menu"
    ! has_line quitting || fail "$edge: a click on the icon quit"
    kill -0 "$probe" 2>/dev/null || fail "$edge: the probe is gone"
    echo "41-desktop: $edge tray, two clicks on the icon left it running; screenshot in $SHOTS/tray-menu-$edge.png"
    stop "$probe"
    stop "$TRAYER"
done

# --- the same menu as a StatusNotifierItem host reads it over D-Bus: "__" for '_', and the first '&' doubled, since Qt
# turns it into '_' ("_&" reads "&"); the long title cut in the middle

{ read -r sni_address; read -r sni_bus; } < <(dbus-daemon --config-file="$PWD/.ci/session-bus.conf" --fork --print-address=1 --print-pid=1)
PIDS+=("$sni_bus")
DBUS_SESSION_BUS_ADDRESS="$sni_address" /usr/bin/python3 tests/ui/fake_status_notifier_watcher.py \
    >"$WORK/watcher.log" 2>&1 &
watcher=$!
PIDS+=($watcher)
wait_until 300 grep -q '^watcher-ready' "$WORK/watcher.log" || fail "the stand-in host did not start"
DBUS_SESSION_BUS_ADDRESS="$sni_address" QT_QPA_PLATFORM=xcb XDG_RUNTIME_DIR="$WORK" "$PROBE" many >"$LOG" 2>&1 &
probe=$!
PIDS+=($probe)
# The host prints the menu at every layout change: wait for the one with every card in it (the long title is last).
full_menu() { grep '^menu-labels ' "$WORK/watcher.log" 2>/dev/null | grep -F 'L__TAIL' | grep -F '| Quit' | tail -n1; }
has_full_menu() { [ -n "$(full_menu)" ]; }
wait_until 1200 has_full_menu || fail "no D-Bus menu with every card reached the stand-in host"
labels="$(full_menu)"
for expected in "GoPro B mounted at: /media/ann/R_&D & Co__1 [off]" "| Configuration | - | About | Check for updates... | - | Quit"; do
    [[ "$labels" == *"$expected"* ]] || fail "the D-Bus menu lacks \"$expected\": $labels"
done
[[ "$labels" =~ "GoPro C mounted at: /media"[^|]*$'\xe2\x80\xa6'[^|]*"L__TAIL [off]" ]] ||
    fail "the long title is not cut in the middle: $labels"
stop "$probe"
stop "$watcher"
echo "41-desktop: the D-Bus menu carries '&' and '_' so that they read as they are, the long title cut"

# --- one Kestova per session, the real binary

mkdir -p "$WORK/config" "$WORK/data" "$WORK/runtime" "$WORK/cache"
chmod 700 "$WORK/runtime"
export XDG_CONFIG_HOME="$WORK/config" XDG_DATA_HOME="$WORK/data" XDG_RUNTIME_DIR="$WORK/runtime"
export XDG_CACHE_HOME="$WORK/cache" QT_QPA_PLATFORM=xcb
{ read -r address; read -r bus_pid; } < <(dbus-daemon --config-file="$PWD/.ci/session-bus.conf" --fork --print-address=1 --print-pid=1)
PIDS+=("$bus_pid")
export DBUS_SESSION_BUS_ADDRESS="$address"

serving() {
    dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
        org.freedesktop.DBus.NameHasOwner string:org.kestova.Kestova 2>/dev/null | grep -q 'boolean true'
}
settings_shown() { xdotool search --onlyvisible --name '^Settings$' >/dev/null 2>&1; }
docked() { # the number of Kestova icons docked in the tray
    local panel
    panel="$(xwininfo -root -tree | awk '/"panel": \("panel" "trayer"\)/ {print $1; exit}')"
    [ -n "$panel" ] || { echo 0; return; }
    xwininfo -id "$panel" -tree | grep -c '("kestova" "Kestova")' || true
}
one_docked() { [ "$(docked)" = 1 ]; }
# second_start NAME EXPECTED: a second kestova must end within 10 s, with status 0 and the EXPECTED line.
second_start() {
    local status=0 started
    started=$(date +%s%N)
    timeout 10 "$KESTOVA" >"$WORK/$1.out" 2>"$WORK/$1.err" || status=$?
    [ "$status" = 0 ] || fail "$1: the second start ended with status $status"
    grep -qxF "$2" "$WORK/$1.err" || fail "$1: the second start did not say: $2"
    echo "41-desktop: $1: exited 0 after $((($(date +%s%N) - started) / 1000000)) ms: $2"
}
opened="Kestova is already running; its Configuration window has been opened."

# No tray: the first says so; starting again is the way to Configuration.
"$KESTOVA" >"$WORK/first.out" 2>"$WORK/first.err" &
first=$!
PIDS+=($first)
wait_until 300 serving || fail "the first kestova did not take its name on the session bus"
wait_until 100 grep -qF "no system tray is available" "$WORK/first.err" || fail "no word of the missing tray"
grep -qF "Start Kestova again to open its Configuration window." "$WORK/first.err" ||
    fail "the missing tray's line does not say how to reach Configuration"
settings_shown && fail "a Settings window was open before the second start"
second_start no-tray "$opened"
wait_until 100 settings_shown || fail "the running kestova did not show its Configuration window"
window="$(xdotool search --onlyvisible --name '^Settings$' | head -n1)"
xprop -id "$window" _NET_WM_ICON >"$WORK/icon.log" 2>&1
grep -q "^_NET_WM_ICON(CARDINAL) = " "$WORK/icon.log" || fail "the Settings window has no icon"
kill -0 "$first" 2>/dev/null || fail "the first kestova is gone"
echo "41-desktop: without a tray, a second start opened Configuration (window $window, with the application icon)"

# Killed outright, it leaves its lock file behind: the lock itself went with the process.
kill -9 "$first"
wait "$first" 2>/dev/null || true
[ -e "$XDG_RUNTIME_DIR/kestova.lock" ] || fail "no lock file in the runtime folder"
start_tray top
"$KESTOVA" >"$WORK/running.out" 2>"$WORK/running.err" &
running=$!
PIDS+=($running)
wait_until 300 serving || fail "a kestova after a killed one did not start"
wait_until 300 one_docked || fail "the tray shows $(docked) Kestova icons"
second_start with-tray "$opened"
wait_until 100 settings_shown || fail "the running kestova did not show its Configuration window"
one_docked || fail "after the second start the tray shows $(docked) Kestova icons"
kill -0 "$running" 2>/dev/null || fail "the running kestova is gone"
echo "41-desktop: after a SIGKILL the next start ran; a second start opened Configuration, one icon docked"

# Without a session bus the running one cannot be asked.
(
    unset DBUS_SESSION_BUS_ADDRESS
    second_start no-bus \
        "Kestova is already running; it could not be asked over the session bus to open its Configuration window."
)
one_docked || fail "without a bus the tray shows $(docked) Kestova icons"
echo "41-desktop: passed"
