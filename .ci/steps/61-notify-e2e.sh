#!/usr/bin/env bash
# End to end, as root: the real kestova binary with the stand-in notification server (inline reply) on a bus of its
# own, and a card of an unregistered camera mounted in a private mount namespace. The card's notification must reach
# the server; a letter typed into it registers the camera, which shows when the card is removed again.
set -euo pipefail
cd "$(dirname "$0")/../.."
BUILD_DIR="${BUILD_DIR:-build}"
KESTOVA="${KESTOVA:-$PWD/$BUILD_DIR/src/kestova}"
FAKE="${FAKE:-$PWD/$BUILD_DIR/tests/platform/fake_notifications}"

source .ci/e2e-common.sh
export KESTOVA FAKE
enter_private_namespace 61-notify-e2e 300 "$KESTOVA" "$FAKE"

WORK="$(mktemp -d /tmp/kestova-notify-e2e.XXXXXX)"
KPID=""
FPID=""
BUS_PID=""
cleanup() {
    set +e
    [ -n "$KPID" ] && kill "$KPID" 2>/dev/null && wait "$KPID" 2>/dev/null
    [ -n "$FPID" ] && kill "$FPID" 2>/dev/null && wait "$FPID" 2>/dev/null
    [ -n "$BUS_PID" ] && kill "$BUS_PID" 2>/dev/null
    unmount_media
    rm -rf "$WORK"
}
trap cleanup EXIT

export USER=kestova-notify
export QT_QPA_PLATFORM=offscreen
export XDG_CONFIG_HOME="$WORK/config" XDG_DATA_HOME="$WORK/data" XDG_RUNTIME_DIR="$WORK/runtime"
export XDG_CACHE_HOME="$WORK/cache"
mkdir -p "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" "$XDG_RUNTIME_DIR" "$XDG_CACHE_HOME"
chmod 700 "$XDG_RUNTIME_DIR"
MEDIA="/media/$USER"
OUT="$WORK/stdout.txt"
RECORD="$WORK/notify.jsonl"

fail() {
    echo "61-notify-e2e: FAILED: $*" >&2
    echo "--- what kestova printed:" >&2
    cat "$OUT" >&2 || true
    echo "--- stderr:" >&2
    tail -n 40 "$WORK/stderr.txt" >&2 || true
    echo "--- what the server was sent:" >&2
    cat "$RECORD" >&2 || true
    exit 1
}
wait_for() { # wait_for <what is awaited> <command...>: up to 60 s, the machine may be loaded
    local what="$1"
    shift
    local deadline=$((SECONDS + 60))
    until "$@"; do
        [ "$SECONDS" -lt "$deadline" ] || fail "waited 60 s for $what"
        sleep 0.05
    done
}
# The n-th recorded Notify call as one JSON line.
notify_call() { sed -n "${1}p" "$RECORD" 2>/dev/null; }
has_calls() { [ -f "$RECORD" ] && [ "$(wc -l <"$RECORD")" -ge "$1" ]; }
field() { # field <json line> <python expression on the call c>
    python3 -c 'import json,sys; c=json.loads(sys.argv[1]); print(eval(sys.argv[2]))' "$1" "$2"
}
server() { # server <method> <arguments...>: drives the stand-in server
    dbus-send --session --print-reply --dest=org.freedesktop.Notifications /org/freedesktop/Notifications \
        "org.kestova.FakeNotifications.$1" "${@:2}" >/dev/null
}

{ read -r address; read -r BUS_PID; } < <(dbus-daemon --config-file="$PWD/.ci/session-bus.conf" --fork --print-address=1 --print-pid=1)
export DBUS_SESSION_BUS_ADDRESS="$address"
"$FAKE" --capabilities body,actions,body-markup,inline-reply --record "$RECORD" &
FPID=$!
server_up() {
    dbus-send --session --print-reply --dest=org.freedesktop.Notifications /org/freedesktop/Notifications \
        org.freedesktop.Notifications.GetServerInformation >/dev/null 2>&1
}
wait_for "the stand-in server to come up" server_up

mount -t tmpfs -o mode=755 media /media
mkdir -p "$MEDIA"

