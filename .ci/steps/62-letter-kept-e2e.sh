#!/usr/bin/env bash
# End to end, as root: a letter typed for an unregistered camera's card outlives the run. The real kestova binary on a
# bus of its own with the stand-in notification server, cards mounted in a private mount namespace, no Settings
# window. Twice: a server with inline reply (the letter comes in the reply), and one with buttons only (the letter is
# typed into Kestova's own input window on an Xvfb display). Each time Kestova is ended as a session's end does
# (SIGTERM), started again, and the card mounted again must be announced with its letter. The first case starts from
# a stored camera list Kestova cannot read: its bytes must be found intact beside the settings afterwards.
set -euo pipefail
cd "$(dirname "$0")/../.."
BUILD_DIR="${BUILD_DIR:-build}"
KESTOVA="${KESTOVA:-$PWD/$BUILD_DIR/src/kestova}"
FAKE="${FAKE:-$PWD/$BUILD_DIR/tests/platform/fake_notifications}"
DEFAULTS_TOOL="${DEFAULTS_TOOL:-$PWD/$BUILD_DIR/tests/platform/kestova_e2e_defaults}"

source .ci/e2e-common.sh
export KESTOVA FAKE DEFAULTS_TOOL
enter_private_namespace 62-letter-kept-e2e 170 "$KESTOVA" "$FAKE" "$DEFAULTS_TOOL"

WORK="$(mktemp -d /tmp/kestova-letter-e2e.XXXXXX)"
KPID=""
FPID=""
BUS_PID=""
XVFB_PID=""
cleanup() {
    set +e
    [ -n "$KPID" ] && kill "$KPID" 2>/dev/null && wait "$KPID" 2>/dev/null
    [ -n "$FPID" ] && kill "$FPID" 2>/dev/null && wait "$FPID" 2>/dev/null
    [ -n "$XVFB_PID" ] && kill "$XVFB_PID" 2>/dev/null && wait "$XVFB_PID" 2>/dev/null
    [ -n "$BUS_PID" ] && kill "$BUS_PID" 2>/dev/null
    unmount_media
    rm -rf "$WORK"
}
trap cleanup EXIT

export USER=kestova-letter
MEDIA="/media/$USER"
CASE=""
RECORD=""

fail() {
    echo "62-letter-kept-e2e ($CASE): FAILED: $*" >&2
    for f in "$WORK"/run*.out "$WORK"/run*.err "$RECORD" "$WORK/xvfb.log"; do
        [ -f "$f" ] && { echo "--- $(basename "$f"):" >&2; tail -n 40 "$f" >&2; }
    done
    exit 1
}
wait_for() { # wait_for <description> <command...>: up to 20 s, the machine may be busy
    local what="$1"
    shift
    for _ in $(seq 400); do
        "$@" && return 0
        sleep 0.05
    done
    fail "$what"
}
has_calls() { [ -f "$RECORD" ] && [ "$(wc -l <"$RECORD")" -ge "$1" ]; }
field() { # field <n-th Notify call> <python expression on the call c>
    python3 -c 'import json,sys; c=json.loads(sys.argv[1]); print(eval(sys.argv[2]))' "$(sed -n "${1}p" "$RECORD")" "$2"
}
server() { # server <method> <arguments...>: drives the stand-in server
    dbus-send --session --print-reply --dest=org.freedesktop.Notifications /org/freedesktop/Notifications \
        "org.kestova.FakeNotifications.$1" "${@:2}" >/dev/null
}
server_up() {
    dbus-send --session --print-reply --dest=org.freedesktop.Notifications /org/freedesktop/Notifications \
        org.freedesktop.Notifications.GetServerInformation >/dev/null 2>&1
}
# The stored list holds exactly the cameras given as serial:letter, in order.
stored_is() {
    "$DEFAULTS_TOOL" get cameraList 2>/dev/null | python3 -c '
import json, sys
try:
    got = [c["cameraSerial"] + ":" + c.get("cameraLetter", "<none>") for c in json.loads(sys.stdin.read())]
except Exception:
    sys.exit(1)
sys.exit(0 if got == sys.argv[1:] else 1)' "$@"
}

RUN=0
data_folder_made() { [ -n "$(ls -A "$XDG_DATA_HOME")" ]; }
launch() {
    RUN=$((RUN + 1))
    rm -rf "$XDG_DATA_HOME"
    mkdir -p "$XDG_DATA_HOME"
    "$KESTOVA" >"$WORK/run$RUN.out" 2>"$WORK/run$RUN.err" &
    KPID=$!
    # The launch ends by starting the analytics client, which makes Kestova's data folder.
    wait_for "the launch never finished" data_folder_made
}
end_session() {
    kill -TERM "$KPID"
    wait "$KPID" 2>/dev/null || true
    KPID=""
}
STAGE_N=0
mount_card() { # mount_card <serial>: a card of that camera at $MEDIA/CARD, made out of sight and moved in at once
    STAGE_N=$((STAGE_N + 1))
    local stage="$WORK/stage$STAGE_N"
    mkdir -p "$stage" "$MEDIA/CARD"
    mount -t tmpfs -o size=1m card "$stage"
    mkdir -p "$stage/MISC"
    printf '{"camera serial number":"%s","firmware version":"HD9.01.01.60.00"}' "$1" >"$stage/MISC/Version.txt"
    mount --move "$stage" "$MEDIA/CARD"
}

