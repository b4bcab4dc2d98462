#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds everything from scratch and runs every test, in stages:
#   release   the Release build in build/ and the whole suite
#   asan      the whole suite again built with address+undefined sanitizers (build-asan/)
#   tsan      the suite built with the thread sanitizer and the CPU's portable dispatch
#             (build-tsan/), and a short desktop soak under it
#   fuzz      each libFuzzer target for FUZZ_SECONDS (default 60) from its seed corpus
#   web       the browser build in build-web/ and its tests in headless Chromium
# The stages to run can be named (scripts/test.sh release asan); all run by default.
# Each stage's time is printed at the end.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh

stages=("$@")
[ ${#stages[@]} -eq 0 ] && stages=(release asan tsan fuzz web)
# The build and the tests use every core of a CI machine, but no more than four.
jobs=${JOBS:-$(nproc)}
[ "$jobs" -gt 4 ] && jobs=4
export CMAKE_BUILD_PARALLEL_LEVEL=$jobs
FUZZ_SECONDS=${FUZZ_SECONDS:-60}
SOAK_SECONDS=${SOAK_SECONDS:-45}

# A sanitizer report fails the test that ran into it. (No strict_string_checks:
# libxkbcommon-x11 hands strndup strings without a terminator, which is allowed.)
export ASAN_OPTIONS=${ASAN_OPTIONS:-abort_on_error=1:detect_leaks=1}
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$PWD/scripts/lsan.supp:print_suppressions=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
# Qt, SDL and the system libraries are not instrumented; the races that count are ours.
export TSAN_OPTIONS=${TSAN_OPTIONS:-ignore_noninstrumented_modules=1:halt_on_error=1:second_deadlock_stack=1}

build_and_test() {  # build_dir ctest-args... (cmake options in the array options)
  local dir=$1
  shift
  rm -rf "$dir"
  cmake -S . -B "$dir" -G Ninja "${options[@]}"
  cmake --build "$dir"
  ctest --test-dir "$dir" --output-on-failure -j"$jobs" "$@" | tee "$dir/ctest.log"
}

run_release() {
  options=(-DCMAKE_BUILD_TYPE=Release)
  # REPRODUCIBLE=1: the package is built twice and the two compared byte for byte.
  [ "${REPRODUCIBLE:-0}" = 1 ] && options+=(-DZANTIVAR_CHECK_REPRODUCIBLE=ON)
  build_and_test build
}

# The sanitizer builds carry line tables only (-g1): enough for the file and line of every
# frame of a report, and about a sixth less to compile than full debugging information.
sanitizer_build=(-DCMAKE_BUILD_TYPE=RelWithDebInfo "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O2 -g1 -DNDEBUG"
  "-DCMAKE_C_FLAGS_RELWITHDEBINFO=-O2 -g1 -DNDEBUG")

run_asan() {
  options=("${sanitizer_build[@]}" -DZANTIVAR_SANITIZE=address)
  build_and_test build-asan
}

# The thread sanitizer's build takes the CPU's portable dispatch (one switch), so that the
# whole suite runs on that form too and it cannot rot; the other builds take the tables.
run_tsan() {
  options=("${sanitizer_build[@]}" -DZANTIVAR_SANITIZE=thread -DZANTIVAR_PORTABLE_DISPATCH=ON)
  build_and_test build-tsan
  if [ -x build-tsan/zantivar ] && [ -x scripts/soak.sh ]; then
    scripts/soak.sh --build build-tsan "$SOAK_SECONDS"
  else
    echo "tsan: no desktop program in build-tsan/, no soak"
  fi
}

run_fuzz() {
  rm -rf build-fuzz
  scripts/fuzz.sh "$FUZZ_SECONDS"
}

run_web() {
  rm -rf build-web
  # The release stage of this same run has just built the host's assembler and headless
  # runner from this tree: the browser build uses them rather than building them again.
  if [[ " ${passed_stages[*]} " == *" release "* ]]; then
    ZANTIVAR_HOST_BUILD=$PWD/build scripts/web.sh test
  else
    scripts/web.sh test
  fi
}

report=()
passed_stages=()
total_start=$SECONDS
for stage in "${stages[@]}"; do
  case $stage in
    release | asan | tsan | fuzz | web) ;;
    *) echo "test.sh: unknown stage '$stage' (release, asan, tsan, fuzz, web)" >&2; exit 2 ;;
  esac
  echo "==== stage $stage"
  start=$SECONDS
  # In a subshell of its own, so that the first failing command ends the stage.
  set +e
  (set -e; "run_$stage")
  status=$?
  set -e
  report+=("$(printf '%-8s %4ds  %s' "$stage" $((SECONDS - start)) "$([ $status -eq 0 ] && echo ok || echo FAILED)")")
  if [ $status -ne 0 ]; then
    printf '%s\n' "==== stage times" "${report[@]}"
    exit $status
  fi
  passed_stages+=("$stage")
done
printf '%s\n' "==== stage times" "${report[@]}" "$(printf '%-8s %4ds' total $((SECONDS - total_start)))"
# One closing line over the test runs of every stage.
passed=0
failed=0
skipped=0
for log in build*/ctest.log; do
  [ -f "$log" ] || continue
  line=$(grep -E 'tests passed, [0-9]+ tests failed out of [0-9]+' "$log" | tail -n 1) || continue
  f=$(sed -E 's/.* ([0-9]+) tests failed out of ([0-9]+).*/\1/' <<<"$line")
  n=$(sed -E 's/.* ([0-9]+) tests failed out of ([0-9]+).*/\2/' <<<"$line")
  k=$(grep -cE '^\s+[0-9]+ - .*\(Skipped\)$' "$log" || true)
  passed=$((passed + n - f - k))
  failed=$((failed + f))
  skipped=$((skipped + k))
done
echo "tests: $passed passed, $failed failed, $skipped skipped"
