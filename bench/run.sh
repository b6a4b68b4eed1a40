#!/usr/bin/env bash
# Kestova beside the floor (bench/floor_watcher.c: wake, read the raw table, read the new card file) and GLib's
# GUnixMountMonitor (bench/glib_watcher.py), all three watching the same mounts in one run. Not a test; needs root.
#  - mount(2) of a card to the read of its card file, median over MOUNTS cards, at each table size of SIZES (the
#    table holds that many entries while the card is in; the extra ones are bind mounts in a hidden folder, as
#    snaps and containers make them);
#  - BURST cards at once at the largest size, median of BURSTS bursts, Kestova with automatic renaming off and on
#    (every card is a registered camera's; with renaming on each gets its unique name, and the rename then fails at
#    once, as there is no system bus: what is timed is Kestova's own work);
#  - Kestova's resident memory over CYCLES mount/unmount cycles of a registered camera's card, without and with a
#    session bus (with: the stand-in notification server answers, and its notifications are closed now and then);
#  - Kestova's wake-ups while idle.
# The watchers and the measurer run with round-robin real-time priority (RR=0: without), so that other work on the
# machine disturbs the timing less. Runs in a mount namespace of its own; nothing reaches the host.
set -euo pipefail
cd "$(dirname "$0")/.."
STEP=bench
source .ci/e2e-common.sh
SIZES="${SIZES:-22 122 522 2022}"
MOUNTS="${MOUNTS:-100}"
BURST="${BURST:-100}"
BURSTS="${BURSTS:-5}"
CYCLES="${CYCLES:-5000}"
IDLE_SECONDS="${IDLE_SECONDS:-10}"
RR="${RR:-1}"

# An hour at the most: a whole run takes a few minutes.
enter_private_namespace bench 3600 "$KESTOVA" "$DEFAULTS_TOOL" "$FAKE"
work_folder bench
show_on_failure "$WORK/*.err" 5

cc -O2 -Wall -Wextra -o "$WORK/floor_watcher" bench/floor_watcher.c
cc -O2 -Wall -Wextra -o "$WORK/mount_bench" bench/mount_bench.c
RUN=()
MEASURE=()
if [ "$RR" = 1 ] && chrt -r 20 true 2>/dev/null; then
    RUN=(chrt -r 20)
    MEASURE=(chrt -r 30)
fi

kestova_session kestova-bench
NO_BUS="$DBUS_SESSION_BUS_ADDRESS"
private_media
mkdir -p "$WORK/.stage" "$WORK/.pad"

# 100 registered cameras, BENCH0000 to BENCH0099, with the letters L00 to L99. No system bus: a rename is named and
# then fails at once, so the burst with renaming on shows Kestova's own work (with udisks2, its relabels add theirs).
registry="$(for i in $(seq 0 99); do printf '{"cameraLetter":"L%02d","cameraSerial":"BENCH%04d"}\n' "$i" "$i"; done |
    paste -sd, -)"
"$DEFAULTS_TOOL" set-data cameraList "[$registry]"
export DBUS_SYSTEM_BUS_ADDRESS="unix:path=$WORK/no-system-bus"

# start NAME COMMAND...: a watcher in the background; its PID in STARTED, once it watches (Kestova: once its launch
# has ended).
WATCHERS=()
start() {
    local name="$1"
    shift
    "${RUN[@]}" "$@" >"$WORK/$name.out" 2>"$WORK/$name.err" &
    tracked STARTED
    WATCHERS+=("$STARTED")
    if [ "$name" = kestova ]; then
        wait_for --while "$STARTED" 20 "kestova to start (its data folder)" data_folder_made
    else
        wait_for --while "$STARTED" 20 "$name to start (ready)" grep -q ready "$WORK/$name.out"
    fi
    sleep 0.3
}
stop_all() {
    local p
    for p in "${WATCHERS[@]}"; do end "$p"; done
    WATCHERS=()
    rm -rf "$XDG_DATA_HOME"
    mkdir -p "$XDG_DATA_HOME"
}
start_three() { # floor, GLib, Kestova: their PIDs in FLOOR, GLIB, KESTOVA_PID
    start floor "$WORK/floor_watcher"
    FLOOR=$STARTED
    start glib "$PY" bench/glib_watcher.py
    GLIB=$STARTED
    start kestova "$KESTOVA"
    KESTOVA_PID=$STARTED
}
# median COLUMN < lines: the median of a column of microseconds, in milliseconds; "-" when a watcher missed a card.
median() {
    awk -v c="$1" '{ print $c }' | sort -n | awk '{ v[NR] = $1; if ($1 < 0) missed = 1 }
        END { if (missed || NR == 0) { print "-"; exit }
              m = (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2; printf "%.2f", m / 1000 }'
}
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (a == "-" || b == "-" || b == 0) print "-"; else printf "%.1f", a / b }'; }
entries() { wc -l </proc/self/mountinfo; }