# run_case <name> <Qt platform> <server capabilities> <how the letter is typed: reply|window> <serial>
run_case() {
    CASE="$1"
    local capabilities="$3" how="$4" serial="$5"
    export QT_QPA_PLATFORM="$2"
    export XDG_CONFIG_HOME="$WORK/$CASE/config" XDG_DATA_HOME="$WORK/$CASE/data"
    export XDG_RUNTIME_DIR="$WORK/$CASE/runtime" XDG_CACHE_HOME="$WORK/$CASE/cache"
    mkdir -p "$XDG_CONFIG_HOME" "$XDG_RUNTIME_DIR" "$XDG_CACHE_HOME"
    chmod 700 "$XDG_RUNTIME_DIR"
    RECORD="$WORK/$CASE.jsonl"
    "$FAKE" --capabilities "$capabilities" --record "$RECORD" &
    FPID=$!
    wait_for "the stand-in server never came up" server_up

    local unreadable=""
    if [ "$how" = reply ]; then
        # A list this version cannot read: a number as a letter.
        unreadable='[{"cameraSerial":"C0001","cameraLetter":7}]'
        "$DEFAULTS_TOOL" set-data cameraList "$unreadable"
    fi

    echo "62-letter-kept-e2e ($CASE): first run, an unregistered camera's card"
    launch
    mount_card "$serial"
    wait_for "no notification for the unregistered card" has_calls 1
    [ "$(field 1 'c["summary"]')" = "GoPro Card Inserted" ] || fail "wrong summary"
    [ "$(field 1 'c["body"]')" = "No assigned letter for CARD" ] || fail "wrong body"
    local id
    id="$(field 1 'c["id"]')"
    if [ "$how" = reply ]; then
        [ "$(field 1 '"inline-reply" in c["actions"]')" = True ] || fail "no inline reply offered"
        server Reply "uint32:$id" string:Q
    else
        [ "$(field 1 '"reply" in c["actions"]')" = True ] || fail "no reply button offered"
        server Invoke "uint32:$id" string:reply
        local window
        window="$(timeout 20 xdotool search --sync --onlyvisible --name '^GoPro Card Inserted$' | head -n 1)" ||
            fail "the input window never showed"
        timeout 20 xdotool windowfocus --sync "$window" || fail "the input window could not take the keyboard"
        # Return on the empty field first: it must send nothing, so only the Q below may be registered.
        xdotool key Return
        xdotool type Q
        xdotool key Return
    fi
    wait_for "the letter never reached the stored list (without a Settings window)" stored_is "$serial:Q"
    if [ -n "$unreadable" ]; then
        local kept
        kept="$(sed -n 's/^The stored camera list could not be read; it is kept unchanged in //p' "$WORK/run$RUN.err")"
        [ -n "$kept" ] || fail "standard error does not say where the unreadable list is"
        [ "$(dirname "$kept")" = "$XDG_CONFIG_HOME/Kestova" ] || fail "the unreadable list is not beside the settings"
        cmp -s "$kept" <(printf '%s' "$unreadable") || fail "the unreadable list was not kept intact"
    fi
    end_session
    umount "$MEDIA/CARD"

    echo "62-letter-kept-e2e ($CASE): second run, the same card again"
    launch
    mount_card "$serial"
    wait_for "no notification for the card at the second run" has_calls 2
    [ "$(field 2 'c["summary"]')" = "GoPro Card Inserted" ] || fail "wrong summary at the second run"
    [ "$(field 2 'c["body"]')" = "$(printf 'Camera Letter: Q\nVolume Path: %s/CARD' "$MEDIA")" ] ||
        fail "the card is not announced with its letter at the second run"
    if [ -n "$unreadable" ]; then
        [ "$(ls "$XDG_CONFIG_HOME/Kestova" | grep -c '^cameraList\.unreadable-')" -eq 1 ] || fail "not one copy aside"
        cmp -s "$kept" <(printf '%s' "$unreadable") || fail "the copy aside changed"
        ! grep -q "could not be read" "$WORK/run$RUN.err" || fail "the stored list is still unreadable"
    fi
    kill -0 "$KPID" 2>/dev/null || fail "kestova died"
    end_session
    umount "$MEDIA/CARD"
    kill "$FPID" && wait "$FPID" 2>/dev/null || true
    FPID=""
}

{ read -r address; read -r BUS_PID; } < <(dbus-daemon --config-file="$PWD/.ci/session-bus.conf" --fork --print-address=1 --print-pid=1)
export DBUS_SESSION_BUS_ADDRESS="$address"
mount -t tmpfs -o mode=755 media /media
mkdir -p "$MEDIA"

run_case inline-reply offscreen body,actions,body-markup,inline-reply reply C70001

# The input window needs a display: Xvfb picks a free number itself and writes it to the given descriptor.
CASE=xvfb
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$WORK/display" >"$WORK/xvfb.log" 2>&1 &
XVFB_PID=$!
display_known() { [ -n "$(head -n 1 "$WORK/display")" ]; }
wait_for "Xvfb did not start" display_known
export DISPLAY=":$(head -n 1 "$WORK/display")"
run_case buttons-only xcb body,actions,body-markup window C70002

echo "62-letter-kept-e2e: passed"
