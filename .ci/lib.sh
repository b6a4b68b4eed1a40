# shellcheck shell=bash
# Sourced by the CI steps: a work folder whose clean-up ends every process the step started, one failure that says
# what failed and shows the logs that explain it, one bounded wait, and the private session services. Other jobs
# share this machine: only processes, loop devices and mounts of the step's own are ever touched.
[ -z "${KESTOVA_CI_LIB:-}" ] || return 0
KESTOVA_CI_LIB=1

STEP="${STEP:-$(basename "$0" .sh)}" # the name failures are reported under
WORK=""
PIDS=()         # ended by the clean-up, last started first
LOOPS=()        # detached by the clean-up
CLEANUPS=()     # functions of the step's own, run by the clean-up once the processes are gone
FAILURE_LOGS=() # shown by fail, in this order
POLL_SECONDS=0.05
BUILD_DIR="${BUILD_DIR:-build}" # the build folder under test
# shellcheck disable=SC2034 # the steps' own
PY=/usr/bin/python3 # Debian's own interpreter: it has python3-dbus and python3-gi

# work_folder NAME: makes WORK, a folder of the step's own, and the clean-up that leaves nothing behind.
work_folder() {
    WORK="$(mktemp -d "/tmp/kestova-$1.XXXXXX")"
    trap ci_cleanup EXIT
}

