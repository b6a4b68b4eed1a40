# shellcheck shell=bash
# Sourced by the steps that need an X display. Other jobs on this machine start displays too, so the number is the
# one Xvfb picks itself, and every start is awaited as the event it is, with a bound.
# shellcheck source=.ci/lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

SHOTS="$BUILD_DIR/screenshots" # for a person to look at
# build_targets TARGET...: the build folder's TARGETs up to date (the folder set up first if it is new), and SHOTS.
build_targets() {
    show_on_failure "$WORK/build.log" 40
    [ -f "$BUILD_DIR/build.ninja" ] || cmake -S . -B "$BUILD_DIR" -G Ninja >"$WORK/build.log" 2>&1 ||
        fail "could not set up $BUILD_DIR"
    cmake --build "$BUILD_DIR" --target "$@" >"$WORK/build.log" 2>&1 || fail "could not build $*"
    mkdir -p "$SHOTS"
}

# start_xvfb SECONDS [Xvfb options...]: returns once Xvfb accepts clients; sets DISPLAY and XVFB_PID.
start_xvfb() {
    local seconds="$1"
    shift
    : >"$WORK/xvfb.display"
    Xvfb -displayfd 3 -nolisten tcp "$@" 3>"$WORK/xvfb.display" >"$WORK/xvfb.log" 2>&1 &
    tracked XVFB_PID
    show_on_failure "$WORK/xvfb.log" 20
    wait_for --while "$XVFB_PID" "$seconds" "Xvfb to report its display" display_reported
    DISPLAY=":$(head -n1 "$WORK/xvfb.display")"
    export DISPLAY
}
# Xvfb writes the number and a newline once it listens.
display_reported() { [ "$(wc -l <"$WORK/xvfb.display")" -ge 1 ]; }

# start_window_manager SECONDS: openbox, once it has taken the display; sets WM_PID.
start_window_manager() {
    openbox >"$WORK/openbox.log" 2>&1 &
    tracked WM_PID
    show_on_failure "$WORK/openbox.log" 20
    wait_for --while "$WM_PID" "$1" "openbox to take the display" window_manager_running
}
window_manager_running() { xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; }

# start_tray EDGE: the trayer tray host at the top or bottom edge of the display; sets TRAY_PID.
start_tray() {
    trayer --edge "$1" --align right --widthtype request --height 32 --SetDockType true --transparent false \
        --expand true >"$WORK/trayer.log" 2>&1 &
    tracked TRAY_PID
}

# start_tray_probe [--bus ADDRESS] [MODE]: the status item probe (PROBE) on the display, its lines in
# $WORK/probe.log; with no StatusNotifierItem host, whatever session bus the caller has, unless given the bus of one.
# Sets PROBE_PID.
start_tray_probe() {
    local bus=(-u DBUS_SESSION_BUS_ADDRESS)
    if [ "${1:-}" = --bus ]; then
        bus=(DBUS_SESSION_BUS_ADDRESS="$2")
        shift 2
    fi
    env "${bus[@]}" QT_QPA_PLATFORM=xcb XDG_RUNTIME_DIR="$WORK" "$PROBE" "$@" >"$WORK/probe.log" 2>&1 &
    tracked PROBE_PID
}

# start_status_notifier_host: the stand-in StatusNotifierWatcher and host on a bus of its own, once it is ready; the
# bus's address in SNI_ADDRESS, what the host reads in $WORK/watcher.log. Sets WATCHER_PID.
start_status_notifier_host() {
    private_bus SNI_ADDRESS
    DBUS_SESSION_BUS_ADDRESS="$SNI_ADDRESS" "$PY" tests/ui/fake_status_notifier_watcher.py >"$WORK/watcher.log" 2>&1 &
    tracked WATCHER_PID
    show_on_failure "$WORK/watcher.log"
    await_line --while "$WATCHER_PID" 60 watcher-ready "$WORK/watcher.log" >/dev/null
}
