// Tests of the CF extension page: each group as a table of one-instruction programs with the
// registers before and after, the stack frames, the word transfers at page edges, the
// unimplemented entries, and one program over every entry of the page.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "cpu_test_util.h"

namespace {

using cputest::Fresh;
using cputest::Poke;
using cputest::Step;

constexpr uint32_t Z = FlagZ, C = FlagC, V = FlagV, N = FlagN;

uint32_t HookCallsTotal() {
  uint32_t total = 0;
  for (uint32_t count : UnimplementedCounts) total += count;
  return total;
}

struct Regs {
  uint32_t BA, HL, IX, IY, SP, SC;
};

void Load(CpuState& s, const Regs& r) {
  s.BA = r.BA;
  s.HL = r.HL;
  s.IX = r.IX;
  s.IY = r.IY;
  s.SP = r.SP;
  s.SC = r.SC;
}

void ExpectRegs(const CpuState& s, const Regs& r) {
  EXPECT_EQ(s.BA, r.BA);
  EXPECT_EQ(s.HL, r.HL);
  EXPECT_EQ(s.IX, r.IX);
  EXPECT_EQ(s.IY, r.IY);
  EXPECT_EQ(s.SP, r.SP);
  EXPECT_EQ(s.SC, r.SC);
}

// One register-only instruction: CF, the second byte and up to two operand bytes at pc.
struct RegCase {
  const char* name;
  uint8_t op;
  Regs before;
  Regs after;
  int operandCount = 0;
  uint8_t nn = 0, mm = 0;
  uint32_t pc = 0x1000;
};

// Runs the case and checks every register, PC past the instruction, BR, RAM and the hook.
void RunRegCase(const RegCase& c) {
  SCOPED_TRACE(c.name);
  CpuState s = Fresh(c.pc);
  Poke(c.pc, {0xCF, c.op, c.nn, c.mm});
  Load(s, c.before);
  s.BR = 0x3400;
  std::vector<uint8_t> ram(EmuMemory + RamStart, EmuMemory + IoStart);
  Step(s);
  ExpectRegs(s, c.after);
  EXPECT_EQ(s.PC, (c.pc + 2 + c.operandCount) & AddressMask);
  EXPECT_EQ(s.BR, 0x3400u);
  EXPECT_EQ(HookCallsTotal(), 0u);
  EXPECT_TRUE(std::equal(ram.begin(), ram.end(), EmuMemory + RamStart));
}

// ---- 0x00-0x3F: 16-bit arithmetic into BA and HL ----

TEST(CfPage, ArithmeticIntoBaAndHl) {
  // Fields: BA, HL, IX, IY, SP, SC.
  const RegCase cases[] = {
      {"ADD BA,BA carries out to 0", 0x00, {0x8000, 0, 0, 0, 0x2000, 0}, {0x0000, 0, 0, 0, 0x2000, Z | C}},
      {"ADD BA,HL ignores EP", 0x01, {0x1234, 0x050001, 0, 0, 0x2000, Z | C},
       {0x1235, 0x050001, 0, 0, 0x2000, 0}},
      {"ADD BA,IX ignores XP", 0x02, {0x0001, 0, 0x120100, 0, 0x2000, 0}, {0x0101, 0, 0x120100, 0, 0x2000, 0}},
      {"ADD BA,IY clears V, keeps bits 4-7", 0x03, {0x7FFF, 0, 0, 0x0001, 0x2000, 0xF0 | V},
       {0x8000, 0, 0, 0x0001, 0x2000, 0xF0 | N}},
      {"ADC BA,BA adds C", 0x04, {0x8000, 0, 0, 0, 0x2000, C}, {0x0001, 0, 0, 0, 0x2000, C}},
      {"ADC BA,HL without C", 0x05, {0x0001, 0x0002, 0, 0, 0x2000, 0}, {0x0003, 0x0002, 0, 0, 0x2000, 0}},
      {"ADC BA,IY carry makes 0x10000", 0x07, {0xFFFE, 0, 0, 0x0001, 0x2000, C},
       {0x0000, 0, 0, 0x0001, 0x2000, Z | C}},
      {"SUB BA,BA: no borrow sets C", 0x08, {0x1234, 0, 0, 0, 0x2000, 0}, {0x0000, 0, 0, 0, 0x2000, Z | C}},
      {"SUB BA,HL borrows", 0x09, {0x0003, 0x0005, 0, 0, 0x2000, C}, {0xFFFE, 0x0005, 0, 0, 0x2000, N}},
      {"SUB BA,IX", 0x0A, {0x9000, 0, 0x011000, 0, 0x2000, 0}, {0x8000, 0, 0x011000, 0, 0x2000, C | N}},
      {"SBC BA,BA with C subtracts one more", 0x0C, {0x1234, 0, 0, 0, 0x2000, C},
       {0xFFFF, 0, 0, 0, 0x2000, N}},
      {"SBC BA,BA without C", 0x0C, {0x1234, 0, 0, 0, 0x2000, 0}, {0x0000, 0, 0, 0, 0x2000, Z | C}},
      {"SBC BA,IY with C", 0x0F, {0x0005, 0, 0, 0x0003, 0x2000, C}, {0x0001, 0, 0, 0x0003, 0x2000, C}},
      {"CP BA,BA", 0x18, {0x4321, 0, 0, 0, 0x2000, 0}, {0x4321, 0, 0, 0, 0x2000, Z | C}},
      {"CP BA,IX borrows, BA kept", 0x1A, {0x1000, 0, 0x1001, 0, 0x2000, C}, {0x1000, 0, 0x1001, 0, 0x2000, N}},
      {"CP BA,IY", 0x1B, {0x8001, 0, 0, 0x0001, 0x2000, 0}, {0x8001, 0, 0, 0x0001, 0x2000, C | N}},
      {"ADD HL,BA keeps EP through the carry", 0x20, {0x0001, 0x02FFFF, 0, 0, 0x2000, 0},
       {0x0001, 0x020000, 0, 0, 0x2000, Z | C}},
      {"ADD HL,HL", 0x21, {0, 0x034000, 0, 0, 0x2000, 0}, {0, 0x038000, 0, 0, 0x2000, N}},
      {"ADD HL,IY", 0x23, {0, 0x000010, 0, 0x090020, 0x2000, 0}, {0, 0x000030, 0, 0x090020, 0x2000, 0}},
      {"ADC HL,IX adds C", 0x26, {0, 0x010010, 0x0020, 0, 0x2000, C}, {0, 0x010031, 0x0020, 0, 0x2000, 0}},
      {"SUB HL,BA keeps EP", 0x28, {0x0003, 0x050005, 0, 0, 0x2000, 0}, {0x0003, 0x050002, 0, 0, 0x2000, C}},
      {"SUB HL,IY borrows", 0x2B, {0, 0x000000, 0, 0x0001, 0x2000, 0}, {0, 0x00FFFF, 0, 0x0001, 0x2000, N}},
      // SBC HL,s adds the carry.
      {"SBC HL,BA adds C", 0x2C, {0x0003, 0x0005, 0, 0, 0x2000, C}, {0x0003, 0x0003, 0, 0, 0x2000, C}},
      {"SBC HL,BA reaches 0 with C", 0x2C, {0x0003, 0x0002, 0, 0, 0x2000, C}, {0x0003, 0x0000, 0, 0, 0x2000, Z | C}},
      {"SBC HL,BA without C borrows", 0x2C, {0x0003, 0x0002, 0, 0, 0x2000, 0}, {0x0003, 0xFFFF, 0, 0, 0x2000, N}},
      {"SBC HL,BA at 0x10000 clears C", 0x2C, {0x0000, 0x04FFFF, 0, 0, 0x2000, C},
       {0x0000, 0x040000, 0, 0, 0x2000, Z}},
      {"SBC HL,IY with C", 0x2F, {0, 0x1000, 0, 0x0800, 0x2000, C}, {0, 0x0801, 0, 0x0800, 0x2000, C}},
      {"CP HL,BA borrows, HL kept", 0x38, {0x0002, 0x070001, 0, 0, 0x2000, 0},
       {0x0002, 0x070001, 0, 0, 0x2000, N}},
      {"CP HL,HL", 0x39, {0, 0xFF8000, 0, 0, 0x2000, 0}, {0, 0xFF8000, 0, 0, 0x2000, Z | C}},
      {"CP HL,IX ignores both pages", 0x3A, {0, 0x010005, 0x020005, 0, 0x2000, 0},
       {0, 0x010005, 0x020005, 0, 0x2000, Z | C}},
  };
  for (const RegCase& c : cases) RunRegCase(c);
}

TEST(CfPage, SbcHlKeepsTheUnreducedResult) {
  CpuState s = Fresh();
  Poke(0x1000, {0xCF, 0x2C});
  s.HL = 0xFFFF;
  s.SC = C;
  Step(s);
  EXPECT_EQ(s.LastResult, 0x10000u);
  EXPECT_EQ(s.HL, 0u);
  EXPECT_EQ(s.SC, Z);
}

// ---- 0x40-0x6F: 16-bit arithmetic into IX, IY and SP ----

TEST(CfPage, ArithmeticIntoIxIySp) {
  const RegCase cases[] = {
      {"ADD IX,BA keeps XP", 0x40, {0x0001, 0, 0x03FFFF, 0, 0x2000, 0}, {0x0001, 0, 0x030000, 0, 0x2000, Z | C}},
      {"ADD IX,HL ignores EP", 0x41, {0, 0x080010, 0x000020, 0, 0x2000, 0},
       {0, 0x080010, 0x000030, 0, 0x2000, 0}},
      {"ADD IY,BA keeps YP", 0x42, {0x7000, 0, 0, 0x051000, 0x2000, 0}, {0x7000, 0, 0, 0x058000, 0x2000, N}},
      {"ADD IY,HL", 0x43, {0, 0x0002, 0, 0x0003, 0x2000, 0}, {0, 0x0002, 0, 0x0005, 0x2000, 0}},
      {"ADD SP,BA wraps", 0x44, {0x0020, 0, 0, 0, 0xFFF0, 0}, {0x0020, 0, 0, 0, 0x0010, C}},
      {"ADD SP,HL", 0x45, {0, 0x010100, 0, 0, 0x1000, 0}, {0, 0x010100, 0, 0, 0x1100, 0}},
      {"SUB IX,BA keeps XP", 0x48, {0x0001, 0, 0x020000, 0, 0x2000, 0}, {0x0001, 0, 0x02FFFF, 0, 0x2000, N}},
      {"SUB IX,HL", 0x49, {0, 0x0010, 0x0030, 0, 0x2000, 0}, {0, 0x0010, 0x0020, 0, 0x2000, C}},
      {"SUB IY,BA", 0x4A, {0x0005, 0, 0, 0x060005, 0x2000, 0}, {0x0005, 0, 0, 0x060000, 0x2000, Z | C}},
      {"SUB IY,HL", 0x4B, {0, 0x0001, 0, 0x8001, 0x2000, 0}, {0, 0x0001, 0, 0x8000, 0x2000, C | N}},
      {"SUB SP,BA wraps", 0x4C, {0x0020, 0, 0, 0, 0x0010, 0}, {0x0020, 0, 0, 0, 0xFFF0, N}},
      {"SUB SP,HL", 0x4D, {0, 0x0100, 0, 0, 0x2000, 0}, {0, 0x0100, 0, 0, 0x1F00, C}},
      {"CP SP,BA equal, SP kept", 0x5C, {0x1000, 0, 0, 0, 0x1000, 0}, {0x1000, 0, 0, 0, 0x1000, Z | C}},
      {"CP SP,HL borrows", 0x5D, {0, 0x0020, 0, 0, 0x0010, 0}, {0, 0x0020, 0, 0, 0x0010, N}},
      {"ADD SP,#0100 from 0xFF80", 0x68, {0, 0, 0, 0, 0xFF80, 0}, {0, 0, 0, 0, 0x0080, C}, 2, 0x00, 0x01},
      {"SUB SP,#0001 from 0", 0x6A, {0, 0, 0, 0, 0x0000, 0}, {0, 0, 0, 0, 0xFFFF, N}, 2, 0x01, 0x00},
      {"CP SP,#0020 below", 0x6C, {0, 0, 0, 0, 0x0010, 0}, {0, 0, 0, 0, 0x0010, N}, 2, 0x20, 0x00},
      {"CP SP,#0020 above", 0x6C, {0, 0, 0, 0, 0x0030, N}, {0, 0, 0, 0, 0x0030, C}, 2, 0x20, 0x00},
      {"LD SP,#1234 leaves the flags", 0x6E, {0, 0, 0, 0, 0x2000, 0xFF}, {0, 0, 0, 0, 0x1234, 0xFF}, 2, 0x34, 0x12},
      {"ADD SP,# reads its word across the top of memory", 0x68, {0, 0, 0, 0, 0x0100, 0},
       {0, 0, 0, 0, 0x0201, 0}, 2, 0x01, 0x01, 0xFFFFD},
  };
  for (const RegCase& c : cases) RunRegCase(c);
}

// ---- 0xB0-0xBF: the stack ----

TEST(CfPage, BytePushesAndPops) {
  struct Case {
    uint8_t op;
    uint32_t sp;         // SP before
    uint32_t spAfter;
    uint32_t ba, hl;     // after
  };
  // Before each: BA = 0xB1A1, HL = 0x06D1C1 (EP 6); the stack byte at 0x1FFF is 0x5A.
  const Case cases[] = {
      {0xB0, 0x2000, 0x1FFF, 0xB1A1, 0x06D1C1},  // PUSH A
      {0xB1, 0x2000, 0x1FFF, 0xB1A1, 0x06D1C1},  // PUSH B
      {0xB2, 0x2000, 0x1FFF, 0xB1A1, 0x06D1C1},  // PUSH L
      {0xB3, 0x2000, 0x1FFF, 0xB1A1, 0x06D1C1},  // PUSH H
      {0xB4, 0x1FFF, 0x2000, 0xB15A, 0x06D1C1},  // POP A
      {0xB5, 0x1FFF, 0x2000, 0x5AA1, 0x06D1C1},  // POP B
      {0xB6, 0x1FFF, 0x2000, 0xB1A1, 0x06D15A},  // POP L, H and EP kept
      {0xB7, 0x1FFF, 0x2000, 0xB1A1, 0x065AC1},  // POP H, L and EP kept
  };
  const uint8_t pushed[4] = {0xA1, 0xB1, 0xC1, 0xD1};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "CF " << std::hex << int(c.op));
    CpuState s = Fresh();
    Poke(0x1000, {0xCF, c.op});
    Poke(0x1FFF, {0x5A});
    s.BA = 0xB1A1;
    s.HL = 0x06D1C1;
    s.SP = c.sp;
    s.SC = 0xA5;
    Step(s);
    EXPECT_EQ(s.SP, c.spAfter);
    EXPECT_EQ(s.BA, c.ba);
    EXPECT_EQ(s.HL, c.hl);
    EXPECT_EQ(s.SC, 0xA5u);
    EXPECT_EQ(s.PC, 0x1002u);
    if (c.op < 0xB4) {
      EXPECT_EQ(EmuMemory[0x1FFF], pushed[c.op & 3]);
    }
    EXPECT_EQ(HookCallsTotal(), 0u);
  }
}

