#!/usr/bin/env bash
# End to end, as root: the real kestova binary with the stand-in notification server (inline reply) on a bus of its
# own, and a card of an unregistered camera mounted in a private mount namespace. The card's notification must reach
# the server; a letter typed into it registers the camera, which shows when the card is removed again.
set -euo pipefail
cd "$(dirname "$0")/../.."

source .ci/e2e-common.sh
enter_private_namespace 61-notify-e2e 300 "$KESTOVA" "$FAKE"
work_folder notify-e2e
kestova_session kestova-notify
RECORD="$WORK/notify.jsonl"

private_bus DBUS_SESSION_BUS_ADDRESS
start_notification_server body,actions,body-markup,inline-reply
private_media

echo "61-notify-e2e: launching $KESTOVA"
start_kestova
# The newer back end asks for permission during the launch.
wait_for 60 "the permission answer" grep -qxF "Notification permission granted" "$OUT"

echo "61-notify-e2e: an unregistered camera's card"
card "$MEDIA/CARD" C9999
wait_for 60 "a notification for the unregistered card" has_calls 1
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
registered() {
    grep -qxF "Camera Z removed from ConnectedVolumes" "$OUT" && return 0
    probes=$((probes + 1))
    local before
    before="$(calls)"
    card "$MEDIA/PROBE$probes" C9999 || fail "no card at $MEDIA/PROBE$probes"
    wait_for 60 "the notification for a second card of the camera" has_calls $((before + 1))
    umount "$MEDIA/PROBE$probes" || fail "could not unmount $MEDIA/PROBE$probes"
    wait_for 60 "the second card's removal" grep -qxF "$MEDIA/PROBE$probes" "$OUT"
    return 1
}
wait_for 60 "the reply to register the camera (a second card of it)" registered
echo "61-notify-e2e: the camera registered ($probes second cards)"
umount "$MEDIA/CARD"
wait_for 60 "the removal of the first card" grep -qxF "$MEDIA/CARD" "$OUT"
[ "$(count_lines "Camera Z removed from ConnectedVolumes")" -eq 2 ] || fail "the first card was not listed as Z's"
# The second card's own removed notification may still be on its way: look for this one by what it says.
removed_call() {
    python3 -c 'import json, sys
calls = [c for c in map(json.loads, open(sys.argv[1]))
         if c["summary"] == "GoPro Card Removed" and c["body"] == sys.argv[2]]
if not calls:
    sys.exit(1)
print(json.dumps(calls[0]))' "$RECORD" "$(printf 'Camera Letter: Z\nVolume Path: %s/CARD' "$MEDIA")"
}
wait_for 60 "a \"GoPro Card Removed\" notification with the first card's letter and path" removed_call >/dev/null
call="$(removed_call)"
[ "$(field "$call" 'c["actions"]')" = "[]" ] || fail "the removed notification has actions"
[ "$(field "$call" '(c["timeout"], "resident" in c["hints"])')" = "(-1, False)" ] ||
    fail "the removed notification should go as the server likes"
[ "$(field "$call" 'c["hints"].get("sound-name")')" = "device-removed" ] || fail "wrong sound for a removed card"
kill -0 "$KPID" 2>/dev/null || fail "kestova died"
echo "61-notify-e2e: passed"
