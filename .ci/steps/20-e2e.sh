#!/usr/bin/env bash
# End to end, as root: the real kestova binary on real mounts, inside a mount namespace of its own so nothing
# reaches the host. Cards: tmpfs folders and an exFAT image on a loop device through exfat-fuse. Checks what
# Kestova printed and what it stored.
set -euo pipefail
cd "$(dirname "$0")/../.."

source .ci/e2e-common.sh
enter_private_namespace 20-e2e 170 "$KESTOVA" "$DEFAULTS_TOOL"
work_folder e2e
kestova_session kestova-e2e

# Waits until kestova has printed the line (a whole line, exactly).
expect_line() { wait_for 60 "the line \"$1\"" grep -qxF -- "$1" "$OUT"; }
# Waits until kestova has printed the line exactly n times.
expect_count() { wait_for 60 "the line \"$1\" $2 times" printed_times "$1" "$2"; }
expect_no_line() { if grep -qxF -- "$1" "$OUT"; then fail "unexpected line \"$1\""; fi; }

# Waits until Kestova has taken in every mount-table change made so far: it reads the mount table as a whole, so once
# it has read the card file of a card mounted now, it has seen everything before. The card's file is no card file
# of a camera: Kestova says nothing about it, and it stays mounted until the end.
SYNC_N=0
sync_kestova() {
    SYNC_N=$((SYNC_N + 1))
    card_holding "$MEDIA/SYNC$SYNC_N" '{}'
    wait_read "$MEDIA/SYNC$SYNC_N"
}

private_media

# The registry: cameras A, B and C, stored the way Kestova stores it.
REGISTRY='[{"cameraLetter":"A","cameraSerial":"C3141"},{"cameraLetter":"B","cameraSerial":"C2718"},{"cameraLetter":"C","cameraSerial":"C1618"},{"cameraLetter":"D","cameraSerial":"C0001"},{"cameraLetter":"E","cameraSerial":"C0002"}]'
"$DEFAULTS_TOOL" set-data cameraList "$REGISTRY"

# exFAT card with camera C's card file, prepared before the launch.
exfat_card LOOP "$WORK/exfat.img" EXFATCARD C1618

# Mounted before the launch: a malformed card file first, then camera B's card (its name has a space).
card_holding "$MEDIA/Broken" 'this is not JSON'
card "$MEDIA/Launch Card" C2718
card_holding "$MEDIA/No Card File" ""

stored_option() { [ "$("$DEFAULTS_TOOL" get autoRenameSelected)" = "$1" ]; }
launch() { # launch <the option as it will be stored>
    echo "20-e2e: launching $KESTOVA"
    launch_kestova
    # Stored through QSettings, which writes from the event loop: it may come after the folder.
    wait_for 60 "the launch to store autoRenameSelected as $1" stored_option "$1"
    kill -0 "$KPID" 2>/dev/null || fail "kestova is not running"
}
launch false

echo "20-e2e: launch scan"
[ "$(lines_starting 'Failed to parse JSON: ')" -eq 1 ] || fail "the launch scan should print one parse failure"
grep -q '^Failed to parse JSON: .' "$OUT" || fail "the parse failure carries no description"

echo "20-e2e: a card mounted while running, then moved (a rename), then unmounted"
card "$MEDIA/CARD_A" C3141
wait_read "$MEDIA/CARD_A"
mkdir -p "$MEDIA/GOPRO_A"
mount --move "$MEDIA/CARD_A" "$MEDIA/GOPRO_A"
sync_kestova # else the unmount may come before kestova saw the move
umount "$MEDIA/GOPRO_A"
expect_line "$MEDIA/GOPRO_A"
expect_line "Camera A removed from ConnectedVolumes"
expect_no_line "$MEDIA/CARD_A"

echo "20-e2e: the card found by the launch scan (after the malformed one) is unmounted"
umount "$MEDIA/Launch Card"
expect_line "$MEDIA/Launch Card"
expect_line "Camera B removed from ConnectedVolumes"

