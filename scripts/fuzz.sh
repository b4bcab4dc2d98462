#!/usr/bin/env bash
# Builds the libFuzzer targets in build-fuzz/ (clang-14) and runs each for a fixed time:
#   scripts/fuzz.sh [SECONDS_EACH] [TARGET...]     (default 60 s, every target)
# The targets run side by side, up to four at a time. Each starts from its seed corpus in
# fuzz/corpus/<target>/ and keeps what it finds in build-fuzz/corpus/<target>/; a finding
# is written to build-fuzz/findings/ and fails the script. The last line of each run gives its executions per second and coverage.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
shift || true

cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZANTIVAR_DESKTOP=OFF \
  -DZANTIVAR_FUZZ=ON -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14 >/dev/null
cmake --build build-fuzz --target fuzzers -j"$(nproc)"

targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for dir in fuzz/corpus/*/; do targets+=("$(basename "$dir")"); done
fi

mkdir -p build-fuzz/findings
# The targets run side by side, as many at a time as the machine has cores (at most
# FUZZ_JOBS, default 4): each one's time is its own, the stage's is about a run's.
jobs=${FUZZ_JOBS:-$(nproc)}
[ "$jobs" -gt 4 ] && jobs=4

fuzz_one() {  # target: runs it, then reports on its log
  local t=$1 log="build-fuzz/fuzz_$1.log" status=0
  mkdir -p "build-fuzz/corpus/$t"
  build-fuzz/fuzz/fuzz_"$t" -max_total_time="$seconds" -timeout=20 -rss_limit_mb=2048 \
    -print_final_stats=1 -artifact_prefix="build-fuzz/findings/$t-" \
    "build-fuzz/corpus/$t" "fuzz/corpus/$t" >"$log" 2>&1 || status=1
  {
    echo "== fuzz_$t for ${seconds}s"
    if [ $status -ne 0 ]; then
      echo "fuzz_$t: FINDING (see $log and build-fuzz/findings/)"
      grep -m1 -A8 -E 'ERROR|ALARM|invariant|lost|differ|out of its range' "$log" || tail -20 "$log"
    fi
    cov=$(grep -oE 'cov: [0-9]+ ft: [0-9]+' "$log" | tail -1 || true)
    runs=$(grep -oE 'number_of_executed_units: *[0-9]+' "$log" | grep -oE '[0-9]+$' || true)
    rate=$(grep -oE 'average_exec_per_sec: *[0-9]+' "$log" | grep -oE '[0-9]+$' || true)
    echo "fuzz_$t: ${runs:-?} runs, ${rate:-?} exec/s, ${cov:-no coverage line}"
  } >"build-fuzz/fuzz_$t.report"
  return $status
}

status=0
pids=()
names=()
for t in "${targets[@]}"; do
  while [ "$(jobs -rp | wc -l)" -ge "$jobs" ]; do sleep 1; done
  fuzz_one "$t" &
  pids+=($!)
  names+=("$t")
done
for i in "${!pids[@]}"; do
  wait "${pids[$i]}" || status=1
  cat "build-fuzz/fuzz_${names[$i]}.report"
done
exit $status
