// SPDX-License-Identifier: MIT
// Small hand-assembled programs for the benchmarks, placed in the cartridge area, and
// a machine set up to run them.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <vector>

#include "cpu/cpu.h"
#include "bus/memory.h"

namespace bench {

// Where the programs start: the first byte of the cartridge area.
constexpr uint32_t ProgramStart = CartridgeStart;

// Collects code bytes from ProgramStart, with labels for relative displacements.
class Program {
 public:
  uint32_t Here() const { return ProgramStart + static_cast<uint32_t>(bytes_.size()); }
  void Emit(std::initializer_list<uint8_t> code) {
    for (uint8_t b : code) bytes_.push_back(b);
  }
  // A one-byte displacement to target, for a branch whose displacement byte comes next.
  void Rel8(uint32_t target) { bytes_.push_back(static_cast<uint8_t>(target - Here())); }
  // A two-byte displacement to target (target = address of the low byte + 1 + d).
  void Rel16(uint32_t target) {
    const uint32_t d = target - Here() - 1;
    bytes_.push_back(static_cast<uint8_t>(d));
    bytes_.push_back(static_cast<uint8_t>(d >> 8));
  }
  // Patches the displacement byte at address at so that it reaches target.
  void PatchRel8(uint32_t at, uint32_t target) {
    bytes_[at - ProgramStart] = static_cast<uint8_t>(target - at);
  }
  const std::vector<uint8_t>& Bytes() const { return bytes_; }

 private:
  std::vector<uint8_t> bytes_;
};

// 8 instructions: ADD A,B; ADC A,#7; LD L,A; XOR A,B; LD B,L; INC L; DEC H; JRS NZ.
// When H wraps, one JRS leads back to the top.
inline Program AluLoop() {
  Program p;
  const uint32_t loop = p.Here();
  p.Emit({0x01, 0x0A, 0x07, 0x50, 0x39, 0x4A, 0x82, 0x8B, 0xE7});
  p.Rel8(loop);
  p.Emit({0xF1});
  p.Rel8(loop);
  return p;
}

constexpr uint32_t CopySource = 0x8000;
constexpr uint32_t CopyTarget = RamStart;
constexpr uint32_t CopyBytes = 0x0C00;  // 3 KiB of RAM

// Sets the pointers and the counter, then 8 instructions a byte: LD A,[HL]; LD [IX],A;
// INC HL; INC IX; DEC IY; CP IY,#0; INC B; JRS NZ. At the end it starts over.
inline Program CopyLoop(std::initializer_list<uint8_t> prologue = {}) {
  Program p;
  p.Emit(prologue);
  const uint32_t restart = p.Here();
  p.Emit({0xC5, CopySource & 0xFF, CopySource >> 8});  // LD HL,#source
  p.Emit({0xC6, CopyTarget & 0xFF, CopyTarget >> 8});  // LD IX,#target
  p.Emit({0xC7, CopyBytes & 0xFF, CopyBytes >> 8});    // LD IY,#count
  const uint32_t loop = p.Here();
  p.Emit({0x45, 0x60, 0x91, 0x92, 0x9B, 0xD7, 0x00, 0x00, 0x81, 0xE7});
  p.Rel8(loop);
  p.Emit({0xF1});
  p.Rel8(restart);
  return p;
}

// A loop of some 30 instructions over all three pages: indexed loads and stores, shifts,
// 16-bit arithmetic, pushes and pops, a call and return, word transfers, [BR:ll] logic,
// multiply. Every store lands in RAM.
inline Program MixedLoop() {
  Program p;
  p.Emit({0xCF, 0x6E, 0x00, 0x1F});  // LD SP,#1F00
  p.Emit({0xC6, 0x00, 0x18});        // LD IX,#1800
  p.Emit({0xC7, 0x00, 0x19});        // LD IY,#1900
  p.Emit({0xB4, 0x1C});              // LD BR,#1C
  const uint32_t loop = p.Here();
  p.Emit({0xC5, 0x00, 0x1A});        // LD HL,#1A00
  p.Emit({0xCE, 0x40, 0x05});        // LD A,[IX+5]
  p.Emit({0xCE, 0x80});              // SLA A
  p.Emit({0xCE, 0x94});              // RLC A
  p.Emit({0x01});                    // ADD A,B
  p.Emit({0xCE, 0x44, 0x06});        // LD [IX+6],A
  p.Emit({0xCF, 0x01});              // ADD BA,HL
  p.Emit({0xCF, 0x0A});              // SUB BA,IX
  p.Emit({0xA0, 0xA1});              // PUSH BA; PUSH HL
  p.Emit({0xCF, 0xB0, 0xCF, 0xB4});  // PUSH A; POP A
  p.Emit({0xA9, 0xA8});              // POP HL; POP BA
  p.Emit({0xF0});                    // CARS sub
  const uint32_t call = p.Here();
  p.Emit({0x00});
  p.Emit({0xCF, 0xE6});              // LD HL,IX
  p.Emit({0xCE, 0x50, 0x01});        // LD L,[IX+1]
  p.Emit({0x3B});                    // XOR A,[HL]
  p.Emit({0xCF, 0xD4});              // LD [IX],BA
  p.Emit({0xCF, 0xD9});              // LD HL,[IY]
  p.Emit({0xCE, 0xD8});              // MLT
  p.Emit({0xCF, 0xDC});              // LD [IY],BA
  p.Emit({0xD8, 0x10, 0x7F});        // AND [BR:10],#7F
  p.Emit({0xDC, 0x11, 0x81});        // BIT [BR:11],#81
  p.Emit({0xCE, 0xB1, 0x0F});        // AND L,#0F
  p.Emit({0x9D, 0x02});              // OR SC,#02
  p.Emit({0xF3});                    // JRL loop
  p.Rel16(loop);
  const uint32_t sub = p.Here();
  p.PatchRel8(call, sub);
  p.Emit({0xCE, 0x04});              // ADD [HL],A
  p.Emit({0x8E});                    // DEC [HL]
  p.Emit({0xF8});                    // RET
  return p;
}

// Clears the machine, puts the program and a pattern for the copy source in place, and
// points its CPU at the program with every register 0.
inline void LoadProgram(Machine& m, const Program& p) {
  for (uint32_t a = 0; a < EmuMemorySize; ++a) m.EmuMemory[a] = 0;
  uint32_t seed = 2024;
  for (uint32_t a = CopySource; a < CopySource + 0x1000; ++a) {
    seed = seed * 1103515245u + 12345u;
    m.EmuMemory[a] = static_cast<uint8_t>(seed >> 16);
  }
  for (std::size_t i = 0; i < p.Bytes().size(); ++i) m.EmuMemory[ProgramStart + i] = p.Bytes()[i];
  DropDecodedCode(m);
  m.Cpu = CpuState{};
  m.Cpu.PC = ProgramStart;
  m.Cpu.CpuEnabled = 1;
  ClearUnimplementedCounts(m);
}

// A machine of its own with the program loaded.
inline std::unique_ptr<Machine> MachineWith(const Program& p) {
  auto machine = std::make_unique<Machine>();
  LoadProgram(*machine, p);
  return machine;
}

// True when the run stayed inside the program and reached no instruction that is not
// carried out: the figures are then those of the loop as written.
inline bool RanAsWritten(const Machine& m, const Program& p) {
  for (uint32_t count : m.UnimplementedCounts) {
    if (count != 0) return false;
  }
  return m.Cpu.PC >= ProgramStart && m.Cpu.PC < p.Here();
}

}  // namespace bench
