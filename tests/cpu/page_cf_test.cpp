// SPDX-License-Identifier: MIT
// Tests of the CF extension page: each group as rows of the instruction-table harness, the
// stack frames, the word transfers at page edges, the unimplemented entries, and one
// program over every entry of the page.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "cpu_test_util.h"

namespace {

using namespace cputest;

// ---- 0x00-0x3F: 16-bit arithmetic into BA and HL ----

// BR is 0x3400 throughout, where no entry of these groups may touch it.
TEST(CfPage, ArithmeticIntoBaAndHl) {
  // A field left out of .out is expected to keep its .in value, so a zero result has to be written
  // out, as in .BA = 0x00. Only 16 bits take part and C is the carry out of bit 15: 0x8000 +
  // 0x8000 = 0x10000 leaves BA 0 with Z and C. For subtraction and compare, C set means no borrow.
  // SBC differs by destination: into BA a set C subtracts one more, 0x05 - 0x03 - 1 = 0x01, while
  // into HL it adds one, 0x05 - 0x03 + 1 = 0x03. V comes out clear even where 0x7FFF + 1 changes
  // the sign.
  const Case cases[] = {
      {.name = "ADD BA,BA carries out to 0", .code = {0xCF, 0x00}, .in = {.BA = 0x8000, .BR = 0x3400},
       .out = {.BA = 0x00, .SC = Z | C}, .next = 0x1002},
      {.name = "ADD BA,HL ignores EP", .code = {0xCF, 0x01},
       .in = {.BA = 0x1234, .HL = 0x050001, .BR = 0x3400, .SC = Z | C}, .out = {.BA = 0x1235, .SC = 0},
       .next = 0x1002},
      {.name = "ADD BA,IX ignores XP", .code = {0xCF, 0x02},
       .in = {.BA = 0x01, .IX = 0x120100, .BR = 0x3400}, .out = {.BA = 0x101}, .next = 0x1002},
      {.name = "ADD BA,IY clears V, keeps bits 4-7", .code = {0xCF, 0x03},
       .in = {.BA = 0x7FFF, .IY = 0x01, .BR = 0x3400, .SC = 0xF0 | V},
       .out = {.BA = 0x8000, .SC = 0xF0 | N}, .next = 0x1002},
      {.name = "ADC BA,BA adds C", .code = {0xCF, 0x04}, .in = {.BA = 0x8000, .BR = 0x3400, .SC = C},
       .out = {.BA = 0x01}, .next = 0x1002},
      {.name = "ADC BA,HL without C", .code = {0xCF, 0x05}, .in = {.BA = 0x01, .HL = 0x02, .BR = 0x3400},
       .out = {.BA = 0x03}, .next = 0x1002},
      {.name = "ADC BA,IY carry makes 0x10000", .code = {0xCF, 0x07},
       .in = {.BA = 0xFFFE, .IY = 0x01, .BR = 0x3400, .SC = C}, .out = {.BA = 0x00, .SC = Z | C},
       .next = 0x1002},
      {.name = "SUB BA,BA: no borrow sets C", .code = {0xCF, 0x08}, .in = {.BA = 0x1234, .BR = 0x3400},
       .out = {.BA = 0x00, .SC = Z | C}, .next = 0x1002},
      {.name = "SUB BA,HL borrows", .code = {0xCF, 0x09},
       .in = {.BA = 0x03, .HL = 0x05, .BR = 0x3400, .SC = C}, .out = {.BA = 0xFFFE, .SC = N},
       .next = 0x1002},
      {.name = "SUB BA,IX", .code = {0xCF, 0x0A}, .in = {.BA = 0x9000, .IX = 0x011000, .BR = 0x3400},
       .out = {.BA = 0x8000, .SC = C | N}, .next = 0x1002},
      {.name = "SBC BA,BA with C subtracts one more", .code = {0xCF, 0x0C},
       .in = {.BA = 0x1234, .BR = 0x3400, .SC = C}, .out = {.BA = 0xFFFF, .SC = N}, .next = 0x1002},
      {.name = "SBC BA,BA without C", .code = {0xCF, 0x0C}, .in = {.BA = 0x1234, .BR = 0x3400},
       .out = {.BA = 0x00, .SC = Z | C}, .next = 0x1002},
      {.name = "SBC BA,IY with C", .code = {0xCF, 0x0F},
       .in = {.BA = 0x05, .IY = 0x03, .BR = 0x3400, .SC = C}, .out = {.BA = 0x01}, .next = 0x1002},
      {.name = "CP BA,BA", .code = {0xCF, 0x18}, .in = {.BA = 0x4321, .BR = 0x3400}, .out = {.SC = Z | C},
       .next = 0x1002},
      {.name = "CP BA,IX borrows, BA kept", .code = {0xCF, 0x1A},
       .in = {.BA = 0x1000, .IX = 0x1001, .BR = 0x3400, .SC = C}, .out = {.SC = N}, .next = 0x1002},
      {.name = "CP BA,IY", .code = {0xCF, 0x1B}, .in = {.BA = 0x8001, .IY = 0x01, .BR = 0x3400},
       .out = {.SC = C | N}, .next = 0x1002},
      {.name = "ADD HL,BA keeps EP through the carry", .code = {0xCF, 0x20},
       .in = {.BA = 0x01, .HL = 0x02FFFF, .BR = 0x3400}, .out = {.HL = 0x020000, .SC = Z | C}, .next = 0x1002},
      {.name = "ADD HL,HL", .code = {0xCF, 0x21}, .in = {.HL = 0x034000, .BR = 0x3400},
       .out = {.HL = 0x038000, .SC = N}, .next = 0x1002},
      {.name = "ADD HL,IY", .code = {0xCF, 0x23}, .in = {.HL = 0x10, .IY = 0x090020, .BR = 0x3400},
       .out = {.HL = 0x30}, .next = 0x1002},
      {.name = "ADC HL,IX adds C", .code = {0xCF, 0x26},
       .in = {.HL = 0x010010, .IX = 0x20, .BR = 0x3400, .SC = C}, .out = {.HL = 0x010031, .SC = 0},
       .next = 0x1002},
      {.name = "SUB HL,BA keeps EP", .code = {0xCF, 0x28}, .in = {.BA = 0x03, .HL = 0x050005, .BR = 0x3400},
       .out = {.HL = 0x050002, .SC = C}, .next = 0x1002},
      {.name = "SUB HL,IY borrows", .code = {0xCF, 0x2B}, .in = {.IY = 0x01, .BR = 0x3400},
       .out = {.HL = 0xFFFF, .SC = N}, .next = 0x1002},
      {.name = "SBC HL,BA adds C", .code = {0xCF, 0x2C},
       .in = {.BA = 0x03, .HL = 0x05, .BR = 0x3400, .SC = C}, .out = {.HL = 0x03}, .next = 0x1002},
      {.name = "SBC HL,BA reaches 0 with C", .code = {0xCF, 0x2C},
       .in = {.BA = 0x03, .HL = 0x02, .BR = 0x3400, .SC = C}, .out = {.HL = 0x00, .SC = Z | C},
       .next = 0x1002},
      {.name = "SBC HL,BA without C borrows", .code = {0xCF, 0x2C},
       .in = {.BA = 0x03, .HL = 0x02, .BR = 0x3400}, .out = {.HL = 0xFFFF, .SC = N}, .next = 0x1002},
      {.name = "SBC HL,BA at 0x10000 clears C", .code = {0xCF, 0x2C},
       .in = {.HL = 0x04FFFF, .BR = 0x3400, .SC = C}, .out = {.HL = 0x040000, .SC = Z}, .next = 0x1002},
      {.name = "SBC HL,IY with C", .code = {0xCF, 0x2F},
       .in = {.HL = 0x1000, .IY = 0x800, .BR = 0x3400, .SC = C}, .out = {.HL = 0x801}, .next = 0x1002},
      {.name = "CP HL,BA borrows, HL kept", .code = {0xCF, 0x38},
       .in = {.BA = 0x02, .HL = 0x070001, .BR = 0x3400}, .out = {.SC = N}, .next = 0x1002},
      {.name = "CP HL,HL", .code = {0xCF, 0x39}, .in = {.HL = 0xFF8000, .BR = 0x3400}, .out = {.SC = Z | C},
       .next = 0x1002},
      {.name = "CP HL,IX ignores both pages", .code = {0xCF, 0x3A},
       .in = {.HL = 0x010005, .IX = 0x020005, .BR = 0x3400}, .out = {.SC = Z | C}, .next = 0x1002},
      {.name = "SBC HL,BA keeps the unreduced result", .code = {0xCF, 0x2C}, .in = {.HL = 0xFFFF, .SC = C},
       .out = {.HL = 0x00, .SC = Z}, .next = 0x1002, .last = 0x10000},
  };
  RunCases(cases);
}

// ---- 0x40-0x6F: 16-bit arithmetic into IX, IY and SP ----

TEST(CfPage, ArithmeticIntoIxIySp) {
  // The page bits above bit 15 never receive the carry: IX 0x03FFFF + 1 becomes 0x030000 with Z
  // and C. SP is plain 16 bits, so 0xFFF0 + 0x20 gives 0x0010 with C. Rows that name no SP start
  // at 0x2000, hence 0x1F00 after subtracting 0x100. The immediate forms are four bytes long, low
  // byte of the word first. With the opcode at 0xFFFFD the word occupies 0xFFFFF and 0x00000, so
  // both the fetch and the next PC wrap at 0x100000.
  const Case cases[] = {
      {.name = "ADD IX,BA keeps XP", .code = {0xCF, 0x40}, .in = {.BA = 0x01, .IX = 0x03FFFF, .BR = 0x3400},
       .out = {.IX = 0x030000, .SC = Z | C}, .next = 0x1002},
      {.name = "ADD IX,HL ignores EP", .code = {0xCF, 0x41},
       .in = {.HL = 0x080010, .IX = 0x20, .BR = 0x3400}, .out = {.IX = 0x30}, .next = 0x1002},
      {.name = "ADD IY,BA keeps YP", .code = {0xCF, 0x42},
       .in = {.BA = 0x7000, .IY = 0x051000, .BR = 0x3400}, .out = {.IY = 0x058000, .SC = N}, .next = 0x1002},
      {.name = "ADD IY,HL", .code = {0xCF, 0x43}, .in = {.HL = 0x02, .IY = 0x03, .BR = 0x3400},
       .out = {.IY = 0x05}, .next = 0x1002},
      {.name = "ADD SP,BA wraps", .code = {0xCF, 0x44}, .in = {.BA = 0x20, .BR = 0x3400, .SP = 0xFFF0},
       .out = {.SC = C, .SP = 0x10}, .next = 0x1002},
      {.name = "ADD SP,HL", .code = {0xCF, 0x45}, .in = {.HL = 0x010100, .BR = 0x3400, .SP = 0x1000},
       .out = {.SP = 0x1100}, .next = 0x1002},
      {.name = "SUB IX,BA keeps XP", .code = {0xCF, 0x48}, .in = {.BA = 0x01, .IX = 0x020000, .BR = 0x3400},
       .out = {.IX = 0x02FFFF, .SC = N}, .next = 0x1002},
      {.name = "SUB IX,HL", .code = {0xCF, 0x49}, .in = {.HL = 0x10, .IX = 0x30, .BR = 0x3400},
       .out = {.IX = 0x20, .SC = C}, .next = 0x1002},
      {.name = "SUB IY,BA", .code = {0xCF, 0x4A}, .in = {.BA = 0x05, .IY = 0x060005, .BR = 0x3400},
       .out = {.IY = 0x060000, .SC = Z | C}, .next = 0x1002},
      {.name = "SUB IY,HL", .code = {0xCF, 0x4B}, .in = {.HL = 0x01, .IY = 0x8001, .BR = 0x3400},
       .out = {.IY = 0x8000, .SC = C | N}, .next = 0x1002},
      {.name = "SUB SP,BA wraps", .code = {0xCF, 0x4C}, .in = {.BA = 0x20, .BR = 0x3400, .SP = 0x10},
       .out = {.SC = N, .SP = 0xFFF0}, .next = 0x1002},
      {.name = "SUB SP,HL", .code = {0xCF, 0x4D}, .in = {.HL = 0x100, .BR = 0x3400},
       .out = {.SC = C, .SP = 0x1F00}, .next = 0x1002},
      {.name = "CP SP,BA equal, SP kept", .code = {0xCF, 0x5C},
       .in = {.BA = 0x1000, .BR = 0x3400, .SP = 0x1000}, .out = {.SC = Z | C}, .next = 0x1002},
      {.name = "CP SP,HL borrows", .code = {0xCF, 0x5D}, .in = {.HL = 0x20, .BR = 0x3400, .SP = 0x10},
       .out = {.SC = N}, .next = 0x1002},
      {.name = "ADD SP,#0100 from 0xFF80", .code = {0xCF, 0x68, 0x00, 0x01},
       .in = {.BR = 0x3400, .SP = 0xFF80}, .out = {.SC = C, .SP = 0x80}, .next = 0x1004},
      {.name = "SUB SP,#0001 from 0", .code = {0xCF, 0x6A, 0x01, 0x00}, .in = {.BR = 0x3400, .SP = 0x00},
       .out = {.SC = N, .SP = 0xFFFF}, .next = 0x1004},
      {.name = "CP SP,#0020 below", .code = {0xCF, 0x6C, 0x20, 0x00}, .in = {.BR = 0x3400, .SP = 0x10},
       .out = {.SC = N}, .next = 0x1004},
      {.name = "CP SP,#0020 above", .code = {0xCF, 0x6C, 0x20, 0x00},
       .in = {.BR = 0x3400, .SC = N, .SP = 0x30}, .out = {.SC = C}, .next = 0x1004},
      {.name = "LD SP,#1234 leaves the flags", .code = {0xCF, 0x6E, 0x34, 0x12},
       .in = {.BR = 0x3400, .SC = 0xFF}, .out = {.SP = 0x1234}, .next = 0x1004},
      {.name = "ADD SP,# reads its word across the top of memory", .pc = 0xFFFFD,
       .code = {0xCF, 0x68, 0x01, 0x01}, .in = {.BR = 0x3400, .SP = 0x100}, .out = {.SP = 0x201},
       .next = 0x01},
  };
  RunCases(cases);
}

// ---- 0xB0-0xBF: the stack ----

// Before each: BA = 0xB1A1, HL = 0x06D1C1 (EP 6), SC = 0xA5; the stack byte at 0x1FFF is 0x5A.
TEST(CfPage, BytePushesAndPops) {
  // Each half register holds a different byte, so a push of the wrong half shows in the written
  // value. SC is nonzero and appears in no .out, which checks that these entries leave the flags
  // alone.
  const Regs in = {.BA = 0xB1A1, .HL = 0x06D1C1, .SC = 0xA5};
  // Same registers with SP one lower, so that the pop finds the prepared byte at 0x1FFF and ends
  // at 0x2000.
  const Regs popping = {.BA = 0xB1A1, .HL = 0x06D1C1, .SC = 0xA5, .SP = 0x1FFF};
  // Serves both directions: it is the value a pop must deliver, and the old content a push must
  // replace.
  const std::vector<Bytes> stack = {{0x1FFF, {0x5A}}};
  // A push lowers SP first and then stores, so from 0x2000 the byte lands at 0x1FFF; a pop reads
  // at SP and then raises it. Popping into one half must leave the other: 0x5A into A turns BA
  // 0xB1A1 into 0xB15A, into B it gives 0x5AA1.
  const Case cases[] = {
      {.name = "PUSH A", .code = {0xCF, 0xB0}, .in = in, .mem = stack, .out = {.SP = 0x1FFF},
       .writes = {{0x1FFF, {0xA1}}}, .next = 0x1002},
      {.name = "PUSH B", .code = {0xCF, 0xB1}, .in = in, .mem = stack, .out = {.SP = 0x1FFF},
       .writes = {{0x1FFF, {0xB1}}}, .next = 0x1002},
      {.name = "PUSH L", .code = {0xCF, 0xB2}, .in = in, .mem = stack, .out = {.SP = 0x1FFF},
       .writes = {{0x1FFF, {0xC1}}}, .next = 0x1002},
      {.name = "PUSH H", .code = {0xCF, 0xB3}, .in = in, .mem = stack, .out = {.SP = 0x1FFF},
       .writes = {{0x1FFF, {0xD1}}}, .next = 0x1002},
      {.name = "POP A", .code = {0xCF, 0xB4}, .in = popping, .mem = stack, .out = {.BA = 0xB15A, .SP = 0x2000},
       .next = 0x1002},
      {.name = "POP B", .code = {0xCF, 0xB5}, .in = popping, .mem = stack, .out = {.BA = 0x5AA1, .SP = 0x2000},
       .next = 0x1002},
      {.name = "POP L keeps H and EP", .code = {0xCF, 0xB6}, .in = popping, .mem = stack,
       .out = {.HL = 0x06D15A, .SP = 0x2000}, .next = 0x1002},
      {.name = "POP H keeps L and EP", .code = {0xCF, 0xB7}, .in = popping, .mem = stack,
       .out = {.HL = 0x065AC1, .SP = 0x2000}, .next = 0x1002},
      // The byte stack wraps at 0: a push at SP 0 goes to 0xFFFF, where the bus drops it, and
      // a pop there reads the cartridge byte and wraps SP back to 0.
      {.name = "PUSH A at SP 0", .code = {0xCF, 0xB0}, .in = {.BA = 0x0042, .SP = 0x0000},
       .mem = {{0xFFFF, {0x77}}}, .out = {.SP = 0xFFFF}, .next = 0x1002},
      {.name = "POP B at SP 0xFFFF", .code = {0xCF, 0xB5}, .in = {.BA = 0x0042, .SP = 0xFFFF},
       .mem = {{0xFFFF, {0x77}}}, .out = {.BA = 0x7742, .SP = 0x0000}, .next = 0x1002},
  };
  RunCases(cases);
}

// All bytes of these values differ, page bytes included, so two swapped bytes or registers in a
// frame cannot go unnoticed. Changing a value also means changing the literal frames in the PUSH
// rows of WholeSetFrames.
constexpr uint32_t SampleBA = 0xB2A1, SampleHL = 0x0E4C3B, SampleIX = 0x0A6D5C, SampleIY = 0x0B8F7E;
// BR carries its value in bits 8-15 with the low byte zero. A frame therefore stores one byte for
// it, 0x99, and a pop puts that byte back as 0x9900.
constexpr uint32_t SampleBR = 0x9900;
// SP and SC are not set here, so rows that use it as .in push from the default stack pointer
// 0x2000.
constexpr Regs Sample = {.BA = SampleBA, .HL = SampleHL, .IX = SampleIX, .IY = SampleIY, .BR = SampleBR};

// Puts the values of Sample into a live CpuState. SP, SC and PC are left as they are, so a caller
// that cares about the flags sets SC itself.
void LoadSample(CpuState& s) {
  s.BA = SampleBA;
  s.HL = SampleHL;
  s.IX = SampleIX;
  s.IY = SampleIY;
  s.BR = SampleBR;
}

// The frames are pushed from the highest offset down and addressed at SP + n as computed:
// near the top of page 0 they run into 0x10000 and above, not back to 0x0000, and SP
// wraps modulo 0x10000.
TEST(CfPage, WholeSetFrames) {
  // From SP upwards the short frame is BR, IY, IX, HL, BA, low byte first in each pair: 9 bytes,
  // so SP goes from 0x2000 to 0x1FF7. The long frame puts the pages of IY, IX and HL below that,
  // 12 bytes, down to 0x1FF4. POP ALL at 0xFFFA takes L from 0xFFFF and H from 0x10000; the 0xEE
  // bytes at 0x0000 would turn up in H, A and B if the address wrapped. SP itself does wrap:
  // 0xFFFA + 9 = 0x10003 becomes 0x0003.
  const Case cases[] = {
      {.name = "PUSH ALL", .code = {0xCF, 0xB8}, .in = Sample, .out = {.SP = 0x1FF7},
       .writes = {{0x1FF7, {0x99, 0x7E, 0x8F, 0x5C, 0x6D, 0x3B, 0x4C, 0xA1, 0xB2}}}, .next = 0x1002},
      {.name = "PUSH ALE", .code = {0xCF, 0xB9}, .in = Sample, .out = {.SP = 0x1FF4},
       .writes = {{0x1FF4, {0x0B, 0x0A, 0x0E, 0x99, 0x7E, 0x8F, 0x5C, 0x6D, 0x3B, 0x4C, 0xA1, 0xB2}}},
       .next = 0x1002},
      {.name = "POP ALL at 0xFFFA", .code = {0xCF, 0xBC}, .in = {.SP = 0xFFFA},
       .mem = {{0xFFFA, {0x12, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08}}, {0x0000, {0xEE, 0xEE, 0xEE}}},
       .out = {.BA = 0x0807, .HL = 0x0605, .IX = 0x0403, .IY = 0x0201, .BR = 0x1200, .SP = 0x0003},
       .next = 0x1002},
      {.name = "POP ALE at 0xFFF8", .code = {0xCF, 0xBD}, .in = {.SP = 0xFFF8},
       .mem = {{0xFFF8, {0x0B, 0x0A, 0x0E, 0x99, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08}}},
       .out = {.BA = 0x0807, .HL = 0x0E0605, .IX = 0x0A0403, .IY = 0x0B0201, .BR = 0x9900, .SP = 0x0004},
       .next = 0x1002},
      {.name = "PUSH ALE at 0x0004: every byte lands where the bus drops it", .code = {0xCF, 0xB9},
       .in = {.BA = SampleBA, .HL = SampleHL, .IX = SampleIX, .IY = SampleIY, .BR = SampleBR, .SP = 0x0004},
       .out = {.SP = 0xFFF8}, .next = 0x1002},
  };
  RunCases(cases);
}

// A push, every register and page changed, then the matching pop: POP ALL restores the 16
// bits and keeps the new pages, POP ALE restores the pages too.
TEST(CfPage, WholeSetRoundTrips) {
  // Hides the harness type of the same name inside this test, because these rows describe two
  // instructions run in sequence rather than one. pagesRestored selects which page the final
  // checks expect.
  struct Case {
    const char* name;
    uint8_t push, pop;
    bool pagesRestored;
  };
  // A push is paired only with the pop of the same frame size, 9 or 12 bytes. A mixed pair would
  // leave SP off by 3 and shift the registers.
  const Case cases[] = {{"PUSH ALL / POP ALL", 0xB8, 0xBC, false}, {"PUSH ALE / POP ALE", 0xB9, 0xBD, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each pair gets its own machine, so memory and hook counts from the first pair cannot
    // influence the second.
    auto machine = NewMachine();
    Machine& m = *machine;
    CpuState& s = Fresh(m);
    // Push and pop lie back to back, two bytes each, which is why PC must end at 0x1004.
    Poke(m, 0x1000, {0xCF, c.push, 0xCF, c.pop});
    LoadSample(s);
    // The frame holds no flags, so this value has to survive both instructions unchanged.
    s.SC = 0x3C;
    Step(m);
    // Without these new values a pop that restored nothing would still pass. The pages 0x21, 0x31
    // and 0x41 differ from the sample pages, so a kept page and a restored one can be told apart.
    s.BA = 0x1111;
    s.HL = 0x212222;
    s.IX = 0x313333;
    s.IY = 0x414444;
    s.BR = 0x5500;
    Step(m);
    EXPECT_EQ(s.SP, 0x2000u);
    EXPECT_EQ(s.BA, SampleBA);
    EXPECT_EQ(s.BR, SampleBR);
    EXPECT_EQ(s.SC, 0x3Cu);
    // The low 16 bits come from the frame in both cases. For HL the result is 0x214C3B after POP
    // ALL, with the page set between the two steps, and 0x0E4C3B after POP ALE.
    EXPECT_EQ(s.HL, (c.pagesRestored ? SampleHL : 0x210000) | (SampleHL & 0xFFFF));
    EXPECT_EQ(s.IX, (c.pagesRestored ? SampleIX : 0x310000) | (SampleIX & 0xFFFF));
    EXPECT_EQ(s.IY, (c.pagesRestored ? SampleIY : 0x410000) | (SampleIY & 0xFFFF));
    EXPECT_EQ(s.PC, 0x1004u);
    EXPECT_EQ(HookCallsTotal(m), 0u);
  }
}

// ---- 0xC0-0xDF: word transfers through [HL], [IX] and [IY] ----

// Every entry of the group: the four loads and four stores through each address register,
// with the address register in RAM and the other registers carrying distinct pages.
TEST(CfPage, WordTransfersThroughEachAddressRegister) {
  // addressReg indexes the register order BA, HL, IX, IY, which the arrays before, regs and fields
  // share. They have to stay in the same order.
  struct Base {
    uint8_t first;
    int addressReg;  // 1 HL, 2 IX, 3 IY
  };
  // The groups cover C0-C7, D0-D7 and D8-DF. C8-CF is left out because those entries are in
  // UnimplementedList.
  const Base bases[] = {{0xC0, 1}, {0xD0, 2}, {0xD8, 3}};
  // BA has no page, while the other three carry pages 5, 6 and 7, so a load that took its page
  // from the wrong register would be seen.
  const uint32_t before[4] = {0x1A2B, 0x053C4D, 0x065E6F, 0x077081};
  for (const Base& b : bases) {
    // Within a group, k 0-3 are the loads and 4-7 the stores, and the low two bits of k choose the
    // data register. D5 is thus group D0 with k = 5: store HL at [IX].
    for (int k = 0; k < 8; ++k) {
      const uint8_t op = static_cast<uint8_t>(b.first + k);
      SCOPED_TRACE(testing::Message() << "CF " << std::hex << int(op));
      // Copied anew for every entry, since the next line overwrites the address register.
      uint32_t regs[4] = {before[0], before[1], before[2], before[3]};
      // The address register can also be the data register. A load then replaces its own address,
      // giving 0x00BEEF, and a store writes the address itself, bytes 0x00 and 0x18.
      regs[b.addressReg] = 0x1800;  // page 0, in RAM
      // The word in memory reads as 0xBEEF, low byte first. SC is set in .in and never in .out, so
      // the flags have to come through both loads and stores unchanged.
      Case c = {.code = {0xCF, op}, .in = {.BA = regs[0], .HL = regs[1], .IX = regs[2], .IY = regs[3], .SC = 0x5F},
                .mem = {{0x1800, {0xEF, 0xBE}}}, .next = 0x1002};
      const int reg = k & 3;
      if (k < 4) {
        // A load replaces 16 bits and keeps the page of the destination, so HL loaded through IX
        // becomes 0x05BEEF. For BA the page part is zero.
        const uint32_t loaded = (regs[reg] & 0xFF0000) | 0xBEEF;
        // Only the loaded register is given an expected value; the rest of c.out stays unset and
        // so means unchanged.
        uint32_t* const fields[4] = {&c.out.BA, &c.out.HL, &c.out.IX, &c.out.IY};
        *fields[reg] = loaded;
      } else {
        // A store writes only the low 16 bits, low byte first: HL 0x053C4D puts 0x4D at 0x1800 and
        // 0x3C at 0x1801, and its page 5 goes nowhere.
        c.writes = {{0x1800, {static_cast<uint8_t>(regs[reg]), static_cast<uint8_t>(regs[reg] >> 8)}}};
      }
      RunCase(c);
    }
  }
}

TEST(CfPage, WordTransfersAtPageEdges) {
  // The second byte is at address + 1 with the carry going into the page. The first two rows plant
  // other bytes where a wrong address would look: wrapping to 0x0000 would load 0x9934 instead of
  // 0x1234, and ignoring YP would load 0x1111. In the third row 0x0FFF lies just below RAM, so
  // 0x66 is lost and 0x55 replaces the 0xCF that has already been fetched. In the last, 0x101800
  // must not be reduced to 0x01800, which is RAM.
  const Case cases[] = {
      {.name = "LD BA,[HL] at 0x0FFFF reads its high byte at 0x10000", .code = {0xCF, 0xC0},
       .in = {.HL = 0x00FFFF}, .mem = {{0xFFFF, {0x34, 0x12}}, {0x0000, {0x99}}}, .out = {.BA = 0x1234},
       .next = 0x1002},
      {.name = "LD IY,[IY] with YP 1 reads in page 1 and keeps YP", .code = {0xCF, 0xDB},
       .in = {.IY = 0x014321}, .mem = {{0x14321, {0xCD, 0xAB}}, {0x04321, {0x11, 0x11}}},
       .out = {.IY = 0x01ABCD}, .next = 0x1002},
      {.name = "LD [IX],BA at 0x0FFF stores only the high byte, into RAM over the opcode",
       .code = {0xCF, 0xD4}, .in = {.BA = 0x5566, .IX = 0x0FFF}, .writes = {{0x1000, {0x55}}}, .next = 0x1002},
      {.name = "LD [HL],HL with EP 0x10 goes past the address space and is dropped", .code = {0xCF, 0xC5},
       .in = {.HL = 0x101800}, .next = 0x1002},
  };
  RunCases(cases);
}

// ---- 0xE0-0xFF: register moves ----

TEST(CfPage, RegisterMoves) {
  // Every register has its own 16-bit pattern and, where it has one, its own page, so each result
  // shows its source. No row puts SC in .out, so moves must leave the flags alone.
  const Regs b = {.BA = 0x1111, .HL = 0x052222, .IX = 0x063333, .IY = 0x074444, .BR = 0x3400, .SC = 0xF5,
                  .SP = 0x5555};
  // A move copies 16 bits and keeps the page of the destination: HL 0x052222 loaded from IX
  // 0x063333 becomes 0x053333. Moves from PC take the address after the instruction, so at 0x12340
  // the value is 0x2342, without the bits above 15. At 0xFFFFE that address has already wrapped to
  // 0. Rows without .out move a register onto itself and expect no change at all.
  const Case cases[] = {
      {.name = "LD BA,BA", .code = {0xCF, 0xE0}, .in = b, .next = 0x1002},
      {.name = "LD BA,HL", .code = {0xCF, 0xE1}, .in = b, .out = {.BA = 0x2222}, .next = 0x1002},
      {.name = "LD BA,IX", .code = {0xCF, 0xE2}, .in = b, .out = {.BA = 0x3333}, .next = 0x1002},
      {.name = "LD BA,IY", .code = {0xCF, 0xE3}, .in = b, .out = {.BA = 0x4444}, .next = 0x1002},
      {.name = "LD HL,BA", .code = {0xCF, 0xE4}, .in = b, .out = {.HL = 0x051111}, .next = 0x1002},
      {.name = "LD HL,HL", .code = {0xCF, 0xE5}, .in = b, .next = 0x1002},
      {.name = "LD HL,IX", .code = {0xCF, 0xE6}, .in = b, .out = {.HL = 0x053333}, .next = 0x1002},
      {.name = "LD HL,IY", .code = {0xCF, 0xE7}, .in = b, .out = {.HL = 0x054444}, .next = 0x1002},
      {.name = "LD IX,BA", .code = {0xCF, 0xE8}, .in = b, .out = {.IX = 0x061111}, .next = 0x1002},
      {.name = "LD IX,HL", .code = {0xCF, 0xE9}, .in = b, .out = {.IX = 0x062222}, .next = 0x1002},
      {.name = "LD IX,IX", .code = {0xCF, 0xEA}, .in = b, .next = 0x1002},
      {.name = "LD IX,IY", .code = {0xCF, 0xEB}, .in = b, .out = {.IX = 0x064444}, .next = 0x1002},
      {.name = "LD IY,BA", .code = {0xCF, 0xEC}, .in = b, .out = {.IY = 0x071111}, .next = 0x1002},
      {.name = "LD IY,HL", .code = {0xCF, 0xED}, .in = b, .out = {.IY = 0x072222}, .next = 0x1002},
      {.name = "LD IY,IX", .code = {0xCF, 0xEE}, .in = b, .out = {.IY = 0x073333}, .next = 0x1002},
      {.name = "LD IY,IY", .code = {0xCF, 0xEF}, .in = b, .next = 0x1002},
      {.name = "LD HL,SP", .code = {0xCF, 0xF4}, .in = b, .out = {.HL = 0x055555}, .next = 0x1002},
      {.name = "LD HL,PC", .pc = 0x12340, .code = {0xCF, 0xF5}, .in = b, .out = {.HL = 0x052342},
       .next = 0x12342},
      {.name = "LD BA,SP", .code = {0xCF, 0xF8}, .in = b, .out = {.BA = 0x5555}, .next = 0x1002},
      {.name = "LD BA,PC", .pc = 0x12340, .code = {0xCF, 0xF9}, .in = b, .out = {.BA = 0x2342},
       .next = 0x12342},
      {.name = "LD BA,PC at the top of memory", .pc = 0xFFFFE, .code = {0xCF, 0xF9}, .in = b,
       .out = {.BA = 0x00}, .next = 0x00},
      {.name = "LD IX,SP", .code = {0xCF, 0xFA}, .in = b, .out = {.IX = 0x065555}, .next = 0x1002},
      {.name = "LD IY,SP", .code = {0xCF, 0xFE}, .in = b, .out = {.IY = 0x075555}, .next = 0x1002},
  };
  RunCases(cases);
}

// ---- The unimplemented entries ----

// The page's unimplemented second bytes, as ranges.
std::vector<uint8_t> UnimplementedList() {
  // Both ends of a range are included. Two tests rely on this table, so implementing an entry
  // means taking it out here and lowering the count of 140 in both of them.
  const uint8_t ranges[][2] = {{0x10, 0x17}, {0x1C, 0x1F}, {0x30, 0x37}, {0x3C, 0x3F}, {0x46, 0x47},
                               {0x4E, 0x5B}, {0x5E, 0x67}, {0x69, 0x69}, {0x6B, 0x6B}, {0x6D, 0x6D},
                               {0x6F, 0xAF}, {0xBA, 0xBB}, {0xBE, 0xBF}, {0xC8, 0xCF}, {0xF0, 0xF3},
                               {0xF6, 0xF7}, {0xFB, 0xFD}, {0xFF, 0xFF}};
  std::vector<uint8_t> list;
  // The counter is wider than a byte because the last range ends at 0xFF: a uint8_t would wrap to
  // 0 there and the loop would not end.
  for (const auto& r : ranges)
    for (uint32_t op = r[0]; op <= r[1]; ++op) list.push_back(static_cast<uint8_t>(op));
  return list;
}

TEST(CfPage, UnimplementedEntriesOnlyCallTheHook) {
  const std::vector<uint8_t> list = UnimplementedList();
  // Catches a slip in the range table before it is used; a dropped range would otherwise just
  // leave entries untested.
  ASSERT_EQ(list.size(), 140u);
  // The address registers and SP all point in or near the bytes prepared below, and the flags are
  // not zero, so an entry that wrongly loads, stores, pushes or pops has something visible to
  // disturb.
  const Regs busy = {.BA = 0x1FF4, .HL = 0x001FF0, .IX = 0x001FF2, .IY = 0x001FF6, .BR = 0x1F00, .SC = 0xC3,
                     .SP = 0x1FF8};
  // Covers 0x1FF0 to 0x1FFB, on both sides of SP 0x1FF8. A stray pop would bring in 0x33 rather
  // than a zero that might pass for no effect.
  const std::vector<Bytes> stack = {
      {0x1FF0, {0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66}}};
  for (uint8_t op : list) {
    SCOPED_TRACE(testing::Message() << "CF " << std::hex << int(op));
    // The entry is two bytes long whatever follows: .next is 0x1002, so 0x12 and 0x34 must not be
    // consumed as an operand. The hook is expected to receive the full opcode, for example 0xCF10
    // for second byte 0x10.
    RunCase({.name = "unimplemented", .code = {0xCF, op, 0x12, 0x34}, .in = busy, .mem = stack, .next = 0x1002,
             .unimplemented = 0xCF00 + op, .last = 0x5EED});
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
    // The rows below are filled by position, and here SP comes before SC, the reverse of their
    // order in Regs.
    uint32_t BA, HL, IX, IY, BR, SP, SC, imm;
  };
  // The immediate decides where the stack entries work. After CF 6E the four byte pushes and pops
  // cancel out, then the two whole-set pushes take 9 + 12 = 21 bytes: from 0x0000 SP falls to
  // 0xFFEB and returns, from 0x1FF8 it falls to 0x1FE3 and stays in RAM. The second row gives
  // every page 0xFF, far beyond the address space, and the last keeps its address registers in
  // RAM.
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
      // Only these four entries carry an operand word. If it were left out, they would swallow the
      // next instruction and the steps would no longer match the entries. The program comes to 256
      // * 2 + 4 * 2 = 520 bytes.
      if (op == 0x68 || op == 0x6A || op == 0x6C || op == 0x6E) {
        program.push_back(static_cast<uint8_t>(st.imm));
        program.push_back(static_cast<uint8_t>(st.imm >> 8));
      }
    }
    // A new machine for each start lets the hook counts begin at zero, which the exact counts
    // after the loop depend on.
    auto machine = NewMachine();
    Machine& m = *machine;
    CpuState& s = Fresh(m, start);
    // Written directly into the memory array, since a store over the bus does not change the
    // cartridge area.
    for (size_t i = 0; i < program.size(); ++i) m.EmuMemory[start + i] = program[i];
    s.BA = st.BA;
    s.HL = st.HL;
    s.IX = st.IX;
    s.IY = st.IY;
    s.BR = st.BR;
    s.SP = st.SP;
    s.SC = st.SC;
    // One step per entry, so i equals the second byte just executed. Registers are not reset in
    // between: each entry works on what the earlier ones left behind.
    for (int i = 0; i < 256; ++i) {
      Step(m);
      ExpectInvariants(s);
      // Stops at the first entry that breaks an invariant, instead of repeating the failure for
      // all later ones. HasFailure looks at the whole test so far, so a failed check from an
      // earlier start also ends the run here, after entry 0.
      ASSERT_FALSE(HasFailure()) << "after entry " << i;
    }
    // Holds only if each entry consumed its exact length: 0x40000 + 520 = 0x40208. A wrong length
    // would shift decoding into the middle of an instruction.
    EXPECT_EQ(s.PC, start + program.size());
    for (uint32_t op = 0; op < 256; ++op) {
      // The list is searched by value, so the order of its ranges does not matter here.
      const bool listed = std::find(unimplemented.begin(), unimplemented.end(), op) != unimplemented.end();
      EXPECT_EQ(m.UnimplementedCounts[0xCF00 + op], listed ? 1u : 0u) << "CF " << std::hex << op;
    }
    // The loop above looks only at counts from 0xCF00 to 0xCFFF. The total adds that no opcode
    // outside this page reached the hook.
    EXPECT_EQ(HookCallsTotal(m), 140u);
  }
}

}  // namespace
