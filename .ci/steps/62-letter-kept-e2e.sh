#!/usr/bin/env bash
# End to end, as root: a letter typed for an unregistered camera's card outlives the run. The real kestova binary on a
# bus of its own with the stand-in notification server, cards mounted in a private mount namespace, no Settings
# window. Twice: a server with inline reply (the letter comes in the reply), and one with buttons only (the letter is
# typed into Kestova's own input window on an Xvfb display). Each time Kestova is ended as a session's end does
# (SIGTERM), started again, and the card mounted again must be announced with its letter. The first case starts from
# a stored camera list Kestova cannot read: its bytes must be found intact beside the settings afterwards.
set -euo pipefail
cd "$(dirname "$0")/../.."

source .ci/e2e-common.sh
source .ci/x-display.sh
enter_private_namespace 62-letter-kept-e2e 170 "$KESTOVA" "$FAKE" "$DEFAULTS_TOOL"
work_folder letter-e2e

export USER=kestova-letter
RECORD=""
show_on_failure "$WORK/run*.out" 40
show_on_failure "$WORK/run*.err" 40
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
launch() {
    RUN=$((RUN + 1))
    launch_kestova "$WORK/run$RUN.out" "$WORK/run$RUN.err"
}

# run_case <name> <Qt platform> <server capabilities> <how the letter is typed: reply|window> <serial>
run_case() {
    local case="$1" capabilities="$3" how="$4" serial="$5"
    STEP="62-letter-kept-e2e ($case)"
    export QT_QPA_PLATFORM="$2"
    private_xdg "$WORK/$case"
    RECORD="$WORK/$case.jsonl"
    start_notification_server "$capabilities"

    local unreadable=""
    if [ "$how" = reply ]; then
        # A list this version cannot read: a number as a letter.
        unreadable='[{"cameraSerial":"C0001","cameraLetter":7}]'
        "$DEFAULTS_TOOL" set-data cameraList "$unreadable"
    fi

    echo "62-letter-kept-e2e ($case): first run, an unregistered camera's card"
    launch
    card "$MEDIA/CARD" "$serial"
    wait_for 60 "a notification for the unregistered card" has_calls 1
    local call id
    call="$(notify_call 1)"
    [ "$(field "$call" 'c["summary"]')" = "GoPro Card Inserted" ] || fail "wrong summary"
    [ "$(field "$call" 'c["body"]')" = "No assigned letter for CARD" ] || fail "wrong body"
    id="$(field "$call" 'c["id"]')"
    if [ "$how" = reply ]; then
        [ "$(field "$call" '"inline-reply" in c["actions"]')" = True ] || fail "no inline reply offered"
        server Reply "uint32:$id" string:Q
    else
        [ "$(field "$call" '"reply" in c["actions"]')" = True ] || fail "no reply button offered"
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
    wait_for 60 "the letter to reach the stored list (without a Settings window)" stored_is "$serial:Q"
    if [ -n "$unreadable" ]; then
        local kept
        kept="$(sed -n 's/^The stored camera list could not be read; it is kept unchanged in //p' "$WORK/run$RUN.err")"
        [ -n "$kept" ] || fail "standard error does not say where the unreadable list is"
        [ "$(dirname "$kept")" = "$XDG_CONFIG_HOME/Kestova" ] || fail "the unreadable list is not beside the settings"
        cmp -s "$kept" <(printf '%s' "$unreadable") || fail "the unreadable list was not kept intact"
    fi
    stop_kestova
    umount "$MEDIA/CARD"

    echo "62-letter-kept-e2e ($case): second run, the same card again"
    launch
    card "$MEDIA/CARD" "$serial"
    wait_for 60 "a notification for the card at the second run" has_calls 2
    call="$(notify_call 2)"
    [ "$(field "$call" 'c["summary"]')" = "GoPro Card Inserted" ] || fail "wrong summary at the second run"
    [ "$(field "$call" 'c["body"]')" = "$(printf 'Camera Letter: Q\nVolume Path: %s/CARD' "$MEDIA")" ] ||
        fail "the card is not announced with its letter at the second run"
    if [ -n "$unreadable" ]; then
        [ "$(ls "$XDG_CONFIG_HOME/Kestova" | grep -c '^cameraList\.unreadable-')" -eq 1 ] || fail "not one copy aside"
        cmp -s "$kept" <(printf '%s' "$unreadable") || fail "the copy aside changed"
        ! grep -q "could not be read" "$WORK/run$RUN.err" || fail "the stored list is still unreadable"
    fi
    stop_kestova
    umount "$MEDIA/CARD"
    end "$SERVER_PID"
}

private_bus DBUS_SESSION_BUS_ADDRESS
private_media

run_case inline-reply offscreen body,actions,body-markup,inline-reply reply C70001

# The input window needs a display.
STEP="62-letter-kept-e2e (xvfb)"
start_xvfb 20 -screen 0 1024x768x24
run_case buttons-only xcb body,actions,body-markup window C70002

echo "62-letter-kept-e2e: passed"
