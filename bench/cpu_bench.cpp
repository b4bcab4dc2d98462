// SPDX-License-Identifier: MIT
// The interpreter's speed on three loops run from the cartridge area, in emulated
// instructions per second: register arithmetic, a byte copy, and a mix of all three pages.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>

#include "bench/bench_programs.h"
#include "cpu/cpu.h"

namespace {

// Instructions per RunCpu call: enough that the call's own entry and exit do not count.
constexpr int32_t InstructionsPerCall = 1 << 22;

void RunProgram(benchmark::State& state, const bench::Program& program) {
  const std::unique_ptr<Machine> machine = bench::MachineWith(program);
  Machine& m = *machine;
  for (auto _ : state) {
    m.Cpu.BudgetReload = 0;
    m.Cpu.BudgetCounter = 4 * InstructionsPerCall;
    benchmark::DoNotOptimize(RunCpu(m));
  }
  benchmark::DoNotOptimize(m.EmuMemory[bench::CopyTarget]);
  if (!bench::RanAsWritten(m, program)) state.SkipWithError("the program left its loop");
  state.counters["instructions"] = benchmark::Counter(
      static_cast<double>(state.iterations()) * InstructionsPerCall, benchmark::Counter::kIsRate);
}

void BM_CpuAlu(benchmark::State& state) { RunProgram(state, bench::AluLoop()); }
void BM_CpuCopy(benchmark::State& state) { RunProgram(state, bench::CopyLoop()); }
void BM_CpuMixed(benchmark::State& state) { RunProgram(state, bench::MixedLoop()); }

BENCHMARK(BM_CpuAlu)->Name("cpu/alu")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CpuCopy)->Name("cpu/copy")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CpuMixed)->Name("cpu/mixed")->Unit(benchmark::kMillisecond);

}  // namespace
