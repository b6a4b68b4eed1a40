# shellcheck shell=bash
# Sourced by the end-to-end steps: the real kestova binary, as root, in a private mount namespace, with cards mounted
# under a /media of its own and stand-ins for udisks2 and the notification server.
# shellcheck source=.ci/lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

# The binaries under test, unless given.
KESTOVA="${KESTOVA:-$PWD/$BUILD_DIR/src/kestova}"
DEFAULTS_TOOL="${DEFAULTS_TOOL:-$PWD/$BUILD_DIR/tests/platform/kestova_e2e_defaults}"
FAKE="${FAKE:-$PWD/$BUILD_DIR/tests/platform/fake_notifications}"
export KESTOVA DEFAULTS_TOOL FAKE

# enter_private_namespace NAME SECONDS FILE...: returns only inside the namespace; outside it checks root and the
# needed binaries, then runs the calling script again there. NAMESPACE_OPTIONS adds unshare options (--net).
enter_private_namespace() {
    local name="$1" seconds="$2"
    shift 2
    local files=("$@")
    if [ "${INSIDE_PRIVATE_NAMESPACE:-}" = "1" ]; then
        return 0
    fi
    if [ "$(id -u)" -ne 0 ]; then
        echo "$name: needs root (mounts)" >&2
        exit 1
    fi
    for f in "${files[@]}"; do
        [ -x "$f" ] || { echo "$name: $f is missing; build first (scripts/test.sh)" >&2; exit 1; }
    done
    INSIDE_PRIVATE_NAMESPACE=1 exec timeout "$seconds" unshare --mount ${NAMESPACE_OPTIONS:-} --propagation private -- bash "$0"
}

# kestova_session USER: the session Kestova runs in, as USER with the offscreen platform, its XDG folders in WORK
# and no session bus unless the step starts one. What it prints goes to OUT and ERR, which failures show.
kestova_session() {
    export USER="$1" QT_QPA_PLATFORM=offscreen
    private_xdg "$WORK"
    export DBUS_SESSION_BUS_ADDRESS="unix:path=$WORK/no-bus"
    OUT="$WORK/stdout.txt"
    ERR="$WORK/stderr.txt"
    show_on_failure "$OUT" "" "what kestova printed"
    show_on_failure "$ERR" 40 "its stderr"
}

# private_media: a /media of our own, so mount --move works and the host's /media stays as it is. MEDIA is the
# user's folder in it, where a desktop mounts the cards.
private_media() {
    mount -t tmpfs -o mode=755 media /media
    MEDIA="/media/$USER"
    mkdir -p "$MEDIA"
}

# card_file SERIAL: what the camera with that serial writes into MISC/Version.txt.
card_file() { printf '{"camera serial number":"%s","firmware version":"HD9.01.01.60.00"}' "$1"; }

# exfat_card VAR IMAGE LABEL SERIAL: an exFAT card of that camera in IMAGE, on a loop device whose name goes into VAR.
exfat_card() {
    local stage="$WORK/exfat-stage"
    truncate -s 16M "$2"
    mkfs.exfat -L "$3" "$2" >/dev/null
    attach_loop "$1" "$2"
    mkdir -p "$stage"
    mount.exfat-fuse "${!1}" "$stage" >/dev/null 2>&1
    mkdir -p "$stage/MISC"
    card_file "$4" >"$stage/MISC/Version.txt"
    umount "$stage"
}

# card_holding MOUNT_POINT CONTENTS: a card whose MISC/Version.txt holds CONTENTS ("": no card file), a tmpfs made
# ready out of sight and moved into place in one step, as a card appears.
CARDS=0
card_holding() {
    CARDS=$((CARDS + 1))
    local stage="$WORK/.stage$CARDS"
    mkdir -p "$stage" "$1"
    mount -t tmpfs -o size=1m,strictatime card "$stage"
    if [ -n "$2" ]; then
        mkdir -p "$stage/MISC"
        printf '%s' "$2" >"$stage/MISC/Version.txt"
        touch -a -d @1 "$stage/MISC/Version.txt"
    fi
    mount --move "$stage" "$1"
}
# card MOUNT_POINT SERIAL: a card of that camera.
card() { card_holding "$1" "$(card_file "$2")"; }
# Kestova has read the card file once its access time moves (not there: not read).
card_read() { [ "$(stat -c %X "$1/MISC/Version.txt" 2>/dev/null || echo 1)" != 1 ]; }
# wait_read MOUNT_POINT: Kestova handles the mount table's changes in order, so once it has read the card file of
# this card, it has seen everything mounted before.
wait_read() { wait_for 60 "kestova to read $1/MISC/Version.txt" card_read "$1"; }

