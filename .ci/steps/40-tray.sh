#!/usr/bin/env bash
# The tray menu on a real X display: Xvfb, the trayer tray host, the real status item and menu in a small probe
# program. Clicks the icon, checks that the menu opened with the expected entries and saves a screenshot in the
# build tree (screenshots/tray-menu.png). Then the Settings and About windows under openbox, and the menu as a
# StatusNotifierItem host reads it over D-Bus.
set -euo pipefail
cd "$(dirname "$0")/../.."

source .ci/x-display.sh
work_folder tray
build_targets statusbar_tray_probe
PROBE="$PWD/$BUILD_DIR/tests/ui/statusbar_tray_probe"
show_on_failure "$WORK/probe.log" "" "probe output"
# window_managed ID: the window manager has mapped the window and manages it.
window_managed() { xprop -id "$1" WM_STATE 2>/dev/null | grep -q 'window state: Normal'; }

start_xvfb 60 -screen 0 1024x600x24
start_tray top

# XEmbed tray, whatever session bus the caller has: no StatusNotifierItem host runs here.
start_tray_probe
icon="$(await_line --while "$PROBE_PID" 120 tray-icon "$WORK/probe.log")"
read -r _ x y w h <<<"$icon"
echo "40-tray: icon at ${x},${y} size ${w}x${h}"
xdotool mousemove $((x + w / 2)) $((y + h / 2)) click 1
await_line --while "$PROBE_PID" 60 menu-open "$WORK/probe.log" >/dev/null
entries="$(await_line --while "$PROBE_PID" 10 menu-entries "$WORK/probe.log")"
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
start_window_manager 60
start_tray_probe settings
window="$(await_line --while "$PROBE_PID" 120 settings-window "$WORK/probe.log")"
window="${window#settings-window }"
wait_for 60 "openbox to manage the Settings window" window_managed "$window"
xdotool windowminimize "$window"
await_line --while "$PROBE_PID" 120 configuration "$WORK/probe.log" >/dev/null
order="$(grep -E '^(event|after-notice|taken-back|configuration) ' "$WORK/probe.log" | tr '\n' ';')"
expected="event windowWillClose Settings minimized=1;after-notice held=0;taken-back same=1;configuration same=1 minimized=0 windows=1;"
[ "$order" = "$expected" ] || fail "unexpected order: $order"
finished "$PROBE_PID" || fail "the Settings check failed"
echo "40-tray: minimised Settings window handed back and restored"

# The About window restyles itself once on screen (no resizing, no minimise button, no title text): that must not
# read as a close.
start_tray_probe about
about="$(await_line --while "$PROBE_PID" 120 about "$WORK/probe.log")"
[ "$about" = 'about visible=1 held=1 notices=0 close=1 minimise=0 fixed=1 title=""' ] || fail "About window: $about"
import -window root "$SHOTS/about.png"
echo "40-tray: About window on screen as styled, screenshot in $SHOTS/about.png"
end "$PROBE_PID"

# A desktop with a StatusNotifierItem host shows the menu over D-Bus, where '_' marks an access key: the card at
# GOPRO_A must reach the host as GOPRO__A to read as it is.
start_status_notifier_host
start_tray_probe --bus "$SNI_ADDRESS"
await_line --while "$PROBE_PID" 120 item-registered "$WORK/watcher.log" >/dev/null
expected="menu-labels GoPro A mounted at: /media/ann/GOPRO__A [off] | GoPro (no assigned letter) mounted at: /media/ann/Untitled [off] | - | Configuration | - | About | Check for updates... | - | Quit"
menu_read() {
    WAIT_SEEN="$(grep '^menu-labels ' "$WORK/watcher.log" | tail -n1)"
    grep -qxF -- "$expected" "$WORK/watcher.log"
}
wait_for --while "$WATCHER_PID" 120 "the D-Bus menu as expected" menu_read
echo "40-tray: D-Bus menu carries the titles as they read"
end "$PROBE_PID"

# What the window manager makes of the About window: Qt's hint asks for no minimise function, and openbox (like other
# window managers) offers to minimise it all the same. Minimised that way, About is handed back like Settings: "About"
# restores that same window and no second one opens.
start_tray_probe about-minimise
window="$(await_line --while "$PROBE_PID" 120 about-window "$WORK/probe.log")"
window="${window#about-window }"
wait_for 60 "openbox to manage the About window" window_managed "$window"
motif="$(xprop -id "$window" _MOTIF_WM_HINTS)" || fail "no _MOTIF_WM_HINTS on the About window"
read -r functions <<<"$(sed -n 's/^_MOTIF_WM_HINTS([^)]*) = \(0x[0-9a-f]*\), \(0x[0-9a-f]*\),.*/\2/p' <<<"$motif")"
[ -n "$functions" ] || fail "unreadable _MOTIF_WM_HINTS: $motif"
(((functions & 0x8) == 0)) || fail "the About window asks the window manager for a minimise function: $motif"
allowed="$(xprop -id "$window" _NET_WM_ALLOWED_ACTIONS)" || allowed="(none)"
echo "40-tray: About window: motif functions $functions; window manager allows: ${allowed#*= }"
xdotool windowminimize "$window"
await_line --while "$PROBE_PID" 120 about-again "$WORK/probe.log" >/dev/null
order="$(grep -E '^(event|after-notice|taken-back|about-again) ' "$WORK/probe.log" | tr '\n' ';')"
expected="event windowWillClose About minimized=1;after-notice held=0;taken-back same=1;about-again same=1 minimized=0 windows=1;"
[ "$order" = "$expected" ] || fail "unexpected order for About: $order"
finished "$PROBE_PID" || fail "the About check failed"
echo "40-tray: minimised About window handed back and restored"
