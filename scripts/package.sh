#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds the Debian source and binary packages from a copy of the tree, and checks them
# with lintian --pedantic.
#   scripts/package.sh [OUT]     (default build/package/)
# OUT gets zantivar_<version>.dsc and .tar.xz (the source package, 3.0 (native)),
# zantivar_<version>_<arch>.deb, libretro-zantivar_<version>_<arch>.deb (the libretro
# core) and python3-zantivar_<version>_<arch>.deb (the Python module; each with its debug
# symbols' .deb), the .buildinfo and the .changes; OUT/src/zantivar-<version>/ is the copy
# the packages were built from. The
# copy is the tree's files as git lists them (tracked and new ones, not the ignored),
# with debian/changelog made from the version and the release's date
# (packaging/release.py) and debian/copyright from packaging/copyright.
# Prints the Python module's package's path, then the .dsc's, then the core's package's,
# then the program's package's on its last line. Installs what is missing first
# (scripts/deps.sh); JOBS=N sets the build's jobs (at most 4).
set -euo pipefail
cd "$(dirname "$0")/.."
source_dir=$PWD
scripts/deps.sh

out=${1:-build/package}
mkdir -p "$out"
out=$(cd "$out" && pwd)
jobs=${JOBS:-$(nproc)}
[ "$jobs" -gt 4 ] && jobs=4

version=$(sed -n 's/^project(Zantivar VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
[ -n "$version" ] || { echo "package.sh: no version in CMakeLists.txt" >&2; exit 1; }
arch=$(dpkg --print-architecture)

# The copy. A folder of its own for each run's output: the packages land beside it.
rm -rf "$out/src"
copy="$out/src/zantivar-$version"
mkdir -p "$copy"
if git -C "$source_dir" rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  git -C "$source_dir" ls-files -z --cached --others --exclude-standard |
    (cd "$source_dir" && xargs -0 sh -c 'for f; do [ -e "$f" ] || [ -L "$f" ] && printf "%s\0" "$f"; done' sh) |
    tar -C "$source_dir" --null -T - -cf - | tar -C "$copy" -xf -
else
  tar -C "$source_dir" --exclude='./build*' --exclude='./debian/changelog' \
      --exclude='./debian/copyright' -cf - . | tar -C "$copy" -xf -
fi
# The release's date from the tree as it is (its git history), written into the copy's
# changelog; dpkg-buildpackage sets SOURCE_DATE_EPOCH from that.
/usr/bin/python3 packaging/release.py "$source_dir" changelog "$copy/debian/changelog"
cp packaging/copyright "$copy/debian/copyright"

rm -f "$out"/zantivar_"$version"* "$out"/zantivar-dbgsym_"$version"* \
      "$out"/libretro-zantivar_"$version"* "$out"/libretro-zantivar-dbgsym_"$version"* \
      "$out"/python3-zantivar_"$version"* "$out"/python3-zantivar-dbgsym_"$version"*
export DEB_BUILD_OPTIONS="parallel=$jobs${DEB_BUILD_OPTIONS:+ $DEB_BUILD_OPTIONS}"
(
  cd "$copy"
  # The source package first, from the clean copy; then the binary one.
  dpkg-buildpackage -us -uc -S --no-check-builddeps >"$out/source-build.log" 2>&1 ||
    { cat "$out/source-build.log" >&2; echo "package.sh: the source package failed" >&2; exit 1; }
  dpkg-buildpackage -us -uc -b >"$out/binary-build.log" 2>&1 ||
    { tail -50 "$out/binary-build.log" >&2; echo "package.sh: the binary package failed (log: $out/binary-build.log)" >&2; exit 1; }
)
for f in "$out/src"/zantivar_"$version"* "$out/src"/zantivar-dbgsym_"$version"* \
         "$out/src"/libretro-zantivar_"$version"* "$out/src"/libretro-zantivar-dbgsym_"$version"* \
         "$out/src"/python3-zantivar_"$version"* "$out/src"/python3-zantivar-dbgsym_"$version"*; do
  [ -e "$f" ] && mv "$f" "$out/"
done
deb="$out/zantivar_${version}_${arch}.deb"
core_deb="$out/libretro-zantivar_${version}_${arch}.deb"
python_deb="$out/python3-zantivar_${version}_${arch}.deb"
dsc="$out/zantivar_${version}.dsc"
[ -f "$deb" ] || { echo "package.sh: dpkg-buildpackage made no $deb" >&2; exit 1; }
[ -f "$core_deb" ] || { echo "package.sh: dpkg-buildpackage made no $core_deb" >&2; exit 1; }
[ -f "$python_deb" ] || { echo "package.sh: dpkg-buildpackage made no $python_deb" >&2; exit 1; }
[ -f "$dsc" ] || { echo "package.sh: dpkg-buildpackage made no $dsc" >&2; exit 1; }

# lintian --pedantic on all four: nothing but the tags that stay on purpose, each with why.
#   (none yet)
allowed=()
status=0
report=$(lintian --pedantic --display-info --tag-display-limit 0 "$deb" "$core_deb" "$python_deb" "$dsc" 2>&1) || status=$?
echo "$report" > "$out/lintian.log"
# 1 is an error tag, which the check below names; more is lintian failing to check.
if [ "$status" -gt 1 ]; then
  printf '%s\n' "$report" >&2
  echo "package.sh: lintian could not check the packages (exit $status)" >&2
  exit 1
fi
unexpected=$(printf '%s\n' "$report" | grep -E '^[EWIPX]: ' || true)
for tag in "${allowed[@]}"; do
  unexpected=$(printf '%s\n' "$unexpected" | grep -v -E "^[IP]: [^ ]+: $tag( |$)" || true)
done
if [ -n "$unexpected" ]; then
  echo "package.sh: lintian --pedantic reports:" >&2
  printf '%s\n' "$unexpected" >&2
  exit 1
fi
echo "$python_deb"
echo "$dsc"
echo "$core_deb"
echo "$deb"
