#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Installs what is missing, builds in build/, and runs the emulator on a cartridge
# (the bundled demo by default). With no display it runs the headless runner instead and
# writes a screenshot.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build
cart=${1:-build/cartridges/demo.min}
if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  exec build/zantivar "$cart"
fi
shot=build/demo-screenshot.png
build/zantivar-headless "$cart" --frames 300 --screenshot "$shot" --speed
echo "No display: ran $cart headless for 300 frames; screenshot in $shot"
