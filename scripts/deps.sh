#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Installs the Debian packages that the build and the tests need, only those missing.
# The one list of packages for the project; every front end and test adds its own here.
set -euo pipefail

PACKAGES=(
  build-essential cmake ninja-build pkg-config python3
  libgtest-dev libgmock-dev libbenchmark-dev zlib1g-dev libpng-dev
  qt6-base-dev libxkbcommon-dev libxkbcommon-x11-dev libsdl2-dev
  clang-14 libclang-rt-14-dev
  xvfb openbox xdotool x11-utils imagemagick python3-xlib
  pulseaudio pulseaudio-utils python3-pil fonts-dejavu-core fonts-leckerli-one
  emscripten chromium nodejs
  dpkg-dev debhelper dh-python file lintian desktop-file-utils libxml2-utils shared-mime-info man-db
  appstream
  retroarch retroarch-dev
  pybind11-dev python3-dev python3-numpy python3-pytest python3-distributed
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
# npm comes with some builds of nodejs and from Debian's npm with Debian's own.
command -v npm >/dev/null 2>&1 || missing+=(npm)
[ ${#missing[@]} -eq 0 ] && exit 0

SUDO=
if [ "$(id -u)" -ne 0 ]; then SUDO=sudo; fi
export DEBIAN_FRONTEND=noninteractive
apt_get() { $SUDO apt-get -o DPkg::Lock::Timeout=300 "$@"; }
# A package that apt does not know yet needs a fresh list first.
for p in "${missing[@]}"; do
  if ! apt-cache show "$p" >/dev/null 2>&1; then apt_get update; break; fi
done
echo "installing: ${missing[*]}"
apt_get install -y --no-install-recommends "${missing[@]}" || { apt_get update; apt_get install -y --no-install-recommends "${missing[@]}"; }