echo "61-notify-e2e: launching $KESTOVA"
"$KESTOVA" >"$OUT" 2>"$WORK/stderr.txt" &
KPID=$!
# The newer back end asks for permission during the launch.
wait_for "the permission answer" grep -qxF "Notification permission granted" "$OUT"

# mount_card <name>: a card of the unregistered camera C9999, made ready out of sight and moved into place.
mount_card() {
    local stage="$WORK/stage"
    mkdir -p "$stage" "$MEDIA/$1"
    mount -t tmpfs -o size=1m card "$stage"
    mkdir -p "$stage/MISC"
    printf '{"camera serial number":"C9999","firmware version":"HD9.01.01.60.00"}' >"$stage/MISC/Version.txt"
    mount --move "$stage" "$MEDIA/$1"
}
calls() { if [ -f "$RECORD" ]; then wc -l <"$RECORD"; else echo 0; fi; }

echo "61-notify-e2e: an unregistered camera's card"
mount_card CARD
wait_for "a notification for the unregistered card" has_calls 1
call="$(notify_call 1)"
[ "$(field "$call" 'c["summary"]')" = "GoPro Card Inserted" ] || fail "wrong summary"
[ "$(field "$call" 'c["body"]')" = "No assigned letter for CARD" ] || fail "wrong body"
# No action for a click on the notification itself; it waits for its answer, with the sound of a device event.
[ "$(field "$call" 'c["actions"]')" = "['inline-reply', 'Assign']" ] || fail "wrong actions"
[ "$(field "$call" 'c["timeout"]')" = "0" ] || fail "the unknown card's notification expires"
[ "$(field "$call" 'c["hints"].get("resident")')" = "True" ] || fail "the unknown card's notification is not resident"
[ "$(field "$call" 'c["hints"].get("sound-name")')" = "device-added" ] || fail "wrong sound for an inserted card"
[ "$(field "$call" 'c["hints"]["x-kde-reply-placeholder-text"]')" = "Enter letter assignment for this camera" ] ||
    fail "wrong placeholder"

echo "61-notify-e2e: the letter Z typed into it"
server Reply "uint32:$(field "$call" 'c["id"]')" string:Z
# Kestova keeps the new camera in memory only, and an unmount before it has taken the reply in would find the card
# unregistered. So a second card of the camera goes in and out until its removal names the letter.
probes=0
deadline=$((SECONDS + 60))
until grep -qxF "Camera Z removed from ConnectedVolumes" "$OUT"; do
    [ "$SECONDS" -lt "$deadline" ] || fail "waited 60 s for the reply to register the camera (a second card of it)"
    probes=$((probes + 1))
    before="$(calls)"
    mount_card "PROBE$probes"
    wait_for "the notification for a second card of the camera" has_calls $((before + 1))
    umount "$MEDIA/PROBE$probes"
    wait_for "the second card's removal" grep -qxF "$MEDIA/PROBE$probes" "$OUT"
done
echo "61-notify-e2e: the camera registered ($probes second cards)"
umount "$MEDIA/CARD"
wait_for "the removal of the first card" grep -qxF "$MEDIA/CARD" "$OUT"
[ "$(grep -cxF "Camera Z removed from ConnectedVolumes" "$OUT")" -eq 2 ] || fail "the first card was not listed as Z's"
# The second card's own removed notification may still be on its way: look for this one by what it says.
removed_call() {
    python3 -c 'import json, sys
calls = [c for c in map(json.loads, open(sys.argv[1]))
         if c["summary"] == "GoPro Card Removed" and c["body"] == sys.argv[2]]
if not calls:
    sys.exit(1)
print(json.dumps(calls[0]))' "$RECORD" "$(printf 'Camera Letter: Z\nVolume Path: %s/CARD' "$MEDIA")"
}
wait_for "a \"GoPro Card Removed\" notification with the first card's letter and path" removed_call >/dev/null
call="$(removed_call)"
[ "$(field "$call" 'c["actions"]')" = "[]" ] || fail "the removed notification has actions"
[ "$(field "$call" '(c["timeout"], "resident" in c["hints"])')" = "(-1, False)" ] ||
    fail "the removed notification should go as the server likes"
[ "$(field "$call" 'c["hints"].get("sound-name")')" = "device-removed" ] || fail "wrong sound for a removed card"
kill -0 "$KPID" 2>/dev/null || fail "kestova died"
echo "61-notify-e2e: passed"