echo "bench: the same mounts for three watchers, $MOUNTS cards per table size"
base="$(entries)"
declare -A FLOOR_MS GLIB_MS KESTOVA_MS
largest=""
for size in $SIZES; do
    padding=$((size - 1 - base))
    [ "$padding" -ge 0 ] || { echo "bench: skipping $size entries: the table already has $base"; continue; }
    if [ "$padding" -gt 0 ]; then
        grep -qF " $WORK/.pad " /proc/self/mountinfo || mount -t tmpfs pad "$WORK/.pad" # the padding binds a folder of it
        "$WORK/mount_bench" pad "$WORK/.pad" $((padding - 1))
    fi
    [ "$(entries)" -eq $((size - 1)) ] || fail "the table has $(entries) entries, not $((size - 1))"
    "$DEFAULTS_TOOL" set-bool autoRenameSelected false
    start_three
    "${MEASURE[@]}" "$WORK/mount_bench" latency "$WORK/.stage" "$MEDIA" "$MOUNTS" "$FLOOR" "$GLIB" "$KESTOVA_PID" \
        >"$WORK/latency-$size.txt"
    stop_all
    FLOOR_MS[$size]="$(median 1 <"$WORK/latency-$size.txt")"
    GLIB_MS[$size]="$(median 2 <"$WORK/latency-$size.txt")"
    KESTOVA_MS[$size]="$(median 3 <"$WORK/latency-$size.txt")"
    echo "bench: $size entries: floor ${FLOOR_MS[$size]} ms, GLib ${GLIB_MS[$size]} ms, Kestova ${KESTOVA_MS[$size]} ms"
    largest="$size"
done

echo "bench: bursts of $BURST cards at $largest entries"
: >"$WORK/burst-off.txt"
: >"$WORK/burst-on.txt"
for rename in false true; do
    "$DEFAULTS_TOOL" set-bool autoRenameSelected "$rename"
    start_three
    for _ in $(seq "$BURSTS"); do
        "${MEASURE[@]}" "$WORK/mount_bench" burst "$WORK/.stage" "$MEDIA" "$BURST" "$FLOOR" "$GLIB" "$KESTOVA_PID" \
            >>"$WORK/burst-$([ "$rename" = true ] && echo on || echo off).txt"
        sleep 0.5
    done
    stop_all
done
BURST_FLOOR="$(cat "$WORK/burst-off.txt" "$WORK/burst-on.txt" | median 1)"
BURST_GLIB="$(cat "$WORK/burst-off.txt" "$WORK/burst-on.txt" | median 2)"
BURST_OFF="$(median 3 <"$WORK/burst-off.txt")"
BURST_ON="$(median 3 <"$WORK/burst-on.txt")"

