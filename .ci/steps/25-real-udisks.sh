#!/usr/bin/env bash
# End to end against the real udisks2 daemon, as root. Debian's udisks2 packages are downloaded and unpacked, never
# installed (the install triggers udev on every block device of the host). Inside private mount and network
# namespaces: udisksd on a system bus of its own, an exFAT card (and a FAT one for label rules) on loop devices that
# only it knows of, a relay of ours in udevd's place (.ci/udisks/uevent-relay.py), a desktop's automounter
# (.ci/udisks/desktop.py), and the real kestova renaming the card. Then the same calls go to the real daemon and to
# the stand-in of the tests, whose answers must match. The log shows every Filesystem call and udisks2's answer.
set -euo pipefail
cd "$(dirname "$0")/../.."
source .ci/e2e-common.sh
DEBS="${KESTOVA_UDISKS_DEBS:-$PWD/$BUILD_DIR/udisks2-debs}"
PACKAGES=(udisks2 libudisks2-0 libblockdev2 libblockdev-utils2 libblockdev-fs2 libblockdev-loop2 libblockdev-part2
    libblockdev-part-err2 libblockdev-swap2 libatasmart4 libparted2 libparted-fs-resize0 dosfstools)
# A bound for the whole step; each wait inside has its own, shorter one.
STEP_SECONDS=600

export DEBS

if [ "${INSIDE_PRIVATE_NAMESPACE:-}" != "1" ]; then
    [ "$(id -u)" -eq 0 ] || { echo "25-real-udisks: needs root (mounts)" >&2; exit 1; }
    mkdir -p "$DEBS"
    missing=()
    for p in "${PACKAGES[@]}"; do compgen -G "$DEBS/${p}_*.deb" >/dev/null || missing+=("$p"); done
    if [ "${#missing[@]}" -gt 0 ]; then
        echo "25-real-udisks: downloading ${missing[*]}"
        get() { (cd "$DEBS" && apt-get download -q -o APT::Sandbox::User=root "${missing[@]}"); }
        # Stale package lists name versions the archive no longer has.
        get || { apt-get -o DPkg::Lock::Timeout=600 update -q && get; } || {
            echo "25-real-udisks: FAILED: could not download the udisks2 packages from the Debian archive" >&2
            exit 1
        }
    fi
fi
NAMESPACE_OPTIONS=--net enter_private_namespace 25-real-udisks "$STEP_SECONDS" "$KESTOVA" "$DEFAULTS_TOOL"

work_folder udisks
# The overlays hold files of the work folder.
unmount_overlays() { for m in /var/lib /etc /usr; do grep -q " $m overlay " /proc/self/mounts && umount -l "$m"; done; }
at_cleanup unmount_overlays

kestova_session root
show_on_failure "$WORK/calls.log" "" "Filesystem calls and udisks2's answers"
show_on_failure "$WORK/udisksd.log" 60 udisksd
show_on_failure "$WORK/relay.log" 20 relay
# What a desktop asks of udisks2 for the card; udisks2's answer goes into the log.
desktop() { "$PY" .ci/udisks/desktop.py "$LOOP" "$@" | tee -a "$WORK/desktop.log"; }
mounted_at() { # the card, and nothing else, mounted there
    awk -v at="$1" -v dev="$LOOP" '{ for (i = 7; $i != "-"; i++); if ($5 == at && $(i + 2) == dev) found = 1 }
        END { exit !found }' /proc/self/mountinfo
}
disk_label() { blkid -p -s LABEL -o value "$LOOP"; }
# Every line "$1" that kestova printed is followed by the line "$2".
always_followed() { awk -v a="$1" -v b="$2" 'prev == a && $0 != b { bad = 1 } { prev = $0 } END { exit bad || prev == a }' "$OUT"; }

