// SPDX-License-Identifier: MIT
// The CPU's registers and flags by name, the debugger's numbers and addresses, and the
// conditions of breakpoints (A==3, [0x1204]!=0).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "cpu/cpu.h"
#include "debug/symbols.h"

enum class CpuRegister : uint8_t { A, B, L, H, BA, HL, IX, IY, SP, PC, BR, SC, EP, XP, YP, Z, C, V, N };

// The register of a name (any case): A B L H BA HL IX IY SP PC BR SC EP XP YP, and the
// flags Z C V N.
std::optional<CpuRegister> FindRegister(std::string_view name);
const char* RegisterName(CpuRegister reg);
// The largest value the register holds (1 for a flag, 0xFFFFF for PC).
uint32_t RegisterMax(CpuRegister reg);
uint32_t ReadRegister(const CpuState& s, CpuRegister reg);
// value must be at most RegisterMax; the bytes around the register are kept.
void WriteRegister(CpuState& s, CpuRegister reg, uint32_t value);

// The registers that differ between two states, one bit (1 << CpuRegister) each.
uint32_t ChangedRegisters(const CpuState& before, const CpuState& after);
constexpr bool RegisterChanged(uint32_t changed, CpuRegister reg) { return changed >> static_cast<unsigned>(reg) & 1; }

// "0x1F", "$1F" (hex) or "31" (decimal), up to 0xFFFFFFFF.
std::optional<uint32_t> ParseNumber(std::string_view text);

// An address: hex with 0x or $, or a symbol of the table (which may be null). On failure
// error says why. The address is not limited here.
std::optional<uint32_t> ParseAddress(std::string_view text, const SymbolTable* symbols, std::string& error);

enum class CompareOp : uint8_t { Equal, NotEqual, Less, LessEqual, Greater, GreaterEqual };

// A register or the byte at an address, compared with a number.
struct Condition {
  bool onByte = false;  // [address] rather than a register
  CpuRegister reg = CpuRegister::A;
  uint32_t address = 0;
  std::string addressLabel;  // the label the address was given by, or ""
  CompareOp op = CompareOp::Equal;
  uint32_t value = 0;

  // Reads the byte through the CPU's bus, which has no side effects on reads.
  bool Holds(const Machine& m) const;  // on the machine's registers and memory
  // As it parses: "A==3", "[$01204]!=0".
  std::string Text() const;
};

// "REG OP VALUE" or "[ADDR] OP VALUE", blanks allowed, OP one of == != < <= > >=.
std::optional<Condition> ParseCondition(std::string_view text, const SymbolTable* symbols, std::string& error);
