#!/usr/bin/env bash
# Builds the Debian package zantivar_<version>_<arch>.deb and checks it with lintian.
#   scripts/package.sh [BUILD_DIR]     (default build/; a Release build is configured there
#                                       when the folder has none)
# Prints the package's path on its last line. Installs what is missing on Debian first.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh

build=${1:-build}
jobs=${JOBS:-$(nproc)}
[ "$jobs" -gt 4 ] && jobs=4
if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release
fi
if grep -qE '^ZANTIVAR_SANITIZE:STRING=.+' "$build/CMakeCache.txt"; then
  echo "package.sh: $build is a sanitizer build; package a plain one" >&2
  exit 2
fi
cmake --build "$build" -j"$jobs"
(cd "$build" && cpack -G DEB)
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
deb="$build/zantivar_${version}_$(dpkg --print-architecture).deb"
[ -f "$deb" ] || { echo "package.sh: cpack made no $deb" >&2; exit 1; }
# No error from lintian (warnings and notes are printed, and do not fail).
lintian --fail-on error "$deb"
echo "$deb"
