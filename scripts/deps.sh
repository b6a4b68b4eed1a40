#!/usr/bin/env bash
# Installs what Kestova needs to build, run and test on Debian 12. Skips apt when everything is there already.
set -euo pipefail

PACKAGES=(
    cmake ninja-build g++ pkg-config binutils
    qt6-base-dev qt6-base-dev-tools qt6-svg-dev qt6-qpa-plugins libqt6svg6 libgl-dev
    libmount-dev libprotobuf-c-dev protobuf-c-compiler
    dbus-daemon dbus-bin python3 python3-dbus python3-gi
    xvfb xauth x11-utils xdotool imagemagick trayer openbox dunst fonts-dejavu-core libxkbcommon-x11-0
    exfat-fuse exfatprogs util-linux mount
    clang libclang-rt-14-dev
    # The real-udisks2 CI step unpacks Debian's udisks2 instead of installing it; these are its host libraries.
    libgudev-1.0-0 libpolkit-gobject-1-0 libacl1 libkmod2 libdevmapper1.02.1
)

missing=()
for p in "${PACKAGES[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ "${#missing[@]}" -eq 0 ] && [ "${CI:-}" != "true" ]; then
    exit 0
fi

SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO="sudo"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get -o DPkg::Lock::Timeout=600 update -q
$SUDO apt-get install -y -q --no-install-recommends -o DPkg::Lock::Timeout=600 "${PACKAGES[@]}"
