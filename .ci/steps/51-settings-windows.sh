#!/usr/bin/env bash
# The Settings window and its two sheets as a window manager sees them (Xvfb, openbox, xprop): Settings offers no
# maximise; the Assign Letter sheet and the Add Camera view are modal dialogs of Settings that ask for neither
# minimise nor maximise; a sheet minimised with Settings comes back with it; closing a sheet gives the keyboard back
# to Settings. Screenshots with the window frames in <build>/screenshots/*-window.png.
set -euo pipefail
cd "$(dirname "$0")/../.."
BUILD_DIR="${KESTOVA_BUILD_DIR:-build}"
[ -f "$BUILD_DIR/build.ninja" ] || cmake -S . -B "$BUILD_DIR" -G Ninja
cmake --build "$BUILD_DIR" --target settings_windows_probe >/dev/null
PROBE="$PWD/$BUILD_DIR/tests/ui/settings_windows_probe"
SHOTS="$PWD/$BUILD_DIR/screenshots"
mkdir -p "$SHOTS"

WORK="$(mktemp -d /tmp/kestova-windows.XXXXXX)"
chmod 700 "$WORK"
PIDS=()
cleanup() {
    set +e
    exec 7>&- 2>/dev/null
    for ((i = ${#PIDS[@]} - 1; i >= 0; i--)); do kill "${PIDS[i]}" 2>/dev/null; wait "${PIDS[i]}" 2>/dev/null; done
    rm -rf "$WORK"
}
trap cleanup EXIT
fail() {
    echo "51-settings-windows: $*" >&2
    echo "--- probe output" >&2
    cat "$WORK/probe.log" >&2 || true
    exit 1
}
# Runs "$@" every tenth of a second until it succeeds, for at most $1 seconds.
wait_for() {
    local tenths=$(($1 * 10))
    shift
    for _ in $(seq "$tenths"); do
        "$@" 2>/dev/null && return 0
        sleep 0.1
    done
    return 1
}
# Sends a command to the probe and prints the first line of its answer, waiting up to 60 s for it.
ask() {
    local lines
    lines="$(wc -l <"$WORK/probe.log")"
    echo "$1" >&7
    wait_for 60 answered "$lines" "$2" || fail "no answer to '$1'"
    tail -n +"$((lines + 1))" "$WORK/probe.log" | grep -m1 "^$2"
}
answered() { tail -n +"$(($1 + 1))" "$WORK/probe.log" | grep -q "^$2"; }
prop() { xprop -id "$1" "$2" 2>/dev/null; }
managed() { prop "$1" _NET_WM_ALLOWED_ACTIONS | grep -q '= ' && prop "$1" _NET_FRAME_EXTENTS | grep -q '= '; }
wm_state() { prop "$1" WM_STATE | sed -n 's/.*window state: //p'; }
in_state() { [ "$(wm_state "$1")" = "$2" ]; }
active_is() { [ "$(xdotool getactivewindow 2>/dev/null)" = "$1" ]; }
motif_field() { prop "$1" _MOTIF_WM_HINTS | sed -n 's/.*= //p' | cut -d, -f"$2" | tr -d ' '; }

# Checks one window as the window manager has it. $1 name, $2 id, $3 "dialog" for a sheet.
check_window() {
    local name="$1" id="$2" kind="$3" actions functions decorations
    wait_for 60 managed "$id" || fail "$name: the window manager did not take the window"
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

# An X display of the server's own choosing.
Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp 3>"$WORK/display" >"$WORK/xvfb.log" 2>&1 &
PIDS+=($!)
wait_for 60 test -s "$WORK/display" || { cat "$WORK/xvfb.log" >&2; fail "Xvfb did not start"; }
export DISPLAY=":$(head -1 "$WORK/display")"
openbox >"$WORK/openbox.log" 2>&1 &
PIDS+=($!)
wait_for 60 sh -c 'xprop -root _NET_SUPPORTING_WM_CHECK | grep -q "window id"' || fail "openbox did not start"

mkfifo "$WORK/commands"
exec 7<>"$WORK/commands"
: >"$WORK/probe.log"
env -u DBUS_SESSION_BUS_ADDRESS QT_QPA_PLATFORM=xcb XDG_RUNTIME_DIR="$WORK" "$PROBE" <"$WORK/commands" \
    >"$WORK/probe.log" 2>&1 &
PIDS+=($!)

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
wait_for 60 in_state "$settings" Iconic || fail "minimising the sheet: Settings is $(wm_state "$settings")"
ask configuration configuration >/dev/null
wait_for 60 in_state "$settings" Normal || fail "Settings did not come back: $(wm_state "$settings")"
wait_for 60 in_state "$sheet" Normal || fail "the sheet did not come back with Settings: $(wm_state "$sheet")"
state="$(ask state state)"
case "$state" in *"settings-visible=1 settings-minimized=0 sheet-visible=1 sheet-minimized=0"*) ;;
*) fail "after minimising and Configuration: $state" ;; esac
echo "51-settings-windows: minimised sheet came back with Settings"

ask close closed >/dev/null
wait_for 60 active_is "$settings" || fail "closing the sheet left the keyboard with $(xdotool getactivewindow)"

sheet="$(ask add add)"
sheet="${sheet#add }"
check_window "Add Camera" "$sheet" dialog
import -window root "$SHOTS/addcamera-window.png"
ask close closed >/dev/null
wait_for 60 active_is "$settings" || fail "closing Add Camera left the keyboard with $(xdotool getactivewindow)"
echo "51-settings-windows: closing a sheet gives the keyboard back to Settings"

echo quit >&7
echo "51-settings-windows: screenshots in $SHOTS/*-window.png"
