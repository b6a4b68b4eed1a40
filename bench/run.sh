#!/usr/bin/env bash
# Kestova's figures on this machine (not a test; needs root): time from mount(2) of a card to Kestova's reading
# of its card file over 50 mounts (median, p95), wake-ups while idle for 10 s, resident memory after launch.
# Runs inside a mount namespace of its own; nothing reaches the host.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR="${BUILD_DIR:-build}"
KESTOVA="${KESTOVA:-$PWD/$BUILD_DIR/src/kestova}"
MOUNTS="${MOUNTS:-50}"
IDLE_SECONDS="${IDLE_SECONDS:-10}"

if [ "${1:-}" != "--inside" ]; then
    [ "$(id -u)" -eq 0 ] || { echo "bench: needs root" >&2; exit 1; }
    [ -x "$KESTOVA" ] || { echo "bench: build first ($KESTOVA is missing)" >&2; exit 1; }
    export KESTOVA MOUNTS IDLE_SECONDS
    exec unshare --mount --propagation private -- bash "$0" --inside
fi

WORK="$(mktemp -d /tmp/kestova-bench.XXXXXX)"
KPID=""
cleanup() {
    set +e
    [ -n "$KPID" ] && kill "$KPID" 2>/dev/null && wait "$KPID" 2>/dev/null
    umount -l /media 2>/dev/null
    rm -rf "$WORK"
}
trap cleanup EXIT

cc -O2 -Wall -Wextra -o "$WORK/mount_latency" bench/mount_latency.c

export USER=kestova-bench QT_QPA_PLATFORM=offscreen
export XDG_CONFIG_HOME="$WORK/config" XDG_DATA_HOME="$WORK/data" XDG_RUNTIME_DIR="$WORK/runtime"
export XDG_CACHE_HOME="$WORK/cache" DBUS_SESSION_BUS_ADDRESS="unix:path=$WORK/no-bus"
mkdir -p "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" "$XDG_RUNTIME_DIR" "$WORK/.stage"
chmod 700 "$XDG_RUNTIME_DIR"
mount -t tmpfs -o mode=755 media /media
mkdir -p "/media/$USER"

"$KESTOVA" >"$WORK/stdout.txt" 2>"$WORK/stderr.txt" &
KPID=$!
for _ in $(seq 100); do
    grep -qs autoRenameSelected "$XDG_CONFIG_HOME/Kestova/Kestova.conf" && break
    sleep 0.05
done
sleep 1
rss_kb="$(awk '/^VmRSS/ {print $2}' "/proc/$KPID/status")"

switches() { # voluntary and involuntary context switches of every thread, summed
    cat /proc/"$KPID"/task/*/status | awk '/ctxt_switches/ {n += $2} END {print n}'
}
threads="$(ls /proc/"$KPID"/task | wc -l)"
before="$(switches)"
sleep "$IDLE_SECONDS"
after="$(switches)"

"$WORK/mount_latency" "$WORK/.stage" "/media/$USER" "$MOUNTS" >"$WORK/latency.txt"
kill -0 "$KPID" || { echo "bench: kestova died" >&2; exit 1; }

sort -n "$WORK/latency.txt" | awk -v n="$MOUNTS" '
    { v[NR] = $1 }
    END {
        med = (n % 2) ? v[(n + 1) / 2] : (v[n / 2] + v[n / 2 + 1]) / 2
        p95 = v[int(0.95 * n + 0.999999)]
        printf "mount(2) to card file read, %d mounts: median %.2f ms, p95 %.2f ms, max %.2f ms\n", n, med / 1000, p95 / 1000, v[n] / 1000
    }'
echo "wake-ups while idle for ${IDLE_SECONDS} s: $((after - before)) context switches over $threads threads"
echo "resident memory after launch: $((rss_kb / 1024)) MiB (${rss_kb} kB)"