ci_cleanup() {
    # A process ended just after it was started may still be a copy of this shell, with this trap.
    [ "$BASHPID" = "$$" ] || return 0
    set +e
    local i
    # A stopped process is let go before any is ended: another may be waiting for it.
    for ((i = ${#PIDS[@]} - 1; i >= 0; i--)); do kill -CONT "${PIDS[i]}" 2>/dev/null; done
    for ((i = ${#PIDS[@]} - 1; i >= 0; i--)); do kill "${PIDS[i]}" 2>/dev/null && wait "${PIDS[i]}" 2>/dev/null; done
    for ((i = ${#CLEANUPS[@]} - 1; i >= 0; i--)); do "${CLEANUPS[i]}"; done
    # Mounts only inside the private namespace; lazily, since whatever a failed step left goes with it anyway.
    if [ "${INSIDE_PRIVATE_NAMESPACE:-}" = 1 ]; then
        local m
        for m in $(awk -v w="$WORK/" '$5 ~ "^/media(/|$)" || index($5, w) == 1 {print $5}' /proc/self/mountinfo |
            sort -r); do
            umount -l "$(printf '%b' "$m")" 2>/dev/null
        done
    fi
    for i in "${LOOPS[@]}"; do losetup -d "$i"; done
    [ -z "$WORK" ] || rm -rf "$WORK"
}

# tracked [VAR]: called right after "COMMAND &": the clean-up ends that process; its PID goes into VAR too.
tracked() {
    PIDS+=("$!")
    [ "$#" -eq 0 ] || printf -v "$1" '%s' "$!"
}

# at_cleanup FUNCTION: the clean-up calls it too, after the processes have been ended (last added first).
at_cleanup() { CLEANUPS+=("$1"); }

# end PID [SIGNAL]: ends a process of ours, which the clean-up then leaves alone (its number may be reused).
end() {
    kill "-${2:-TERM}" "$1" 2>/dev/null || true
    finished "$1" || true
}
# finished PID: waits for a process of ours that ends by itself; returns its status.
finished() {
    local status=0 kept=() p
    wait "$1" 2>/dev/null || status=$?
    for p in "${PIDS[@]}"; do [ "$p" = "$1" ] || kept+=("$p"); done
    PIDS=("${kept[@]}")
    return "$status"
}

# attach_loop VAR IMAGE: attaches IMAGE to a free loop device, whose name goes into VAR.
attach_loop() {
    local device
    device="$(losetup -f --show "$2")"
    LOOPS+=("$device")
    printf -v "$1" '%s' "$device"
}

# show_on_failure FILES [LAST_LINES] [LABEL]: fail shows the files (a pattern, matched then) under LABEL or their
# names, whole or their last lines.
show_on_failure() { FAILURE_LOGS+=("$1"$'\x1f'"${2:-}"$'\x1f'"${3:-}"); }

# fail MESSAGE: ends the step, saying what failed.
fail() {
    echo "$STEP: FAILED: $*" >&2
    local entry pattern lines label f
    local -A shown=()
    for entry in "${FAILURE_LOGS[@]}"; do
        IFS=$'\x1f' read -r pattern lines label <<<"$entry"
        while IFS= read -r f; do
            [ -s "$f" ] && [ -z "${shown[$f]:-}" ] || continue
            shown[$f]=1
            echo "--- ${label:-$(basename "$f")}:" >&2
            if [ -n "$lines" ]; then tail -n "$lines" "$f" >&2; else cat "$f" >&2; fi
        done < <(compgen -G "$pattern")
    done
    exit 1
}

now_ms() {
    local us="${EPOCHREALTIME//[!0-9]/}"
    echo $((us / 1000))
}

# wait_for [--while PID] SECONDS "what is awaited" COMMAND...: runs COMMAND until it succeeds, for SECONDS at the
# most (the machine may be loaded), else fails the step saying what it waited for. With --while, it gives up as soon
# as process PID has ended without COMMAND succeeding. COMMAND may leave what it last saw in WAIT_SEEN for the
# failure to show, and may act before it looks (a probe). It runs with errexit off, as any condition does.
wait_for() {
    local pid=""
    if [ "$1" = --while ]; then
        pid="$2"
        shift 2
    fi
    local seconds="$1" what="$2" alive
    shift 2
    local deadline=$((${EPOCHREALTIME//[!0-9]/} + seconds * 1000000))
    WAIT_SEEN=""
    while :; do
        alive=1
        [ -z "$pid" ] || kill -0 "$pid" 2>/dev/null || alive=0
        "$@" && return 0
        [ "$alive" = 1 ] || fail "$what: the process ended first${WAIT_SEEN:+; last seen: $WAIT_SEEN}"
        [ "${EPOCHREALTIME//[!0-9]/}" -lt "$deadline" ] ||
            fail "waited $seconds s for $what${WAIT_SEEN:+; last seen: $WAIT_SEEN}"
        sleep "$POLL_SECONDS"
    done
}

# nth_line WORD FILE [N]: the N-th line (default the first) of FILE whose first word is WORD.
nth_line() { grep -E "^$1( |\$)" "$2" 2>/dev/null | sed -n "${3:-1}p"; }
has_nth_line() { [ -n "$(nth_line "$@")" ]; }
# await_line [--while PID] SECONDS WORD FILE [N]: waits for that line, and prints it.
await_line() {
    local watch=()
    if [ "$1" = --while ]; then
        watch=(--while "$2")
        shift 2
    fi
    wait_for "${watch[@]}" "$1" "line ${4:-1} \"$2 ...\" in $(basename "$3")" has_nth_line "$2" "$3" "${4:-1}"
    nth_line "$2" "$3" "${4:-1}"
}

# private_xdg FOLDER: the XDG folders of a session of our own, under FOLDER.
private_xdg() {
    export XDG_CONFIG_HOME="$1/config" XDG_DATA_HOME="$1/data" XDG_RUNTIME_DIR="$1/runtime" XDG_CACHE_HOME="$1/cache"
    mkdir -p "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" "$XDG_RUNTIME_DIR" "$XDG_CACHE_HOME"
    chmod 700 "$XDG_RUNTIME_DIR"
}

# private_bus VAR [dbus-daemon options]: a bus of our own (by default with .ci/session-bus.conf); its address is
# exported as VAR, its process is BUS_PID.
private_bus() {
    local var="$1" address
    shift
    [ "$#" -gt 0 ] || set -- --config-file="$PWD/.ci/session-bus.conf"
    { read -r address && read -r BUS_PID; } < <(dbus-daemon "$@" --fork --print-address=1 --print-pid=1) ||
        fail "dbus-daemon did not start"
    PIDS+=("$BUS_PID")
    export "$var=$address"
}

# notifications_up: something owns org.freedesktop.Notifications on the session bus and answers.
notifications_up() {
    dbus-send --session --print-reply --dest=org.freedesktop.Notifications /org/freedesktop/Notifications \
        org.freedesktop.Notifications.GetServerInformation >/dev/null 2>&1
}
