// SPDX-License-Identifier: MIT
// Throughput of the interpreter on a mixed stream of one-byte-page instructions: loads,
// arithmetic, memory operands, stack traffic, a call and a return, branches.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <vector>

#include "cpu/cpu.h"

namespace {

constexpr uint32_t ProgramStart = 0x1000;

// A loop in RAM that resets its pointers at the top, so it runs the same way forever and
// stores only into its data area at 0x1800-0x1BFF and the stack.
std::vector<uint8_t> MixedProgram() {
  std::vector<uint8_t> p = {
      0xC5, 0x00, 0x18,  // LD HL,#0x1800
      0xC6, 0x00, 0x19,  // LD IX,#0x1900
      0xC7, 0x00, 0x1A,  // LD IY,#0x1A00
      0xB4, 0x1B,        // LD BR,#0x1B
      0xB0, 0x05,        // LD A,#5
      0xB1, 0x03,        // LD B,#3
      0x00,              // ADD A,A
      0x0A, 0x11,        // ADC A,#0x11
      0x13,              // SUB A,[HL]
      0x68,              // LD [HL],A
      0x6E,              // LD [HL],[IX]
      0x60,              // LD [IX],A
      0x45,              // LD A,[HL]
      0x7B, 0x10,        // LD [BR:ll],H
      0x2C, 0x10,        // OR A,[BR:ll]
      0x37,              // CP A,[IY]
      0x38,              // XOR A,A
      0x80,              // INC A
      0x89,              // DEC B
      0x96, 0x01,        // BIT A,#1
      0xA0,              // PUSH BA
      0xA1,              // PUSH HL
      0xA9,              // POP HL
      0xA8,              // POP BA
      0xC1, 0x01, 0x00,  // ADD HL,#1
      0xD5, 0x00, 0x18,  // CP HL,#0x1800
      0xE6, 0x02,        // JRS Z,+2 (not taken)
      0xCC,              // EX A,B
      0xD8, 0x10, 0x0F,  // AND [BR:ll],#0x0F
      0xF0, 0x00,        // CARS sub (displacement patched below)
      0xB8, 0x00, 0x18,  // LD BA,[0x1800]
      0xBD, 0x10, 0x18,  // LD [0x1810],HL
      0x92,              // INC IX
      0x9A,              // DEC IX
      0xF3, 0x00, 0x00,  // JRL start (displacement patched below)
  };
  const size_t cars = p.size() - (2 + 3 + 3 + 1 + 1 + 3);  // CARS and what follows it
  const size_t jrl = p.size() - 3;
  const size_t sub = p.size();
  p.insert(p.end(), {
                        0x86,        // INC [HL]
                        0x9D, 0x00,  // OR SC,#0
                        0xF8,        // RET
                    });
  p[cars + 1] = static_cast<uint8_t>(sub - (cars + 1));  // from the displacement byte
  const uint32_t back = static_cast<uint32_t>(0 - (jrl + 2));  // from the opcode + 2
  p[jrl + 1] = static_cast<uint8_t>(back);
  p[jrl + 2] = static_cast<uint8_t>(back >> 8);
  return p;
}

// One RunCpu call per iteration with the given budget: 128 is the frame driver's slice
// of 32 instructions.
void BM_RunCpuMainPage(benchmark::State& state) {
  auto machine = std::make_unique<Machine>();
  Machine& m = *machine;
  const std::vector<uint8_t> program = MixedProgram();
  std::memcpy(m.EmuMemory + ProgramStart, program.data(), program.size());
  CpuState& s = m.Cpu;
  s.PC = ProgramStart;
  s.SP = 0x2000;
  s.CpuEnabled = 1;
  const int32_t budget = static_cast<int32_t>(state.range(0));
  s.BudgetReload = budget;
  s.BudgetCounter = budget;
  ClearUnimplementedCounts(m);
  for (auto _ : state) {
    benchmark::DoNotOptimize(RunCpu(m));
  }
  const double instructions = static_cast<double>(state.iterations()) * (budget / 4);
  state.counters["instructions_per_second"] = benchmark::Counter(instructions, benchmark::Counter::kIsRate);
  uint32_t unimplemented = 0;
  for (uint32_t n : m.UnimplementedCounts) unimplemented += n;
  if (unimplemented != 0 || s.PC < ProgramStart || s.PC >= ProgramStart + program.size())
    state.SkipWithError("the program left its loop");
}

BENCHMARK(BM_RunCpuMainPage)->Arg(128)->Arg(1 << 20);

}  // namespace