TEST(CfPage, ByteStackWrapsAtZero) {
  // PUSH A at SP 0: SP wraps to 0xFFFF and the byte goes there, where the bus drops it.
  CpuState s = Fresh();
  Poke(0x1000, {0xCF, 0xB0, 0xCF, 0xB5});
  Poke(0xFFFF, {0x77});
  s.BA = 0x0042;
  s.SP = 0x0000;
  Step(s);
  EXPECT_EQ(s.SP, 0xFFFFu);
  EXPECT_EQ(EmuMemory[0xFFFF], 0x77);
  // POP B at 0xFFFF reads the cartridge byte there and wraps SP back to 0.
  Step(s);
  EXPECT_EQ(s.SP, 0x0000u);
  EXPECT_EQ(s.BA, 0x7742u);
}

constexpr uint32_t SampleBA = 0xB2A1, SampleHL = 0x0E4C3B, SampleIX = 0x0A6D5C, SampleIY = 0x0B8F7E;
constexpr uint32_t SampleBR = 0x9900;

void LoadSample(CpuState& s) {
  s.BA = SampleBA;
  s.HL = SampleHL;
  s.IX = SampleIX;
  s.IY = SampleIY;
  s.BR = SampleBR;
}

TEST(CfPage, PushAllFrame) {
  CpuState s = Fresh();
  Poke(0x1000, {0xCF, 0xB8});
  LoadSample(s);
  Step(s);
  EXPECT_EQ(s.SP, 0x2000u - 9);
  const uint8_t frame[9] = {0x99, 0x7E, 0x8F, 0x5C, 0x6D, 0x3B, 0x4C, 0xA1, 0xB2};
  for (int i = 0; i < 9; ++i) EXPECT_EQ(EmuMemory[0x2000 - 9 + i], frame[i]) << "offset " << i;
  EXPECT_EQ(EmuMemory[0x2000 - 10], 0);  // nothing below the frame
  EXPECT_EQ(HookCallsTotal(), 0u);
}

