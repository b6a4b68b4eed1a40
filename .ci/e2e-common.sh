# Sourced by the end-to-end steps: run the calling script again as root inside a private mount namespace, and clean
# up the mounts it left under /media.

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

# Lazy unmounts: whatever a failed step left behind goes with the namespace anyway.
unmount_media() {
    local m
    for m in $(awk '$2 ~ "^/media" {print $2}' /proc/self/mounts | sort -r); do
        umount -l "$(printf '%b' "$m")" 2>/dev/null
    done
}