# start_kestova [OUT ERR]: KESTOVA with an empty data folder, its standard output and error into OUT and ERR (the
# session's, unless given); sets KPID.
start_kestova() {
    rm -rf "$XDG_DATA_HOME"
    mkdir -p "$XDG_DATA_HOME"
    "$KESTOVA" >"${1:-$OUT}" 2>"${2:-$ERR}" &
    tracked KPID
}
# wait_launched: the launch ends by starting the analytics client, which makes Kestova's data folder.
wait_launched() {
    wait_for 60 "the launch to end (Kestova's data folder)" data_folder_made
    kill -0 "$KPID" 2>/dev/null || fail "kestova is not running"
}
data_folder_made() { [ -n "$(ls -A "$XDG_DATA_HOME" 2>/dev/null)" ]; }
# launch_kestova [OUT ERR]: start_kestova, once the launch has ended.
# shellcheck disable=SC2120 # the output files are optional
launch_kestova() {
    start_kestova "$@"
    wait_launched
}
# stop_kestova [--show]: ends Kestova, which must still run, as a session's end does (SIGTERM); with --show, then
# shows what it printed.
stop_kestova() {
    kill -0 "$KPID" 2>/dev/null || fail "kestova died"
    end "$KPID"
    KPID=""
    [ "${1:-}" = --show ] || return 0
    echo "--- kestova printed:"
    cat "$OUT"
    [ ! -s "$ERR" ] || { echo "--- on stderr:"; cat "$ERR"; }
}

# What Kestova printed (OUT). count_lines LINE: how many times the line (a whole line, exactly).
count_lines() { grep -cxF -- "$1" "$OUT" || true; }
has_lines() { [ "$(count_lines "$1")" -ge "$2" ]; }
printed_times() { # printed_times LINE N: exactly N times
    WAIT_SEEN="$(count_lines "$1") times"
    [ "$(count_lines "$1")" -eq "$2" ]
}
# lines_starting PREFIX: how many lines start with PREFIX.
lines_starting() { grep -c -- "^$1" "$OUT" || true; }
has_lines_starting() { [ "$(lines_starting "$1")" -ge "$2" ]; }
# A failed rename prints a line starting so.
FAILURE_PREFIX="Error setting name resource value for volume. Error: "
failures() { lines_starting "$FAILURE_PREFIX"; }
has_failures() { [ "$(failures)" -ge "$1" ]; }
# renames: the automatic renames Kestova counted in its usage events.
renames() {
    local log="$XDG_DATA_HOME/Kestova/Kestova/usage-events.log"
    if [ -f "$log" ]; then grep -c $'\tVolume automatically renamed$' "$log" || true; else echo 0; fi
}
has_renames() { [ "$(renames)" -ge "$1" ]; }

# start_stand_in_udisks BUS OUT OPTIONS...: the stand-in udisks2 (tests/platform/fake_udisks.py) with OPTIONS on the
# bus at address BUS, once it is ready; its standard output into OUT. Sets STAND_IN_PID.
start_stand_in_udisks() {
    local bus="$1" out="$2"
    shift 2
    DBUS_SESSION_BUS_ADDRESS="$bus" "$PY" tests/platform/fake_udisks.py "$@" >"$out" &
    tracked STAND_IN_PID
    wait_for --while "$STAND_IN_PID" 60 "the stand-in udisks2 to start (ready)" grep -q '^ready' "$out"
}

# udisks Mount|Unmount [CARDS]: what a desktop's automounter asks of the stand-in on the bus at
# DBUS_SYSTEM_BUS_ADDRESS, for CARDS cards (1 unless given) inserted at once. A refusal fails the step.
udisks() {
    DBUS_SESSION_BUS_ADDRESS="$DBUS_SYSTEM_BUS_ADDRESS" "$PY" .ci/udisks/automounter.py "$1" "${2:-1}" ||
        fail "udisks2 refused the automounter's $1"
}

# start_notification_server CAPABILITIES: the stand-in notification server (FAKE) on the session bus, once it
# answers; it writes each Notify call to RECORD as a JSON line. Sets SERVER_PID.
start_notification_server() {
    "$FAKE" --capabilities "$1" --record "$RECORD" &
    tracked SERVER_PID
    show_on_failure "$RECORD" "" "what the server was sent ($(basename "$RECORD"))"
    wait_for --while "$SERVER_PID" 60 "the stand-in notification server to come up" notifications_up
}
server() { # server METHOD ARGUMENTS...: drives the stand-in server
    dbus-send --session --print-reply --dest=org.freedesktop.Notifications /org/freedesktop/Notifications \
        "org.kestova.FakeNotifications.$1" "${@:2}" >/dev/null
}
calls() { if [ -f "$RECORD" ]; then wc -l <"$RECORD"; else echo 0; fi; }
has_calls() { [ "$(calls)" -ge "$1" ]; }
# notify_call N: the N-th recorded Notify call.
notify_call() { sed -n "${1}p" "$RECORD"; }
field() { # field CALL EXPRESSION: a Python expression on the call c
    python3 -c 'import json,sys; c=json.loads(sys.argv[1]); print(eval(sys.argv[2]))' "$1" "$2"
}
