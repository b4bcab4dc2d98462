#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds the libFuzzer targets in build-fuzz/ (clang-14) and runs each for a fixed time:
#   scripts/fuzz.sh [SECONDS_EACH] [TARGET...]     (default 60 s, every target)
# The targets run side by side, all at once. Each starts from its seed corpus in
# fuzz/corpus/<target>/ and keeps what it finds in build-fuzz/corpus/<target>/; a finding
# is written to build-fuzz/findings/ and fails the script. The last line of each run gives
# its executions per second and coverage.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
shift || true

cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZANTIVAR_DESKTOP=OFF \
  -DZANTIVAR_FUZZ=ON -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14 >/dev/null
cmake --build build-fuzz --target fuzzers -j"${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}"

targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for dir in fuzz/corpus/*/; do targets+=("$(basename "$dir")"); done
fi

# The targets run side by side, each for the whole time (a target's time is wall-clock
# time), so that the stage takes as long as one of them.
mkdir -p build-fuzz/findings
pids=()
for t in "${targets[@]}"; do
  mkdir -p "build-fuzz/corpus/$t"
  echo "== fuzz_$t for ${seconds}s"
  build-fuzz/fuzz/fuzz_"$t" -max_total_time="$seconds" -timeout=20 -rss_limit_mb=2048 \
    -print_final_stats=1 -artifact_prefix="build-fuzz/findings/$t-" \
    "build-fuzz/corpus/$t" "fuzz/corpus/$t" >"build-fuzz/fuzz_$t.log" 2>&1 &
  pids+=($!)
done

status=0
for i in "${!targets[@]}"; do
  t=${targets[$i]}
  log="build-fuzz/fuzz_$t.log"
  if ! wait "${pids[$i]}"; then
    echo "fuzz_$t: FINDING (see $log and build-fuzz/findings/)"
    grep -m1 -A8 -E 'ERROR|ALARM|invariant|lost|differ|out of its range|mark was|added|written|replaced|holds other|gone|failed' "$log" || tail -20 "$log"
    status=1
  fi
  cov=$(grep -oE 'cov: [0-9]+ ft: [0-9]+' "$log" | tail -1 || true)
  runs=$(grep -oE 'number_of_executed_units: *[0-9]+' "$log" | grep -oE '[0-9]+$' || true)
  rate=$(grep -oE 'average_exec_per_sec: *[0-9]+' "$log" | grep -oE '[0-9]+$' || true)
  echo "fuzz_$t: ${runs:-?} runs, ${rate:-?} exec/s, ${cov:-no coverage line}"
done
exit $status
