#!/usr/bin/env bash
# The browser build: scripts/web.sh [build | test | serve]
#   build   installs what is missing, builds the host's zantivar-asm and zantivar-headless
#           into build-web/native/, then the core and the page with emscripten into
#           build-web/, the site's root
#   test    build, then the browser tests: Playwright driving the system's Chromium
#           headless (CTest in build-web/, label web)
#   serve   build, then serve build-web/ on http://127.0.0.1:${PORT:-8000}/ (the default)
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

cmake -S . -B build-web/native -G Ninja -DCMAKE_BUILD_TYPE=Release -DZANTIVAR_DESKTOP=OFF >/dev/null
cmake --build build-web/native --target zantivar-asm zantivar-headless
emcmake cmake -S . -B build-web -G Ninja -DCMAKE_BUILD_TYPE=Release -DZANTIVAR_WEB=ON \
  -DZANTIVAR_HOST_ASM="$PWD/build-web/native/zantivar-asm" \
  -DZANTIVAR_HOST_HEADLESS="$PWD/build-web/native/zantivar-headless" >/dev/null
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
    port=${PORT:-8000}
    # The server's own line is buffered when its output is not a terminal: say it here.
    echo "Serving build-web/ at http://127.0.0.1:$port/"
    exec python3 -m http.server "$port" --bind 127.0.0.1 --directory build-web
    ;;
esac
