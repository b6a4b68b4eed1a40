#!/usr/bin/env bash
# Renders the Settings window, the Assign Letter sheet and the Add Camera view under Xvfb to PNG files in
# <build>/screenshots, for a person to look at.
set -euo pipefail
cd "$(dirname "$0")/../.."
BUILD_DIR="${KESTOVA_BUILD_DIR:-build}"
[ -f "$BUILD_DIR/build.ninja" ] || cmake -S . -B "$BUILD_DIR" -G Ninja
cmake --build "$BUILD_DIR" --target kestova_settings_looks

out="$BUILD_DIR/screenshots"
mkdir -p "$out"
rm -f "$out/settings.png" "$out/assignletter.png" "$out/addcamera.png"
runtime="$(mktemp -d)"
trap 'rm -rf "$runtime"' EXIT
chmod 700 "$runtime"

# Under a window manager when there is one, so the windows get real frames (the Assign Letter sheet sizes its frame).
cat >"$runtime/run.sh" <<'RUN'
#!/usr/bin/env bash
set -euo pipefail
wm=""
if command -v openbox >/dev/null; then
    openbox >/dev/null 2>&1 &
    wm=$!
    sleep 1
fi
status=0
"$@" || status=$?
[ -z "$wm" ] || kill "$wm" 2>/dev/null || true
exit "$status"
RUN
XDG_RUNTIME_DIR="$runtime" QT_QPA_PLATFORM=xcb timeout 90 \
    xvfb-run -a -s "-screen 0 1280x800x24" bash "$runtime/run.sh" "$BUILD_DIR/tests/ui/kestova_settings_looks" "$out"

for png in settings assignletter addcamera; do
    [ -s "$out/$png.png" ] || { echo "missing $out/$png.png" >&2; exit 1; }
done
echo "screenshots in $out"
