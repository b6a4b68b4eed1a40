#!/usr/bin/env bash
# End to end, as root, in a private mount namespace: the real kestova binary under conditions a desktop meets.
#  - cards mounted while Kestova starts: each listed once;
#  - a FUSE file system elsewhere whose daemon is stopped: unmounts still reach Kestova within 1 s;
#  - with automatic renaming on, through the stand-in udisks2 (tests/platform/fake_udisks.py) on a private bus:
#    another card mounted into the folder a relabel just freed, and its bind mount, are listed; a bind mount of a
#    renamed card leaves that card alone; a card the user unmounts while udisks2 unmounts it stays unmounted; a
#    stopped udisks2 holds Kestova up for one bound only.
# "Listed once" is checked through what the removal prints: a card listed twice leaves a ghost, which the next
# card at the same place would be taken for.
set -euo pipefail
cd "$(dirname "$0")/../.."

source .ci/e2e-common.sh
enter_private_namespace 21-volumes 240 "$KESTOVA" "$DEFAULTS_TOOL"
work_folder volumes
kestova_session kestova-volumes
POLL_SECONDS=0.02 # some bounds below are measured in milliseconds
show_on_failure "$WORK/udisks.log" "" "udisks2 calls"

# wait_count LINE N [SECONDS]: until kestova has printed the line exactly N times (default bound 20 s).
wait_count() { wait_for "${3:-20}" "the line \"$1\" printed $2 times" printed_times "$1" "$2"; }
# wait_lines_starting PREFIX N: until N lines start with PREFIX.
wait_lines_starting() { wait_for 20 "$2 lines starting \"$1\"" has_lines_starting "$1" "$2"; }
removed() { echo "Camera $1 removed from ConnectedVolumes"; }
# at_most MS WHAT: the time since t0, which must be MS at the most.
at_most() {
    local ms=$(($(now_ms) - t0))
    [ "$ms" -le "$1" ] || fail "$2 after $ms ms"
    echo "21-volumes: $2 after $ms ms"
}
mounted() { grep -qF " $1 " /proc/self/mountinfo; }
# No ghost of an earlier card at this place: a card of camera Z mounted there is the one its unmount removes.
no_ghost() {
    local before
    before="$(count_lines "$(removed Z)")"
    card "$1" CZ
    wait_read "$1"
    umount "$1"
    wait_count "$(removed Z)" $((before + 1))
}

private_media
"$DEFAULTS_TOOL" set-data cameraList '[{"cameraLetter":"A","cameraSerial":"CA"},{"cameraLetter":"B","cameraSerial":"CB"},{"cameraLetter":"C","cameraSerial":"CC"},{"cameraLetter":"D","cameraSerial":"CD"},{"cameraLetter":"E","cameraSerial":"CE"},{"cameraLetter":"F","cameraSerial":"CF"},{"cameraLetter":"G","cameraSerial":"CG"},{"cameraLetter":"H","cameraSerial":"CH"},{"cameraLetter":"I","cameraSerial":"CI"},{"cameraLetter":"J","cameraSerial":"CJ"},{"cameraLetter":"Z","cameraSerial":"CZ"}]'
# udisks2's bus: a private one, also while renaming is off.
private_bus DBUS_SYSTEM_BUS_ADDRESS --session

stop() { # each run counts its own lines
    stop_kestova
    cat "$OUT" >>"$WORK/all-runs.txt"
    : >"$OUT"
}

echo "21-volumes: cards mounted while Kestova starts are listed once"
card "$MEDIA/CARD_A" CA
start_kestova
for l in B C D E F; do
    card "$MEDIA/CARD_$l" "C$l"
    sleep 0.01
done
wait_launched
wait_read "$MEDIA/CARD_F"
for l in A B C D E F; do
    umount "$MEDIA/CARD_$l"
    wait_count "$(removed $l)" 1
done
for l in A B C D E F; do no_ghost "$MEDIA/CARD_$l"; done

