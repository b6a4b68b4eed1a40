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

source .ci/x-display.sh
work_folder desktop
build_targets statusbar_tray_probe kestova
PROBE="$PWD/$BUILD_DIR/tests/ui/statusbar_tray_probe"
KESTOVA="$PWD/$BUILD_DIR/src/kestova"
LOG="$WORK/probe.log"
show_on_failure "$WORK/*.log" 20
show_on_failure "$WORK/*.err" 20

start_xvfb 30 -screen 0 1024x600x24

# --- the click menu at either edge

for edge in top bottom; do
    start_tray "$edge"
    start_tray_probe many
    icon="$(await_line --while "$PROBE_PID" 30 tray-icon "$LOG")"
    read -r _ x y w h <<<"$icon"
    px=$((x + w / 2)) py=$((y + h / 2))
    xdotool mousemove "$px" "$py" click 1
    menu="$(await_line --while "$PROBE_PID" 10 menu-open "$LOG")"
    read -r _ mx my mw mh onscreen under <<<"$menu"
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
    await_line --while "$PROBE_PID" 10 menu-closed "$LOG" >/dev/null
    xdotool mousemove "$px" $((py + h / 4 + 1)) click 1
    await_line --while "$PROBE_PID" 10 menu-open "$LOG" 2 >/dev/null
    ! has_nth_line quitting "$LOG" || fail "$edge: a click on the icon quit"
    kill -0 "$PROBE_PID" 2>/dev/null || fail "$edge: the probe is gone"
    echo "41-desktop: $edge tray, two clicks on the icon left it running; screenshot in $SHOTS/tray-menu-$edge.png"
    end "$PROBE_PID"
    end "$TRAY_PID"
done

# --- the same menu as a StatusNotifierItem host reads it over D-Bus: "__" for '_', and the first '&' doubled, since Qt
# turns it into '_' ("_&" reads "&"); the long title cut in the middle

start_status_notifier_host
start_tray_probe --bus "$SNI_ADDRESS" many
# The host prints the menu at every layout change: wait for the one with every card in it (the long title is last).
full_menu() { grep '^menu-labels ' "$WORK/watcher.log" 2>/dev/null | grep -F 'L__TAIL' | grep -F '| Quit' | tail -n1; }
has_full_menu() { [ -n "$(full_menu)" ]; }
wait_for --while "$WATCHER_PID" 120 "a D-Bus menu with every card at the stand-in host" has_full_menu
labels="$(full_menu)"
for expected in "GoPro B mounted at: /media/ann/R_&D & Co__1 [off]" "| Configuration | - | About | Check for updates... | - | Quit"; do
    [[ "$labels" == *"$expected"* ]] || fail "the D-Bus menu lacks \"$expected\": $labels"
done
[[ "$labels" =~ "GoPro C mounted at: /media"[^|]*$'\xe2\x80\xa6'[^|]*"L__TAIL [off]" ]] ||
    fail "the long title is not cut in the middle: $labels"
end "$PROBE_PID"
end "$WATCHER_PID"
echo "41-desktop: the D-Bus menu carries '&' and '_' so that they read as they are, the long title cut"

# --- one Kestova per session, the real binary

private_xdg "$WORK"
export QT_QPA_PLATFORM=xcb
private_bus DBUS_SESSION_BUS_ADDRESS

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
one_docked() {
    WAIT_SEEN="$(docked) icons"
    [ "$WAIT_SEEN" = "1 icons" ]
}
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
tracked FIRST_PID
wait_for 30 "the first kestova to take its name on the session bus" serving
wait_for 10 "word of the missing tray" grep -qF "no system tray is available" "$WORK/first.err"
grep -qF "Start Kestova again to open its Configuration window." "$WORK/first.err" ||
    fail "the missing tray's line does not say how to reach Configuration"
settings_shown && fail "a Settings window was open before the second start"
second_start no-tray "$opened"
wait_for 10 "the running kestova to show its Configuration window" settings_shown
window="$(xdotool search --onlyvisible --name '^Settings$' | head -n1)"
xprop -id "$window" _NET_WM_ICON >"$WORK/icon.log" 2>&1
grep -q "^_NET_WM_ICON(CARDINAL) = " "$WORK/icon.log" || fail "the Settings window has no icon"
kill -0 "$FIRST_PID" 2>/dev/null || fail "the first kestova is gone"
echo "41-desktop: without a tray, a second start opened Configuration (window $window, with the application icon)"

# Killed outright, it leaves its lock file behind: the lock itself went with the process.
end "$FIRST_PID" KILL
[ -e "$XDG_RUNTIME_DIR/kestova.lock" ] || fail "no lock file in the runtime folder"
start_tray top
"$KESTOVA" >"$WORK/running.out" 2>"$WORK/running.err" &
tracked RUNNING_PID
wait_for 30 "a kestova after a killed one to start" serving
wait_for 30 "one Kestova icon in the tray" one_docked
second_start with-tray "$opened"
wait_for 10 "the running kestova to show its Configuration window" settings_shown
one_docked || fail "after the second start the tray shows $(docked) Kestova icons"
kill -0 "$RUNNING_PID" 2>/dev/null || fail "the running kestova is gone"
echo "41-desktop: after a SIGKILL the next start ran; a second start opened Configuration, one icon docked"

# Without a session bus the running one cannot be asked.
(
    unset DBUS_SESSION_BUS_ADDRESS
    second_start no-bus \
        "Kestova is already running; it could not be asked over the session bus to open its Configuration window."
)
one_docked || fail "without a bus the tray shows $(docked) Kestova icons"
echo "41-desktop: passed"