echo "20-e2e: an exFAT card through FUSE, and a malformed card while running"
mkdir -p "$MEDIA/EXFAT CARD"
mount.exfat-fuse "$LOOP" "$MEDIA/EXFAT CARD" >/dev/null 2>&1
card_holding "$MEDIA/Broken 2" '{"camera serial number": '
wait_for 60 "a parse failure for the malformed card mounted while running" has_lines_starting 'Failed to parse JSON: ' 2
[ "$(lines_starting 'Failed to parse JSON: ')" -eq 2 ] || fail "the malformed card mounted while running printed no parse failure"
# Kestova takes in new mounts in the table's order, so it has read the exFAT card before the malformed one.
umount "$MEDIA/EXFAT CARD"
expect_line "$MEDIA/EXFAT CARD"
expect_line "Camera C removed from ConnectedVolumes"

echo "20-e2e: volumes that are no camera cards"
umount "$MEDIA/No Card File"
umount "$MEDIA/Broken"
expect_line "$MEDIA/No Card File"
expect_line "$MEDIA/Broken"
sync_kestova
[ "$(grep -c ' removed from ConnectedVolumes$' "$OUT")" -eq 3 ] || fail "only the three camera cards may be reported removed"

echo "20-e2e: what Kestova stored"
kill -0 "$KPID" 2>/dev/null || fail "kestova died"
[ "$("$DEFAULTS_TOOL" get autoRenameSelected)" = false ] || fail "autoRenameSelected should be stored as false"
[ "$("$DEFAULTS_TOOL" get cameraList)" = "$REGISTRY" ] || fail "the registry changed without a Settings window"
stop_kestova --show

# Second run: automatic renaming on, renames through a stand-in udisks2 on a private bus in place of the system
# bus (a real udisksd would need udevd, which writes onto the host). The stand-in really mounts the card here.
echo "20-e2e: automatic renaming through udisks2"
private_bus DBUS_SYSTEM_BUS_ADDRESS --session
mkdir -p "$WORK/card-d/MISC"
card_file C0001 >"$WORK/card-d/MISC/Version.txt"
start_stand_in_udisks "$DBUS_SYSTEM_BUS_ADDRESS" "$WORK/fake.out" --root "$MEDIA" --label CARD_D --mounted \
    --real-mounts "$WORK/card-d" --log "$WORK/udisks.log"

"$DEFAULTS_TOOL" set-bool autoRenameSelected true
launch true
# Mounted at launch: listed, but the launch scan never renames.
[ ! -s "$WORK/udisks.log" ] || fail "the launch scan renamed a volume: $(cat "$WORK/udisks.log")"
udisks Unmount
expect_line "$MEDIA/CARD_D"
expect_line "Camera D removed from ConnectedVolumes"
: >"$WORK/udisks.log"
udisks Mount
wait_for 60 "the stand-in udisks2 to mount the card at $MEDIA/GOPRO_D" grep -q "^Mount -> $MEDIA/GOPRO_D$" "$WORK/udisks.log"
[ "$(cat "$WORK/udisks.log")" = "$(printf 'Mount -> %s\nUnmount\nSetLabel GOPRO_D\nMount -> %s' "$MEDIA/CARD_D" "$MEDIA/GOPRO_D")" ] ||
    fail "unexpected udisks2 calls: $(cat "$WORK/udisks.log")"
wait_for 60 "a usage event for the rename in $XDG_DATA_HOME" grep -rqs 'Volume automatically renamed' "$XDG_DATA_HOME"
sync_kestova
[ "$(count_lines "$MEDIA/CARD_D")" -eq 1 ] || fail "the relabel cycle reached Kestova as an unmount"
# The card follows its new mount point: its unmount there finds it.
udisks Unmount
expect_line "$MEDIA/GOPRO_D"
expect_count "Camera D removed from ConnectedVolumes" 2 # else the renamed card was not listed at GOPRO_D

# A card udisks2 does not manage: the rename fails with the printed line, and the card keeps its real path.
card "$MEDIA/CARD_E" C0002
expect_line "${FAILURE_PREFIX}The volume at $MEDIA/CARD_E is not managed by udisks2."
umount "$MEDIA/CARD_E"
expect_line "$MEDIA/CARD_E"
expect_line "Camera E removed from ConnectedVolumes"
[ "$("$DEFAULTS_TOOL" get autoRenameSelected)" = true ] || fail "autoRenameSelected should be stored as true"
stop_kestova --show
echo "20-e2e: passed"
