#!/usr/bin/env bash
# Sets up a fresh Debian 12 machine, builds Kestova and starts it.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build --parallel "$(nproc)" --target kestova
exec ./build/src/kestova "$@"