echo "bench: Kestova's resident memory over $CYCLES cycles"
"$DEFAULTS_TOOL" set-bool autoRenameSelected false
# The cycles do not depend on the table's size; a small one is quicker.
umount -R "$WORK/.pad" 2>/dev/null || true
# cycle_run FILE: Kestova under the session bus of the moment, its resident memory after every 500 cycles. With the
# stand-in notification server, what it showed is closed every 100 cycles, as a real server's time-out would.
cycle_run() {
    start kestova "$KESTOVA"
    local done=0 chunk
    : >"$1"
    while [ "$done" -lt "$CYCLES" ]; do
        chunk=$((CYCLES - done < 100 ? CYCLES - done : 100))
        "${MEASURE[@]}" "$WORK/mount_bench" cycles "$WORK/.stage" "$MEDIA" "$chunk" "$STARTED" || fail "the cycles stopped"
        done=$((done + chunk))
        [ -z "${SERVER_PID:-}" ] || close_notifications
        [ $((done % 500)) -ne 0 ] && [ "$done" -ne "$CYCLES" ] ||
            echo "$done $(awk '/^VmRSS/ {print $2}' "/proc/$STARTED/status")" >>"$1"
    done
    stop_all
}
CLOSED=0
close_notifications() { # the ones shown since the last time
    local shown
    shown="$(calls)"
    "$PY" -c '
import sys, dbus
server = dbus.Interface(dbus.SessionBus().get_object("org.freedesktop.Notifications", "/org/freedesktop/Notifications",
                                                     introspect=False),
                        "org.kestova.FakeNotifications")
for i in range(int(sys.argv[1]) + 1, int(sys.argv[2]) + 1):
    server.Close(dbus.UInt32(i), dbus.UInt32(1))' "$CLOSED" "$shown"
    CLOSED="$shown"
}
cycle_run "$WORK/rss-no-bus.txt"
private_bus DBUS_SESSION_BUS_ADDRESS
RECORD="$WORK/notifications.jsonl"
start_notification_server body,actions,inline-reply
cycle_run "$WORK/rss-bus.txt"
end "$SERVER_PID"
end "$BUS_PID"
SERVER_PID=""
export DBUS_SESSION_BUS_ADDRESS="$NO_BUS"
rss_at() { awk -v c="$2" '$1 == c { print $2 }' "$1"; }
first=$((CYCLES < 1000 ? CYCLES : 1000))

start kestova "$KESTOVA"
switches() { cat /proc/"$STARTED"/task/*/status | awk '/ctxt_switches/ {n += $2} END {print n}'; }
threads="$(ls /proc/"$STARTED"/task | wc -l)"
before="$(switches)"
sleep "$IDLE_SECONDS"
idle=$(($(switches) - before))
stop_all

echo
echo "| mount(2) to card file read, median | $(for s in $SIZES; do printf '%s entries | ' "$s"; done)"
echo "|---|$(for _ in $SIZES; do printf -- '---|'; done)"
row() { # row NAME ARRAY
    local -n values="$2"
    printf '| %s |' "$1"
    for s in $SIZES; do
        if [ "$2" = FLOOR_MS ]; then
            printf ' %s ms |' "${values[$s]:--}"
        else
            printf ' %s ms (%s×) |' "${values[$s]:--}" "$(ratio "${values[$s]:--}" "${FLOOR_MS[$s]:--}")"
        fi
    done
    echo
}
row "floor" FLOOR_MS
row "GLib's GUnixMountMonitor" GLIB_MS
row "Kestova" KESTOVA_MS
echo
echo "| $BURST cards at once, $largest entries, median of $BURSTS | to the last card file read |"
echo "|---|---|"
echo "| floor | $BURST_FLOOR ms |"
echo "| GLib's GUnixMountMonitor | $BURST_GLIB ms ($(ratio "$BURST_GLIB" "$BURST_FLOOR")×) |"
echo "| Kestova, renaming off | $BURST_OFF ms ($(ratio "$BURST_OFF" "$BURST_FLOOR")×) |"
echo "| Kestova, renaming on | $BURST_ON ms ($(ratio "$BURST_ON" "$BURST_FLOOR")×; $(ratio "$BURST_ON" "$BURST_OFF")× renaming off) |"
echo
echo "| Kestova's resident memory | after $first cycles | after $CYCLES cycles | growth |"
echo "|---|---|---|---|"
for run in no-bus bus; do
    a="$(rss_at "$WORK/rss-$run.txt" "$first")"
    b="$(rss_at "$WORK/rss-$run.txt" "$CYCLES")"
    printf '| %s | %s kB | %s kB | %s kB |\n' "$([ $run = bus ] && echo "session bus" || echo "no session bus")" \
        "$a" "$b" "$((b - a))"
done
for run in no-bus bus; do
    echo "resident memory every 500 cycles, $run: $(awk '{ printf "%s%d", (NR > 1 ? " " : ""), $2 }' "$WORK/rss-$run.txt") kB"
done
echo
echo "Kestova while idle for ${IDLE_SECONDS} s: $idle context switches over $threads threads"