TEST(CfPage, PushAleFrame) {
  CpuState s = Fresh();
  Poke(0x1000, {0xCF, 0xB9});
  LoadSample(s);
  Step(s);
  EXPECT_EQ(s.SP, 0x2000u - 12);
  const uint8_t frame[12] = {0x0B, 0x0A, 0x0E, 0x99, 0x7E, 0x8F, 0x5C, 0x6D, 0x3B, 0x4C, 0xA1, 0xB2};
  for (int i = 0; i < 12; ++i) EXPECT_EQ(EmuMemory[0x2000 - 12 + i], frame[i]) << "offset " << i;
  EXPECT_EQ(EmuMemory[0x2000 - 13], 0);
  EXPECT_EQ(HookCallsTotal(), 0u);
}

// A push, every register and page changed, then the matching pop: POP ALL restores the 16
// bits and keeps the new pages, POP ALE restores the pages too.
TEST(CfPage, WholeSetRoundTrips) {
  struct Case {
    const char* name;
    uint8_t push, pop;
    bool pagesRestored;
  };
  const Case cases[] = {{"PUSH ALL / POP ALL", 0xB8, 0xBC, false}, {"PUSH ALE / POP ALE", 0xB9, 0xBD, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CpuState s = Fresh();
    Poke(0x1000, {0xCF, c.push, 0xCF, c.pop});
    LoadSample(s);
    s.SC = 0x3C;
    Step(s);
    s.BA = 0x1111;
    s.HL = 0x212222;
    s.IX = 0x313333;
    s.IY = 0x414444;
    s.BR = 0x5500;
    Step(s);
    EXPECT_EQ(s.SP, 0x2000u);
    EXPECT_EQ(s.BA, SampleBA);
    EXPECT_EQ(s.BR, SampleBR);
    EXPECT_EQ(s.SC, 0x3Cu);
    EXPECT_EQ(s.HL, (c.pagesRestored ? SampleHL : 0x210000) | (SampleHL & 0xFFFF));
    EXPECT_EQ(s.IX, (c.pagesRestored ? SampleIX : 0x310000) | (SampleIX & 0xFFFF));
    EXPECT_EQ(s.IY, (c.pagesRestored ? SampleIY : 0x410000) | (SampleIY & 0xFFFF));
    EXPECT_EQ(s.PC, 0x1004u);
    EXPECT_EQ(HookCallsTotal(), 0u);
  }
}

// The frames are addressed at SP + n as computed: near the top of page 0 they run into
// 0x10000 and above, not back to 0x0000, and SP wraps modulo 0x10000.
TEST(CfPage, WholeSetFramesAtTheTopOfPageZero) {
  {
    SCOPED_TRACE("POP ALL at 0xFFFA");
    CpuState s = Fresh();
    Poke(0x1000, {0xCF, 0xBC});
    Poke(0xFFFA, {0x12, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08});
    Poke(0x0000, {0xEE, 0xEE, 0xEE});
    s.SP = 0xFFFA;
    Step(s);
    EXPECT_EQ(s.SP, 0x0003u);
    EXPECT_EQ(s.BR, 0x1200u);
    EXPECT_EQ(s.IY, 0x0201u);
    EXPECT_EQ(s.IX, 0x0403u);
    EXPECT_EQ(s.HL, 0x0605u);
    EXPECT_EQ(s.BA, 0x0807u);
  }
  {
    SCOPED_TRACE("POP ALE at 0xFFF8");
    CpuState s = Fresh();
    Poke(0x1000, {0xCF, 0xBD});
    Poke(0xFFF8, {0x0B, 0x0A, 0x0E, 0x99, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08});
    s.SP = 0xFFF8;
    Step(s);
    EXPECT_EQ(s.SP, 0x0004u);
    EXPECT_EQ(s.BR, 0x9900u);
    EXPECT_EQ(s.IY, 0x0B0201u);
    EXPECT_EQ(s.IX, 0x0A0403u);
    EXPECT_EQ(s.HL, 0x0E0605u);
    EXPECT_EQ(s.BA, 0x0807u);
  }
  {
    SCOPED_TRACE("PUSH ALE at 0x0004");
    CpuState s = Fresh();
    Poke(0x1000, {0xCF, 0xB9});
    LoadSample(s);
    s.SP = 0x0004;
    Step(s);
    EXPECT_EQ(s.SP, 0xFFF8u);
  }
}

// ---- 0xC0-0xDF: word transfers through [HL], [IX] and [IY] ----

// Every entry of the group: the four loads and four stores through each address register,
// with the address register in RAM and the other registers carrying distinct pages.
TEST(CfPage, WordTransfersThroughEachAddressRegister) {
  struct Base {
    uint8_t first;
    int addressReg;  // 1 HL, 2 IX, 3 IY
  };
  const Base bases[] = {{0xC0, 1}, {0xD0, 2}, {0xD8, 3}};
  const uint32_t before[4] = {0x1A2B, 0x053C4D, 0x065E6F, 0x077081};
  for (const Base& b : bases) {
    for (int k = 0; k < 8; ++k) {
      const uint8_t op = static_cast<uint8_t>(b.first + k);
      SCOPED_TRACE(testing::Message() << "CF " << std::hex << int(op));
      uint32_t regs[4] = {before[0], before[1], before[2], before[3]};
      regs[b.addressReg] = 0x1800;  // page 0, in RAM
      CpuState s = Fresh();
      Poke(0x1000, {0xCF, op});
      Poke(0x1800, {0xEF, 0xBE});
      s.BA = regs[0];
      s.HL = regs[1];
      s.IX = regs[2];
      s.IY = regs[3];
      s.SC = 0x5F;
      Step(s);
      uint32_t expected[4] = {regs[0], regs[1], regs[2], regs[3]};
      const int reg = k & 3;
      if (k < 4) {
        expected[reg] = (regs[reg] & 0xFF0000) | 0xBEEF;
      } else {
        EXPECT_EQ(EmuMemory[0x1800], regs[reg] & 0xFF);
        EXPECT_EQ(EmuMemory[0x1801], (regs[reg] >> 8) & 0xFF);
      }
      EXPECT_EQ(s.BA, expected[0]);
      EXPECT_EQ(s.HL, expected[1]);
      EXPECT_EQ(s.IX, expected[2]);
      EXPECT_EQ(s.IY, expected[3]);
      EXPECT_EQ(s.SC, 0x5Fu);
      EXPECT_EQ(s.SP, 0x2000u);
      EXPECT_EQ(s.PC, 0x1002u);
      EXPECT_EQ(HookCallsTotal(), 0u);
    }
  }
}

TEST(CfPage, WordTransfersAtPageEdges) {
  {
    SCOPED_TRACE("LD BA,[HL] at 0x0FFFF reads its high byte at 0x10000");
    CpuState s = Fresh();
    Poke(0x1000, {0xCF, 0xC0});
    Poke(0xFFFF, {0x34, 0x12});
    Poke(0x0000, {0x99});
    s.HL = 0x00FFFF;
    Step(s);
    EXPECT_EQ(s.BA, 0x1234u);
  }
  {
    SCOPED_TRACE("LD IY,[IY] with YP 1 reads in page 1 and keeps YP");
    CpuState s = Fresh();
    Poke(0x1000, {0xCF, 0xDB});
    Poke(0x14321, {0xCD, 0xAB});
    Poke(0x04321, {0x11, 0x11});
    s.IY = 0x014321;
    Step(s);
    EXPECT_EQ(s.IY, 0x01ABCDu);
  }
  {
    SCOPED_TRACE("LD [IX],BA at 0x0FFF stores only the high byte, into RAM");
    CpuState s = Fresh();
    Poke(0x1000, {0xCF, 0xD4});
    s.IX = 0x0FFF;
    s.BA = 0x5566;
    Step(s);
    EXPECT_EQ(EmuMemory[0x0FFF], 0);
    EXPECT_EQ(EmuMemory[0x1000], 0x55);
  }
  {
    SCOPED_TRACE("LD [HL],HL with EP 0x10 goes past the address space and is dropped");
    CpuState s = Fresh();
    Poke(0x1000, {0xCF, 0xC5});
    s.HL = 0x101800;
    Step(s);
    EXPECT_EQ(EmuMemory[0x1800], 0);
    EXPECT_EQ(EmuMemory[0x1801], 0);
    EXPECT_EQ(s.HL, 0x101800u);
  }
}

// ---- 0xE0-0xFF: register moves ----

TEST(CfPage, RegisterMoves) {
  // Before every case: BA 0x1111, HL 0x052222, IX 0x063333, IY 0x074444, SP 0x5555, SC 0xF5.
  const Regs b = {0x1111, 0x052222, 0x063333, 0x074444, 0x5555, 0xF5};
  const RegCase cases[] = {
      {"LD BA,BA", 0xE0, b, b},
      {"LD BA,HL", 0xE1, b, {0x2222, 0x052222, 0x063333, 0x074444, 0x5555, 0xF5}},
      {"LD BA,IX", 0xE2, b, {0x3333, 0x052222, 0x063333, 0x074444, 0x5555, 0xF5}},
      {"LD BA,IY", 0xE3, b, {0x4444, 0x052222, 0x063333, 0x074444, 0x5555, 0xF5}},
      {"LD HL,BA", 0xE4, b, {0x1111, 0x051111, 0x063333, 0x074444, 0x5555, 0xF5}},
      {"LD HL,HL", 0xE5, b, b},
      {"LD HL,IX", 0xE6, b, {0x1111, 0x053333, 0x063333, 0x074444, 0x5555, 0xF5}},
      {"LD HL,IY", 0xE7, b, {0x1111, 0x054444, 0x063333, 0x074444, 0x5555, 0xF5}},
      {"LD IX,BA", 0xE8, b, {0x1111, 0x052222, 0x061111, 0x074444, 0x5555, 0xF5}},
      {"LD IX,HL", 0xE9, b, {0x1111, 0x052222, 0x062222, 0x074444, 0x5555, 0xF5}},
      {"LD IX,IX", 0xEA, b, b},
      {"LD IX,IY", 0xEB, b, {0x1111, 0x052222, 0x064444, 0x074444, 0x5555, 0xF5}},
      {"LD IY,BA", 0xEC, b, {0x1111, 0x052222, 0x063333, 0x071111, 0x5555, 0xF5}},
      {"LD IY,HL", 0xED, b, {0x1111, 0x052222, 0x063333, 0x072222, 0x5555, 0xF5}},
      {"LD IY,IX", 0xEE, b, {0x1111, 0x052222, 0x063333, 0x073333, 0x5555, 0xF5}},
      {"LD IY,IY", 0xEF, b, b},
      {"LD HL,SP", 0xF4, b, {0x1111, 0x055555, 0x063333, 0x074444, 0x5555, 0xF5}},
      {"LD HL,PC", 0xF5, b, {0x1111, 0x052342, 0x063333, 0x074444, 0x5555, 0xF5}, 0, 0, 0, 0x12340},
      {"LD BA,SP", 0xF8, b, {0x5555, 0x052222, 0x063333, 0x074444, 0x5555, 0xF5}},
      {"LD BA,PC", 0xF9, b, {0x2342, 0x052222, 0x063333, 0x074444, 0x5555, 0xF5}, 0, 0, 0, 0x12340},
      {"LD BA,PC at the top of memory", 0xF9, b, {0x0000, 0x052222, 0x063333, 0x074444, 0x5555, 0xF5},
       0, 0, 0, 0xFFFFE},
      {"LD IX,SP", 0xFA, b, {0x1111, 0x052222, 0x065555, 0x074444, 0x5555, 0xF5}},
      {"LD IY,SP", 0xFE, b, {0x1111, 0x052222, 0x063333, 0x075555, 0x5555, 0xF5}},
  };
  for (const RegCase& c : cases) RunRegCase(c);
}

// ---- The unimplemented entries ----

// The page's unimplemented second bytes, as ranges.
std::vector<uint8_t> UnimplementedList() {
  const uint8_t ranges[][2] = {{0x10, 0x17}, {0x1C, 0x1F}, {0x30, 0x37}, {0x3C, 0x3F}, {0x46, 0x47},
                               {0x4E, 0x5B}, {0x5E, 0x67}, {0x69, 0x69}, {0x6B, 0x6B}, {0x6D, 0x6D},
                               {0x6F, 0xAF}, {0xBA, 0xBB}, {0xBE, 0xBF}, {0xC8, 0xCF}, {0xF0, 0xF3},
                               {0xF6, 0xF7}, {0xFB, 0xFD}, {0xFF, 0xFF}};
  std::vector<uint8_t> list;
  for (const auto& r : ranges)
    for (uint32_t op = r[0]; op <= r[1]; ++op) list.push_back(static_cast<uint8_t>(op));
  return list;
}

TEST(CfPage, UnimplementedEntriesOnlyCallTheHook) {
  const std::vector<uint8_t> list = UnimplementedList();
  ASSERT_EQ(list.size(), 140u);
  for (uint8_t op : list) {
    SCOPED_TRACE(testing::Message() << "CF " << std::hex << int(op));
    CpuState s = Fresh();
    Poke(0x1000, {0xCF, op, 0x12, 0x34});
    Poke(0x1FF0, {0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66});
    s.BA = 0x1FF4;
    s.HL = 0x001FF0;
    s.IX = 0x001FF2;
    s.IY = 0x001FF6;
    s.BR = 0x1F00;
    s.SP = 0x1FF8;
    s.SC = 0xC3;
    s.LastResult = 0xDEADBEEF;
    const CpuState before = s;
    std::vector<uint8_t> memory(EmuMemory, EmuMemory + EmuMemorySize);
    Step(s);
    EXPECT_EQ(UnimplementedCounts[0xCF00 + op], 1u);
    EXPECT_EQ(HookCallsTotal(), 1u);
    EXPECT_EQ(s.PC, 0x1002u);
    EXPECT_EQ(s.BA, before.BA);
    EXPECT_EQ(s.HL, before.HL);
    EXPECT_EQ(s.IX, before.IX);
    EXPECT_EQ(s.IY, before.IY);
    EXPECT_EQ(s.BR, before.BR);
    EXPECT_EQ(s.SP, before.SP);
    EXPECT_EQ(s.SC, before.SC);
    EXPECT_EQ(s.LastResult, before.LastResult);
    EXPECT_TRUE(std::equal(memory.begin(), memory.end(), EmuMemory));
  }
}

// ---- Every entry in one program ----

// All 256 entries in second-byte order, each once, run from the cartridge area so that no
// store can change the program, from several starting states including the stack at both
// ends of page 0 and pages past the address space. After every instruction the record's
// invariants hold; at the end each unimplemented entry has called the hook once and no
// implemented one has. Under the address sanitizer this also shows that no entry reaches
// outside the memory array.
TEST(CfPage, ProgramOverEveryEntry) {
  constexpr uint32_t start = 0x40000;
  const std::vector<uint8_t> unimplemented = UnimplementedList();
  // imm is the word of CF 68, 6A, 6C and 6E; the last of them, LD SP, sets the stack
  // pointer for the stack entries that follow.
  struct Start {
    uint32_t BA, HL, IX, IY, BR, SP, SC, imm;
  };
  const Start starts[] = {
      {0x0000, 0x000000, 0x000000, 0x000000, 0x0000, 0x0000, 0x00, 0x0000},
      {0xFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFF00, 0xFFFF, 0xFF, 0xFFFF},
      {0x1234, 0x0F1FFF, 0x101FFE, 0x00FFFF, 0x2000, 0xFFF8, 0x02, 0x0004},
      {0x8000, 0x001800, 0x001900, 0x001A00, 0x1000, 0x0004, 0xF0, 0x1FF8},
  };
  for (const Start& st : starts) {
    SCOPED_TRACE(testing::Message() << "imm " << std::hex << st.imm);
    std::vector<uint8_t> program;
    for (uint32_t op = 0; op < 256; ++op) {
      program.push_back(0xCF);
      program.push_back(static_cast<uint8_t>(op));
      if (op == 0x68 || op == 0x6A || op == 0x6C || op == 0x6E) {
        program.push_back(static_cast<uint8_t>(st.imm));
        program.push_back(static_cast<uint8_t>(st.imm >> 8));
      }
    }
    CpuState s = Fresh(start);
    for (size_t i = 0; i < program.size(); ++i) EmuMemory[start + i] = program[i];
    s.BA = st.BA;
    s.HL = st.HL;
    s.IX = st.IX;
    s.IY = st.IY;
    s.BR = st.BR;
    s.SP = st.SP;
    s.SC = st.SC;
    for (int i = 0; i < 256; ++i) {
      Step(s);
      ASSERT_LE(s.PC, AddressMask);
      ASSERT_LE(s.SP, 0xFFFFu);
      ASSERT_LE(s.BA, 0xFFFFu);
      ASSERT_LE(s.SC, 0xFFu);
      ASSERT_EQ(s.BR & ~0xFF00u, 0u);
      ASSERT_EQ(s.HL >> 24, 0u);
      ASSERT_EQ(s.IX >> 24, 0u);
      ASSERT_EQ(s.IY >> 24, 0u);
    }
    EXPECT_EQ(s.PC, start + program.size());
    for (uint32_t op = 0; op < 256; ++op) {
      const bool listed = std::find(unimplemented.begin(), unimplemented.end(), op) != unimplemented.end();
      EXPECT_EQ(UnimplementedCounts[0xCF00 + op], listed ? 1u : 0u) << "CF " << std::hex << op;
    }
    EXPECT_EQ(HookCallsTotal(), 140u);
  }
}

}  // namespace
