#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The browser build: scripts/web.sh [build | test | serve]
#   build   installs what is missing, builds the host's zantivar-asm and zantivar-headless
#           into build-web/native/ (or takes them from ZANTIVAR_HOST_BUILD, a Release
#           build of this tree), then the core and the page with emscripten into
#           build-web/, the site's root
#   test    build, then the browser tests: Playwright driving the system's Chromium
#           headless (CTest in build-web/, label web)
#   serve   build, then serve the site's files of build-web/ (the page, the module, the
#           icons and the cartridges, gzipped) on http://127.0.0.1:${PORT:-8000}/ (the default)
set -euo pipefail
cd "$(dirname "$0")/.."
action=${1:-serve}
case $action in
  build | test | serve) ;;
  *) echo "usage: scripts/web.sh [build | test | serve]" >&2; exit 2 ;;
esac

scripts/deps.sh
jobs=${JOBS:-$(nproc)}
[ "$jobs" -gt 4 ] && jobs=4
export CMAKE_BUILD_PARALLEL_LEVEL=$jobs
# emscripten's tools run on the system's Node, which does not look there by itself.
export NODE_PATH=/usr/share/nodejs

# zlib for WebAssembly. No emscripten port works offline, so it is built from Debian's own
# source package, fetched by apt-get through a list of its own made from the machine's
# package sources (the machine's apt set-up is left as it is), once into build-web-deps/,
# which is kept between runs.
zlib=$PWD/build-web-deps/zlib
if [ ! -f "$zlib/lib/libz.a" ]; then
  fetch=$PWD/build-web-deps/fetch
  rm -rf "$fetch" "$zlib"
  mkdir -p "$fetch/lists/partial" "$fetch/parts" "$zlib/lib" "$zlib/include" "$zlib/obj"
  # The release's own sources; the security archive may not serve its source files.
  for f in /etc/apt/sources.list.d/*.sources; do
    [ -f "$f" ] && awk 'BEGIN { RS = ""; ORS = "\n\n" } !/security/ { sub(/Types:[^\n]*/, "Types: deb-src"); print }' \
      "$f" >"$fetch/parts/$(basename "$f")"
  done
  touch "$fetch/sources.list"
  [ -f /etc/apt/sources.list ] && sed -n '/security/d; s/^deb \(.*\)/deb-src \1/p' /etc/apt/sources.list >"$fetch/sources.list"
  apt_private=(-o Dir::Etc::SourceList="$fetch/sources.list" -o Dir::Etc::SourceParts="$fetch/parts"
               -o Dir::State::Lists="$fetch/lists" -o Dir::Cache="$fetch/cache")
  apt-get "${apt_private[@]}" update >/dev/null
  (cd "$fetch" && apt-get "${apt_private[@]}" source --download-only zlib >/dev/null)
  tar -xf "$fetch"/zlib_*.orig.tar.* -C "$fetch" --no-same-owner
  source_dir=$(find "$fetch" -maxdepth 1 -type d -name 'zlib-*' | head -n 1)
  for c in adler32 compress crc32 deflate inflate inffast inftrees trees uncompr zutil; do
    emcc -O2 -flto -c "$source_dir/$c.c" -o "$zlib/obj/$c.o"
  done
  emar rcs "$zlib/lib/libz.a" "$zlib"/obj/*.o
  cp "$source_dir/zlib.h" "$source_dir/zconf.h" "$zlib/include/"
fi

# The host's tools: built here, or taken from ZANTIVAR_HOST_BUILD, a Release build of this
# same tree (test.sh passes its release stage's).
if [ -n "${ZANTIVAR_HOST_BUILD:-}" ]; then
  host=$ZANTIVAR_HOST_BUILD
  cmake --build "$host" --target zantivar-asm zantivar-headless
else
  host=$PWD/build-web/native
  cmake -S . -B "$host" -G Ninja -DCMAKE_BUILD_TYPE=Release -DZANTIVAR_DESKTOP=OFF -DZANTIVAR_LIBRETRO=OFF >/dev/null
  cmake --build "$host" --target zantivar-asm zantivar-headless
fi
emcmake cmake -S . -B build-web -G Ninja -DCMAKE_BUILD_TYPE=Release -DZANTIVAR_WEB=ON \
  -DZANTIVAR_HOST_ASM="$host/zantivar-asm" \
  -DZANTIVAR_HOST_HEADLESS="$host/zantivar-headless" \
  -DZLIB_INCLUDE_DIR="$zlib/include" -DZLIB_LIBRARY="$zlib/lib/libz.a" >/dev/null
cmake --build build-web

case $action in
  test)
    # playwright-core from the npm registry into tests/web/node_modules (git-ignored);
    # it drives the system's Chromium and downloads no browser of its own.
    if [ ! -d tests/web/node_modules/playwright-core ]; then
      npm install --prefix tests/web --no-package-lock --no-audit --no-fund
    fi
    rm -rf build-web/test-failures
    ctest --test-dir build-web --output-on-failure -j"$jobs" | tee build-web/ctest.log
    test "${PIPESTATUS[0]}" -eq 0
    ;;
  serve)
    # Only the site's files (build-web/site-files.json), compressed: not the build's own.
    exec python3 scripts/web_serve.py --port "${PORT:-8000}" --directory build-web
    ;;
esac
