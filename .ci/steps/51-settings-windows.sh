#!/usr/bin/env bash
# The Settings window and its two sheets as a window manager sees them (Xvfb, openbox, xprop): Settings offers no
# maximise; the Assign Letter sheet and the Add Camera view are modal dialogs of Settings that ask for neither
# minimise nor maximise; a sheet minimised with Settings comes back with it; closing a sheet gives the keyboard back
# to Settings. Screenshots with the window frames in <build>/screenshots/*-window.png.
set -euo pipefail
cd "$(dirname "$0")/../.."

source .ci/x-display.sh
work_folder windows
build_targets settings_windows_probe
PROBE="$PWD/$BUILD_DIR/tests/ui/settings_windows_probe"
show_on_failure "$WORK/probe.log" "" "probe output"
# Sends a command to the probe and prints the first line of its answer, waiting up to 60 s for it.
ask() {
    local lines
    lines="$(wc -l <"$WORK/probe.log")"
    echo "$1" >&7
    wait_for --while "$PROBE_PID" 60 "an answer to '$1'" answered "$lines" "$2"
    tail -n +"$((lines + 1))" "$WORK/probe.log" | grep -m1 "^$2"
}
answered() { tail -n +"$(($1 + 1))" "$WORK/probe.log" | grep -q "^$2"; }
prop() { xprop -id "$1" "$2" 2>/dev/null; }
managed() { prop "$1" _NET_WM_ALLOWED_ACTIONS | grep -q '= ' && prop "$1" _NET_FRAME_EXTENTS | grep -q '= '; }
wm_state() { prop "$1" WM_STATE | sed -n 's/.*window state: //p'; }
in_state() {
    WAIT_SEEN="$(wm_state "$1")"
    [ "$WAIT_SEEN" = "$2" ]
}
active_is() {
    WAIT_SEEN="$(xdotool getactivewindow 2>/dev/null)"
    [ "$WAIT_SEEN" = "$1" ]
}
motif_field() { prop "$1" _MOTIF_WM_HINTS | sed -n 's/.*= //p' | cut -d, -f"$2" | tr -d ' '; }

# Checks one window as the window manager has it. $1 name, $2 id, $3 "dialog" for a sheet.
check_window() {
    local name="$1" id="$2" kind="$3" actions functions decorations
    wait_for 60 "the window manager to take the $name window" managed "$id"
    actions="$(prop "$id" _NET_WM_ALLOWED_ACTIONS)"
    functions=$(($(motif_field "$id" 2)))
    decorations=$(($(motif_field "$id" 3)))
    # Motif: functions 0x8 minimise, 0x10 maximise; decorations 0x20 minimise, 0x40 maximise.
    case "$actions" in *MAXIMIZE* | *_RESIZE*) fail "$name: the window manager allows resizing it: $actions" ;; esac
    ((functions & 0x10 || decorations & 0x40)) && fail "$name: it asks for maximise: $(prop "$id" _MOTIF_WM_HINTS)"
    if [ "$kind" = dialog ]; then
        ((functions & 0x8 || decorations & 0x20)) && fail "$name: it asks for minimise: $(prop "$id" _MOTIF_WM_HINTS)"
        prop "$id" _NET_WM_WINDOW_TYPE | grep -q '= _NET_WM_WINDOW_TYPE_DIALOG' || fail "$name: not a dialog"
        [ "$(prop "$id" WM_TRANSIENT_FOR | sed -n 's/.*window id # //p')" = "$(printf '0x%x' "$settings")" ] ||
            fail "$name: not a dialog of the Settings window: $(prop "$id" WM_TRANSIENT_FOR)"
        prop "$id" _NET_WM_STATE | grep -q _NET_WM_STATE_MODAL || fail "$name: not modal"
    else
        case "$actions" in *_CLOSE*MINIMIZE*) ;; *) fail "$name: no close or minimise: $actions" ;; esac
    fi
    echo "51-settings-windows: $name: ${actions#*= }; motif functions $(printf '0x%x' "$functions")"
}

start_xvfb 60 -screen 0 1280x800x24
start_window_manager 60

mkfifo "$WORK/commands"
exec 7<>"$WORK/commands"
close_commands() { exec 7>&-; }
at_cleanup close_commands
: >"$WORK/probe.log"
env -u DBUS_SESSION_BUS_ADDRESS QT_QPA_PLATFORM=xcb XDG_RUNTIME_DIR="$WORK" "$PROBE" <"$WORK/commands" \
    >"$WORK/probe.log" 2>&1 &
tracked PROBE_PID

settings="$(ask settings settings)"
settings="${settings#settings }"
check_window Settings "$settings" normal
import -window root "$SHOTS/settings-window.png"

sheet="$(ask assign assign)"
sheet="${sheet#assign }"
check_window "Assign Letter" "$sheet" dialog
import -window root "$SHOTS/assignletter-window.png"

# openbox lets no client hint take minimise away from a dialog, and minimising a modal dialog minimises its parent
# with it. Both must come back together from "Configuration", the sheet still over Settings.
xdotool windowminimize "$sheet"
wait_for 60 "Settings to be minimised with the sheet" in_state "$settings" Iconic
ask configuration configuration >/dev/null
wait_for 60 "Settings to come back" in_state "$settings" Normal
wait_for 60 "the sheet to come back with Settings" in_state "$sheet" Normal
state="$(ask state state)"
case "$state" in *"settings-visible=1 settings-minimized=0 sheet-visible=1 sheet-minimized=0"*) ;;
*) fail "after minimising and Configuration: $state" ;; esac
echo "51-settings-windows: minimised sheet came back with Settings"

ask close closed >/dev/null
wait_for 60 "closing the sheet to give the keyboard back to Settings" active_is "$settings"

sheet="$(ask add add)"
sheet="${sheet#add }"
check_window "Add Camera" "$sheet" dialog
import -window root "$SHOTS/addcamera-window.png"
ask close closed >/dev/null
wait_for 60 "closing Add Camera to give the keyboard back to Settings" active_is "$settings"
echo "51-settings-windows: closing a sheet gives the keyboard back to Settings"

echo quit >&7
echo "51-settings-windows: screenshots in $SHOTS/*-window.png"
