#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The libretro API header for the libretro core: scripts/libretro_header.sh DIR
# puts libretro.h (and the copyright file of the package it comes from) into DIR, taken
# from Debian's retroarch-dev package (the header of the RetroArch release in the archive),
# fetched by apt-get download and unpacked with dpkg-deb. CMake runs it when it configures
# a build whose DIR (build-deps/libretro/ by default, kept between builds) has no header
# yet. No root needed: when the machine's package lists do not know the package, it asks
# again through lists of its own beside DIR, made from the machine's package sources (the
# machine's apt set-up is left as it is).
set -euo pipefail
dest=${1:?usage: scripts/libretro_header.sh DIR}
[ -f "$dest/libretro.h" ] && exit 0

fetch=$dest.fetch
rm -rf "$fetch"
mkdir -p "$fetch/download" "$dest"
download() { (cd "$fetch/download" && apt-get "$@" download retroarch-dev >/dev/null 2>&1); }
if ! download; then
  mkdir -p "$fetch/lists/partial" "$fetch/cache"
  apt_private=(-o Dir::State::Lists="$fetch/lists" -o Dir::Cache="$fetch/cache")
  apt-get "${apt_private[@]}" update >/dev/null
  download "${apt_private[@]}"
fi
deb=$(find "$fetch/download" -maxdepth 1 -name 'retroarch-dev_*.deb' | head -n 1)
[ -n "$deb" ] || { echo "libretro_header.sh: apt-get download retroarch-dev gave no package" >&2; exit 1; }
dpkg-deb -x "$deb" "$fetch/unpacked"
header=$fetch/unpacked/usr/include/libretro-common/libretro.h
[ -f "$header" ] || { echo "libretro_header.sh: $(basename "$deb") holds no libretro.h" >&2; exit 1; }
cp "$fetch/unpacked/usr/share/doc/retroarch-dev/copyright" "$dest/copyright"
basename "$deb" >"$dest/source"
# The header last: its presence says that the folder is complete.
cp "$header" "$dest/libretro.h.part"
mv "$dest/libretro.h.part" "$dest/libretro.h"
rm -rf "$fetch"
