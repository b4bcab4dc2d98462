// SPDX-License-Identifier: MIT
// One description of every entry of the three opcode pages: its syntax and its length,
// enough to write an instruction's bytes from its text and to read its text back.
#pragma once

#include <cstdint>

enum class InstructionKind : uint8_t {
  Normal,         // carried out; falls through to the next instruction unless it branches
  Transfer,       // always sets PC itself (unconditional jumps, calls, returns)
  Hook,           // reports itself to UnimplementedOpcode but has a syntax and a length
  Unimplemented,  // only reports itself
  Prefix,         // 0xCE and 0xCF on the one-byte page
};

// The syntax uses the operand notation of the opcode tables: #nn, #mmnn, rr, qqrr,
// [BR:ll], [nnnn], [IX+dd], [IY+dd], [kk]; every other word is literal.
struct InstructionInfo {
  uint8_t prefix;      // 0x00 for the one-byte page, else 0xCE or 0xCF
  uint8_t opcode;      // the opcode byte (the second byte on the extension pages)
  const char* syntax;  // nullptr for Unimplemented and Prefix entries
  uint8_t length;      // bytes the PC moves over when the instruction does not branch
  InstructionKind kind;
};

constexpr int InstructionPageSize = 256;

// The 768 entries: the one-byte page, then CE, then CF, each in opcode order.
extern const InstructionInfo InstructionTable[3 * InstructionPageSize];

// The entry for a prefix (0x00, 0xCE, 0xCF) and an opcode byte.
const InstructionInfo& LookupInstruction(uint8_t prefix, uint8_t opcode);
