# Sourced by the steps that need an X display. Other jobs on this machine start displays too, so the number is the
# one Xvfb picks itself, and every start is awaited as the event it is, with a bound.

# start_xvfb FOLDER SECONDS [Xvfb options...]: returns once Xvfb accepts clients; sets DISPLAY and XVFB_PID.
start_xvfb() {
    local dir="$1" seconds="$2"
    shift 2
    : >"$dir/xvfb.display"
    Xvfb -displayfd 3 -nolisten tcp "$@" 3>"$dir/xvfb.display" >"$dir/xvfb.log" 2>&1 &
    XVFB_PID=$!
    local deadline=$((SECONDS + seconds))
    # Xvfb writes the number and a newline once it listens.
    until [ "$(wc -l <"$dir/xvfb.display")" -ge 1 ]; do
        if ! kill -0 "$XVFB_PID" 2>/dev/null || [ "$SECONDS" -ge "$deadline" ]; then
            echo "Xvfb reported no display within ${seconds} s:" >&2
            cat "$dir/xvfb.log" >&2
            return 1
        fi
        sleep 0.05
    done
    export DISPLAY=":$(head -n1 "$dir/xvfb.display")"
}

# wait_for_window_manager SECONDS: until a window manager has taken the display.
wait_for_window_manager() {
    local deadline=$((SECONDS + $1))
    until xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; do
        if [ "$SECONDS" -ge "$deadline" ]; then
            echo "no window manager took the display within $1 s" >&2
            return 1
        fi
        sleep 0.05
    done
}