echo "25-real-udisks: the private root"
ROOT="$WORK/root"
mkdir -p "$ROOT"
for deb in "$DEBS"/*.deb; do dpkg-deb -x "$deb" "$ROOT"; done
# Older packages still ship /sbin and /lib: merge them into usr, which is what the overlay adds.
for d in sbin lib; do
    [ -d "$ROOT/$d" ] || continue
    mkdir -p "$ROOT/usr/$d"
    cp -a "$ROOT/$d/." "$ROOT/usr/$d/"
    rm -rf "${ROOT:?}/$d"
done
# The kernel has no exFAT driver: udisks2's "mount -t exfat" must reach the FUSE one.
ln -sf /usr/sbin/mount.exfat-fuse "$ROOT/usr/sbin/mount.exfat"
mount -t tmpfs -o mode=755 run /run
private_media
mount -t overlay overlay -o "ro,lowerdir=$ROOT/usr:/usr" /usr
mount -t overlay overlay -o "ro,lowerdir=$ROOT/etc:/etc" /etc
mkdir -p "$WORK/var-lib/upper" "$WORK/var-lib/work"
mount -t overlay overlay -o "lowerdir=/var/lib,upperdir=$WORK/var-lib/upper,workdir=$WORK/var-lib/work" /var/lib
[ -x /usr/libexec/udisks2/udisksd ] || fail "the unpacked packages hold no udisksd"

echo "25-real-udisks: an exFAT card of camera S1"
exfat_card LOOP "$WORK/card.img" CARD S1
# A FAT card too, for the label rules only: without vfat in the kernel it cannot be mounted.
truncate -s 16M "$WORK/fat.img"
/usr/sbin/mkfs.fat -n CARD "$WORK/fat.img" >/dev/null
attach_loop FATLOOP "$WORK/fat.img"
echo "25-real-udisks: exFAT card on $LOOP, FAT card on $FATLOOP"

private_bus DBUS_SYSTEM_BUS_ADDRESS --config-file="$PWD/.ci/udisks/system-bus.conf"

"$PY" .ci/udisks/uevent-relay.py "$LOOP" "$FATLOOP" >"$WORK/relay.log" 2>&1 &
tracked
await_line --while $! 60 relay-ready "$WORK/relay.log" >/dev/null
"$PY" .ci/udisks/desktop.py - monitor >"$WORK/calls.log" 2>&1 &
tracked
await_line --while $! 60 monitor-ready "$WORK/calls.log" >/dev/null
/usr/libexec/udisks2/udisksd >"$WORK/udisksd.log" 2>&1 &
tracked
desktop wait=120 || fail "udisksd never listed the card"
"$PY" .ci/udisks/desktop.py "$FATLOOP" wait=120 || fail "udisksd never listed the FAT card"
desktop show || fail "udisks2 does not list the card"

echo "25-real-udisks: launching $KESTOVA (camera S1 = A, automatic renaming on)"
"$DEFAULTS_TOOL" set-data cameraList '[{"cameraLetter":"A","cameraSerial":"S1"}]'
"$DEFAULTS_TOOL" set-bool autoRenameSelected true
launch_kestova

for round in 1 2 3; do
    echo "25-real-udisks: round $round: the automounter mounts the card, kestova renames it"
    desktop mount || fail "the automounter could not mount the card"
    wait_for 120 "usage event $round \"Volume automatically renamed\"" has_renames "$round"
    wait_for 60 "the card at $MEDIA/GOPRO_A" mounted_at "$MEDIA/GOPRO_A"
    [ "$(disk_label)" = GOPRO_A ] || fail "the label on the card is \"$(disk_label)\", not GOPRO_A"
    [ "$(renames)" -eq "$round" ] || fail "$(renames) usage events after round $round"
    [ "$(count_lines "$MEDIA/CARD")" -eq 0 ] || fail "the relabel cycle reached kestova as an unmount"
    [ "$(failures)" -eq 0 ] || fail "kestova reported a failed rename"
    desktop show || fail "udisks2 does not list the card"
    echo "25-real-udisks: round $round: the card is ejected"
    desktop unmount || fail "the card could not be unmounted"
    wait_for 60 "the line \"Camera A removed from ConnectedVolumes\" ($round)" \
        has_lines "Camera A removed from ConnectedVolumes" "$round"
    [ "$(count_lines "$MEDIA/GOPRO_A")" -eq "$round" ] || fail "kestova did not follow the card to $MEDIA/GOPRO_A"
    always_followed "$MEDIA/GOPRO_A" "Camera A removed from ConnectedVolumes" ||
        fail "\"$MEDIA/GOPRO_A\" not followed by \"Camera A removed from ConnectedVolumes\""
    desktop set-label=CARD || fail "could not give the card its old label back"
done

# The failure paths: each must leave the card mounted where it was, listed there, with its old label.
stays() { # stays <failures printed so far> <renames counted so far>: after a failed rename
    wait_for 60 "rename failure $1 (a line \"$FAILURE_PREFIX...\")" has_failures "$1"
    wait_for 60 "the card back at $MEDIA/CARD" mounted_at "$MEDIA/CARD"
    [ "$(failures)" -eq "$1" ] || fail "$(failures) rename failures printed, not $1"
    [ "$(disk_label)" = CARD ] || fail "the label on the card is \"$(disk_label)\", not CARD"
    [ "$(renames)" -eq "$2" ] || fail "a failed rename was counted as a rename"
    desktop show || fail "udisks2 does not list the card"
}
read_only_of() { "$PY" .ci/udisks/desktop.py "$1" show | grep -q "read-only=$2"; }
set_read_only() { # set_read_only DEVICE yes|no: as the kernel tells of a card's lock switch
    blockdev "$([ "$2" = yes ] && echo --setro || echo --setrw)" "$1"
    echo change >"/sys/class/block/${1#/dev/}/uevent"
    wait_for 60 "udisks2 to see $1 read-only=$2" read_only_of "$1" "$2"
}
ejected_from_card() { # ejected_from_card <letter> <how many times so far>
    desktop unmount || fail "the card could not be unmounted"
    wait_for 60 "the line \"Camera $1 removed from ConnectedVolumes\"" has_lines "Camera $1 removed from ConnectedVolumes" "$2"
    [ "$(count_lines "$MEDIA/CARD")" -eq "$2" ] || fail "the card was not listed at $MEDIA/CARD"
    always_followed "$MEDIA/CARD" "Camera $1 removed from ConnectedVolumes" ||
        fail "\"$MEDIA/CARD\" not followed by \"Camera $1 removed from ConnectedVolumes\""
}

# A process of ours keeps the card file open (its standard input) until ended.
hold_card_file() {
    # shellcheck disable=SC2217 # the redirection is the point
    sleep 3600 <"$MEDIA/CARD/MISC/Version.txt" &
    tracked HOLDER
}

echo "25-real-udisks: a file held open on the card: the unmount is refused"
kill -STOP "$KPID" # so the file is open before kestova hears of the mount
desktop mount || fail "the automounter could not mount the card"
hold_card_file
holding() { [ "$(readlink "/proc/$HOLDER/fd/0")" = "$MEDIA/CARD/MISC/Version.txt" ]; }
wait_for 60 "a process to open the card file" holding
kill -CONT "$KPID"
stays 1 3
end "$HOLDER"
ejected_from_card A 1

echo "25-real-udisks: a read-only card: the new label cannot be written"
set_read_only "$LOOP" yes
desktop mount || fail "the automounter could not mount the read-only card"
stays 2 3
ejected_from_card A 2
set_read_only "$LOOP" no
stop_kestova --show

echo "25-real-udisks: a label exFAT refuses (GOPRO_ABCDEF: twelve characters)"
"$DEFAULTS_TOOL" set-data cameraList '[{"cameraLetter":"ABCDEF","cameraSerial":"S1"}]'
launch_kestova
desktop mount || fail "the automounter could not mount the card"
stays 1 0
ejected_from_card ABCDEF 1
stop_kestova --show

# The stand-in (tests/platform/fake_udisks.py) must answer as the real daemon does: the same calls to both, the
# answers compared with the device, the mount folder and the timings taken out.
echo "25-real-udisks: the stand-in udisks2 against the real one"
# answers DEVICE MOUNT_FOLDER ACTION...: udisks2's answer to each action (mount, set-label=LABEL, ...).
answers() {
    local device="$1" media="$2"
    shift 2
    { "$PY" .ci/udisks/desktop.py "$device" "$@" || true; } |
        sed -e "s|$device|DEVICE|g" -e "s|$media|MEDIA|g" -e 's/ ([0-9]* ms)$//'
}
FAKES=0
# stand_in_answers "FAKE OPTIONS" CALL...: the same from a fresh stand-in on a bus of its own.
stand_in_answers() {
    local options="$1" dir bus
    shift
    FAKES=$((FAKES + 1))
    dir="$WORK/stand-in-$FAKES"
    mkdir -p "$dir/media"
    private_bus bus --session
    # shellcheck disable=SC2086 # the options are words
    start_stand_in_udisks "$bus" "$dir/out" --root "$dir/media" --log "$dir/calls.log" $options
    DBUS_SYSTEM_BUS_ADDRESS="$bus" answers /dev/loop7 "$dir/media" "$@"
    end "$STAND_IN_PID"
    end "$BUS_PID"
}
# compare WHAT REAL_FILE STAND_IN_FILE
compare() {
    echo "-- $1: the real udisks2 answers"
    cat "$2"
    diff -u --label "real udisks2" --label "stand-in" "$2" "$3" || fail "the stand-in answers otherwise: $1"
}

EXFAT_CALLS=(unmount mount mount set-label=X unmount set-label=GOPRO_ABCDEF set-label=ÉÉÉÉÉÉÉÉÉÉÉ
    set-label=GOPRO_A😀😀 set-label=A/B mount unmount set-label= mount unmount set-label=CARD show)
answers "$LOOP" "$MEDIA" "${EXFAT_CALLS[@]}" >"$WORK/real.txt"
stand_in_answers "--type exfat --label CARD --uuid $(blkid -p -s UUID -o value "$LOOP")" "${EXFAT_CALLS[@]}" \
    >"$WORK/stand-in.txt"
compare "exFAT card" "$WORK/real.txt" "$WORK/stand-in.txt"

set_read_only "$LOOP" yes
answers "$LOOP" "$MEDIA" set-label=GOPRO_A mount show unmount >"$WORK/real.txt"
set_read_only "$LOOP" no
stand_in_answers "--type exfat --label CARD --read-only" set-label=GOPRO_A mount show unmount >"$WORK/stand-in.txt"
compare "read-only exFAT card" "$WORK/real.txt" "$WORK/stand-in.txt"

desktop mount >/dev/null || fail "the card could not be mounted"
hold_card_file
wait_for 60 "a process to open the card file" holding
answers "$LOOP" "$MEDIA" unmount show >"$WORK/real.txt"
end "$HOLDER"
desktop unmount >/dev/null || fail "the card could not be unmounted"
stand_in_answers "--type exfat --label CARD --mounted --fail-unmount" unmount show >"$WORK/stand-in.txt"
compare "busy exFAT card" "$WORK/real.txt" "$WORK/stand-in.txt"

# shellcheck disable=SC2054 # commas belong to the labels
FAT_CALLS=(set-label=gopro_a show set-label=GOPRO.A set-label=GOPRO+A set-label=A:B set-label=GOPRO_ABCDE
    set-label=GOPRO_ABCDEF set-label=GOPRO_É 'set-label=GO"A' 'set-label=GO*A' set-label=GO,A 'set-label=GO;A'
    set-label=GO=A 'set-label=GO[A' 'set-label=GO\A' 'set-label=GO|A' 'set-label=GO<A' 'set-label=GO>A'
    'set-label=GO?A' 'set-label=A B' show set-label=CARD)
answers "$FATLOOP" "$MEDIA" "${FAT_CALLS[@]}" >"$WORK/real.txt"
stand_in_answers "--type vfat --label CARD" "${FAT_CALLS[@]}" >"$WORK/stand-in.txt"
compare "FAT card" "$WORK/real.txt" "$WORK/stand-in.txt"

# fatlabel reports its failed writes and still succeeds: the label stays as it was.
set_read_only "$FATLOOP" yes
answers "$FATLOOP" "$MEDIA" set-label=GOPRO_B show >"$WORK/real.txt"
set_read_only "$FATLOOP" no
stand_in_answers "--type vfat --label CARD --read-only" set-label=GOPRO_B show >"$WORK/stand-in.txt"
compare "read-only FAT card" "$WORK/real.txt" "$WORK/stand-in.txt"

echo "--- Filesystem calls and udisks2's answers:"
cat "$WORK/calls.log"
echo "25-real-udisks: passed"