echo "21-volumes: a stopped FUSE daemon elsewhere does not hold up the mount table"
truncate -s 8M "$WORK/fuse.img"
mkfs.exfat "$WORK/fuse.img" >/dev/null
attach_loop LOOP "$WORK/fuse.img"
mkdir -p "$WORK/fuse"
mount.exfat-fuse -d "$LOOP" "$WORK/fuse" >/dev/null 2>&1 & # -d: in the foreground, so its PID is ours
tracked FUSE_PID
wait_for --while "$FUSE_PID" 20 "exfat-fuse to mount" mounted "$WORK/fuse"
mkdir "$WORK/fuse/inner"
mount -t tmpfs nested "$WORK/fuse/inner"
card "$MEDIA/BARRIER" CA
wait_read "$MEDIA/BARRIER" # Kestova has seen both mounts, with the daemon still answering
kill -STOP "$FUSE_PID"
# The kernel keeps FUSE names for 1 s; after that, any path look-up through the mount waits for the daemon.
sleep 1.5
umount "$MEDIA/BARRIER"
t0="$(now_ms)"
wait_count "$MEDIA/BARRIER" 1 5
at_most 1000 "with a stopped FUSE daemon elsewhere, the unmount reached Kestova"
kill -CONT "$FUSE_PID"
umount "$WORK/fuse/inner"
umount "$WORK/fuse"
finished "$FUSE_PID" || true
stop

