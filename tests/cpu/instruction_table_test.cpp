// SPDX-License-Identifier: MIT
// The instruction table against the CPU: every entry's length is how far the PC moves.
#include <gtest/gtest.h>

#include "cpu/cpu.h"
#include "cpu/instruction_table.h"
#include "cpu_test_util.h"

using namespace cputest;

namespace {

TEST(InstructionTable, LengthsAndHooksAgreeWithTheCpu) {
  int walked = 0;
  for (const InstructionInfo& info : InstructionTable) {
    if (info.kind == InstructionKind::Prefix) continue;
    SCOPED_TRACE(testing::Message() << std::hex << int(info.prefix) << " " << int(info.opcode) << " "
                                    << (info.syntax ? info.syntax : "(unimplemented)"));
    const uint32_t at = 0x1800;
    auto machine = NewMachine();
    Machine& m = *machine;
    CpuState& s = Fresh(m, at);
    s.HL = 0x1100;
    s.IX = 0x1200;
    s.IY = 0x1300;
    s.SP = 0x1F00;
    s.BA = 0x0102;
    // Operand bytes 01 00: a displacement of 1 (8 or 16 bits) makes a relative target
    // equal the fall-through address, so taken and untaken branches both end there.
    uint32_t p = at;
    if (info.prefix) m.EmuMemory[p++] = info.prefix;
    m.EmuMemory[p++] = info.opcode;
    Poke(m, p, {0x01, 0x00, 0x01, 0x00});
    Step(m);
    int32_t code = info.prefix ? info.prefix * 256 + info.opcode : info.opcode;
    bool hooked = info.kind == InstructionKind::Unimplemented || info.kind == InstructionKind::Hook;
    EXPECT_EQ(m.UnimplementedCounts[code], hooked ? 1u : 0u);
    if (info.kind != InstructionKind::Transfer) {
      EXPECT_EQ(s.PC, at + info.length);
    }
    EXPECT_EQ(info.syntax == nullptr, info.kind == InstructionKind::Unimplemented);
    ++walked;
  }
  EXPECT_EQ(walked, 768 - 2);
}

}  // namespace
