#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Soaks the desktop program: starts it under Xvfb and openbox on the demo cartridge and for
# the given time, at random, loads cartridges (good ones, a missing path, a directory, an
# empty file, 2 MiB of noise), resets, stops, switches the zoom, toggles the options, holds
# keys, opens the secondary windows and presses the play hotkeys (pause, frame advance,
# fast-forward, rewind, save and load states, screenshots); then closes it and checks the
# settings file, and that each state saved loads in the headless runner.
#   scripts/soak.sh [--build DIR] [--seed N] SECONDS
# Fails on a sanitizer report, an action that the program does not answer within a
# second, an early exit, a settings file that is not whole, a temporary file left behind,
# or a saved state that does not load. Uses a display in 400..499.
set -euo pipefail
cd "$(dirname "$0")/.."

build=build
seed=$RANDOM
while [ $# -gt 1 ]; do
  case $1 in
    --build) build=$2; shift 2 ;;
    --seed) seed=$2; shift 2 ;;
    *) break ;;
  esac
done
seconds=${1:?usage: scripts/soak.sh [--build DIR] [--seed N] SECONDS}
[ -x "$build/zantivar" ] || { echo "soak: no $build/zantivar; build the desktop program first" >&2; exit 2; }
[ -f "$build/cartridges/demo.min" ] || { echo "soak: no $build/cartridges/demo.min" >&2; exit 2; }

work=$(mktemp -d /tmp/zantivar-soak-XXXXXX)
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  wait 2>/dev/null || true
  if [ "${keep:-0}" = 1 ]; then echo "soak: kept $work"; else rm -rf "$work"; fi
}
trap cleanup EXIT

# A free display among 400..499.
display=
for n in $(seq 400 499); do
  if [ ! -e "/tmp/.X$n-lock" ] && [ ! -e "/tmp/.X11-unix/X$n" ]; then display=$n; break; fi
done
[ -n "$display" ] || { echo "soak: displays 400..499 are all taken" >&2; exit 2; }
Xvfb ":$display" -screen 0 1280x1024x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
pids+=($!)
export DISPLAY=":$display"
for _ in $(seq 50); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
openbox >"$work/openbox.log" 2>&1 &
pids+=($!)
sleep 0.5

# The program runs from a directory of its own, so that its settings file, beside the
# executable, is the soak's. The file starts with lines of other programs that must stay.
mkdir -p "$work/bin" "$work/carts/a directory.min"
cp "$build/zantivar" "$work/bin/zantivar"
cp "$build"/cartridges/*.min "$work/carts/"
: >"$work/carts/empty.min"
head -c $((2 << 20)) /dev/urandom >"$work/carts/noise.min"
printf '; kept: a comment\n[Other]\nname=value\n[Keys]\nLeft=37\n' >"$work/bin/ZantivarEmu.ini"

export SDL_AUDIODRIVER=${SDL_AUDIODRIVER:-dummy}
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1}:log_path=$work/sanitizer"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1}:log_path=$work/sanitizer"
export LSAN_OPTIONS="${LSAN_OPTIONS:-suppressions=$PWD/scripts/lsan.supp:print_suppressions=0}"
export TSAN_OPTIONS="${TSAN_OPTIONS:-ignore_noninstrumented_modules=1}:log_path=$work/sanitizer"

# The states the play hotkeys saved are loaded again by the headless runner, when built.
headless=
[ -x "$build/zantivar-headless" ] && headless=$build/zantivar-headless
echo "soak: $build/zantivar for ${seconds}s on display :$display, seed $seed"
status=0
# The Debian python, which has python3-xlib.
/usr/bin/python3 scripts/soak_driver.py --program "$work/bin/zantivar" --carts "$work/carts" \
  --settings "$work/bin/ZantivarEmu.ini" --seconds "$seconds" --seed "$seed" \
  --log "$work/program.log" ${headless:+--headless "$headless"} ${SOAK_VERBOSE:+--verbose} || status=$?

if cat "$work"/sanitizer* 2>/dev/null | grep -qE 'ERROR: |WARNING: ThreadSanitizer|runtime error'; then
  echo "soak: sanitizer reports:"
  cat "$work"/sanitizer* | head -80
  status=1
fi
if grep -qE 'runtime error|ERROR: AddressSanitizer|WARNING: ThreadSanitizer' "$work/program.log"; then
  echo "soak: sanitizer output in the program's log:"
  grep -m5 -A20 -E 'runtime error|ERROR: AddressSanitizer|WARNING: ThreadSanitizer' "$work/program.log"
  status=1
fi
if [ $status -ne 0 ]; then
  keep=1
  echo "soak: FAILED (seed $seed); the program's log:"
  tail -30 "$work/program.log"
else
  echo "soak: passed"
fi
exit $status