echo "21-volumes: automatic renaming through a stand-in udisks2"
# The card's contents: a folder on a tmpfs of its own, which the stand-in binds into place at each Mount.
mkdir -p "$WORK/device-d"
mount -t tmpfs device "$WORK/device-d"
mkdir -p "$WORK/device-d/card/MISC"
card_file CD >"$WORK/device-d/card/MISC/Version.txt"
fake() { # fake <options...>: (re)starts the stand-in with camera D's card, not mounted, labelled CARD_D
    [ -z "${STAND_IN_PID:-}" ] || end "$STAND_IN_PID"
    : >"$WORK/udisks.log"
    start_stand_in_udisks "$DBUS_SYSTEM_BUS_ADDRESS" "$WORK/fake.out" --root "$MEDIA" --label CARD_D \
        --real-mounts "$WORK/device-d/card" --log "$WORK/udisks.log" "$@"
}
logged() { grep -cxF -- "$1" "$WORK/udisks.log" || true; }
wait_logged() { wait_for 20 "udisks2 to be asked \"$1\"" grep -qxF -- "$1" "$WORK/udisks.log"; }
# Empty folders left by earlier cards go, as udisks2 removes its own: the stand-in then mounts at CARD_D itself.
tidy() { for d in "$MEDIA"/*/; do rmdir "$d" 2>/dev/null || true; done; }

"$DEFAULTS_TOOL" set-bool autoRenameSelected true
fake --slow-setlabel 1
launch_kestova
# While the relabel runs, the automounter mounts camera E's card into the folder just freed, and something binds it.
(
    POLL_SECONDS=0.005 wait_for 20 "udisks2 to be asked \"SetLabel GOPRO_D\"" grep -qxF "SetLabel GOPRO_D" "$WORK/udisks.log"
    card "$MEDIA/CARD_D" CE
    mkdir -p "$MEDIA/E_BIND"
    mount --bind "$MEDIA/CARD_D" "$MEDIA/E_BIND"
) &
tracked HELPER_PID
tidy
udisks Mount
finished "$HELPER_PID"
wait_logged "Mount -> $MEDIA/GOPRO_D"
wait_read "$MEDIA/E_BIND"
wait_lines_starting "${FAILURE_PREFIX}The volume at $MEDIA/E_BIND is not managed by udisks2." 1
# Camera E's card and its bind mount are listed, once each.
umount "$MEDIA/E_BIND"
wait_count "$(removed E)" 1
umount "$MEDIA/CARD_D"
wait_count "$(removed E)" 2
for p in E_BIND CARD_D; do no_ghost "$MEDIA/$p"; done

echo "21-volumes: a bind mount of a renamed card leaves it mounted"
mkdir -p "$MEDIA/D_BIND"
mount --bind "$MEDIA/GOPRO_D" "$MEDIA/D_BIND"
wait_lines_starting "${FAILURE_PREFIX}The volume is mounted at more than one place" 1
[ "$(logged Unmount)" -eq 1 ] || fail "the bind mount of a renamed card made Kestova unmount it"
mounted "$MEDIA/GOPRO_D" || fail "the renamed card is no longer mounted"
umount "$MEDIA/D_BIND"
wait_count "$(removed D)" 1
# The relabelled card was listed at GOPRO_D.
udisks Unmount
wait_count "$(removed D)" 2
no_ghost "$MEDIA/GOPRO_D"
no_ghost "$MEDIA/D_BIND"

echo "21-volumes: a card the user unmounts while Kestova's Unmount waits in udisks2 stays unmounted"
# udisks2 takes a card's calls one after another: Kestova's Unmount waits behind the automounter's slow Mount, and
# the user unmounts the card meanwhile.
fake --slow-mount 2
touch -a -d @1 "$WORK/device-d/card/MISC/Version.txt"
tidy
udisks Mount &
tracked HELPER_PID
wait_read "$MEDIA/CARD_D"
umount "$MEDIA/CARD_D"
finished "$HELPER_PID"
wait_lines_starting "${FAILURE_PREFIX}The volume could not be unmounted: Device \`/dev/loop7' is not mounted (org.freedesktop.UDisks2.Error.NotMounted)" 1
wait_count "$(removed D)" 3
sleep 0.5 # room for a wrong remount to show
[ "$(cat "$WORK/udisks.log")" = "$(printf 'Mount -> %s\nUnmount' "$MEDIA/CARD_D")" ] ||
    fail "udisks2 was asked more than the automounter's Mount and Kestova's Unmount: $(cat "$WORK/udisks.log")"
mounted "$MEDIA/CARD_D" && fail "the card the user unmounted was mounted again"
no_ghost "$MEDIA/CARD_D"

echo "21-volumes: a stopped udisks2 holds Kestova up for one bound only"
fake
n="$(failures)"
card "$MEDIA/OTHER" CZ # not udisks2's: its rename fails at once
wait_lines_starting "$FAILURE_PREFIX" $((n + 1))
kill -STOP "$STAND_IN_PID"
card "$MEDIA/CARD_B" CB
wait_read "$MEDIA/CARD_B" # Kestova now waits for udisks2
umount "$MEDIA/OTHER"
t0="$(now_ms)"
wait_count "$MEDIA/OTHER" 1 10
# The bound is 2 s: the unmount waited at most that, and what the machine's load adds.
at_most 3000 "with udisks2 stopped, an unmount reached Kestova"
wait_count "${FAILURE_PREFIX}udisks2 did not answer within 2 s." 1 10
n="$(failures)"
t0="$(now_ms)"
card "$MEDIA/CARD_C" CC
wait_lines_starting "${FAILURE_PREFIX}udisks2 has not answered for" 1
at_most 1000 "with udisks2 stopped, the next card failed"
kill -CONT "$STAND_IN_PID"
umount "$MEDIA/CARD_B"
umount "$MEDIA/CARD_C"
wait_count "$(removed B)" 1
wait_count "$(removed C)" 1
# udisks2 answers again: a card it does not manage is asked about again, and camera D's card is renamed.
resumed() { # else one more card udisks2 does not manage
    grep -qxF "${FAILURE_PREFIX}The volume at $MEDIA/PROBE is not managed by udisks2." "$OUT" && return 0
    card "$MEDIA/PROBE" CZ && wait_read "$MEDIA/PROBE" && umount "$MEDIA/PROBE" || fail "no card at $MEDIA/PROBE"
    return 1
}
wait_for 20 "renaming to resume after udisks2 answered again" resumed
tidy
udisks Mount
wait_logged "Mount -> $MEDIA/GOPRO_D"
udisks Unmount
wait_count "$(removed D)" 4

echo "21-volumes: ten cards, all labelled Untitled, mounted at once by the automounter: ten listed, ten renamed"
mkdir -p "$WORK/devices"
mount -t tmpfs devices "$WORK/devices"
letters=(A B C E F G H I J D)
for i in $(seq 0 9); do
    mkdir -p "$WORK/devices/$i/MISC"
    card_file "C${letters[i]}" >"$WORK/devices/$i/MISC/Version.txt"
done
fake --cards 10 --label Untitled --real-mounts "$WORK/devices"
tidy
n="$(failures)"
renamed="$(renames)"
udisks Mount 10
for l in "${letters[@]}"; do wait_logged "Mount -> $MEDIA/GOPRO_$l"; done
renamed_since() {
    WAIT_SEEN="$(($(renames) - renamed)) renamed"
    [ "$(renames)" -ge $((renamed + $1)) ]
}
wait_for 20 "the ten cards to be reported renamed" renamed_since 10 # the last Mount's answer may be on its way
[ "$(renames)" -eq $((renamed + 10)) ] || fail "$(($(renames) - renamed)) renames reported for ten cards"
[ "$(failures)" -eq "$n" ] || fail "a rename failed: $(grep -- "^$FAILURE_PREFIX" "$OUT" | tail -n 3)"
declare -A had
for l in "${letters[@]}"; do had[$l]="$(count_lines "$(removed $l)")"; done
udisks Unmount 10
for l in "${letters[@]}"; do wait_count "$(removed $l)" $((had[$l] + 1)); done
for l in "${letters[@]}"; do no_ghost "$MEDIA/GOPRO_$l"; done
stop
echo "--- kestova printed:"
cat "$WORK/all-runs.txt"
echo "21-volumes: passed"
