// SPDX-License-Identifier: MIT
// The one-byte opcode page, instruction by instruction: per group, a table of byte
// programs with the registers, flags, memory and PC before and after one step.
#include <gtest/gtest.h>

#include <vector>

#include "cpu_test_util.h"

namespace {

using namespace cputest;

// The carry convention differs by direction. Additions set C on overflow (0xFF+1), while
// subtractions and CP set it when there is no borrow: 5-3 gives 2 with C set, 0x10-0x20 gives 0xF0
// with C clear. SBC still subtracts C as it finds it, so 5-1 with C set gives 3, not 4. V on
// subtraction follows the rows rather than the usual signed overflow rule: 0xFF-1 sets it and
// 0x80-1 leaves it clear.
TEST(MainPage, ArithmeticOnA) {
  // Designated initialisers must follow the declaration order of the fields, so a new row has to
  // keep the sequence seen here: name, pc, code, in, mem, out, writes, next, then last or
  // unimplemented. The same holds inside in and out: BA, HL, IX, IY, BR, SC, SP. A row without pc
  // expects next just past 0x1000, so that is where its code starts.
  const Case cases[] = {
      // The eight sources, through ADD.
      {.name = "ADD A,A 0x80+0x80", .code = {0x00}, .in = {.BA = 0x0080},
       .out = {.BA = 0x0000, .SC = FlagZ | FlagC | FlagV}, .next = 0x1001, .last = 0x100},
      {.name = "ADD A,B keeps B and SC bits 4-7", .code = {0x01}, .in = {.BA = 0x0312, .SC = 0xF0},
       .out = {.BA = 0x0315, .SC = 0xF0}, .next = 0x1001},
      {.name = "ADD A,#nn 0x7F+1", .code = {0x02, 0x01}, .in = {.BA = 0x7F},
       .out = {.BA = 0x80, .SC = FlagN | FlagV}, .next = 0x1002},
      {.name = "ADD A,#nn 0xFF+1", .code = {0x02, 0x01}, .in = {.BA = 0xFF, .SC = FlagN | FlagV},
       .out = {.BA = 0x00, .SC = FlagZ | FlagC}, .next = 0x1002},
      {.name = "ADD A,[HL] in the EP page", .code = {0x03}, .in = {.BA = 0x01, .HL = 0x011234},
       .mem = {{0x11234, {0x05}}}, .out = {.BA = 0x06, .SC = 0}, .next = 0x1001},
      {.name = "ADD A,[BR:ll]", .code = {0x04, 0x34}, .in = {.BA = 0x20, .HL = 0x020000, .BR = 0x2000},
       .mem = {{0x22034, {0x10}}}, .out = {.BA = 0x30}, .next = 0x1002},
      {.name = "ADD A,[nnnn]", .code = {0x05, 0x78, 0x56}, .in = {.BA = 0x11, .HL = 0x030000},
       .mem = {{0x35678, {0x22}}}, .out = {.BA = 0x33}, .next = 0x1003},
      {.name = "ADD A,[IX]", .code = {0x06}, .in = {.BA = 0x01, .IX = 0x041111},
       .mem = {{0x41111, {0x01}}}, .out = {.BA = 0x02}, .next = 0x1001},
      {.name = "ADD A,[IY]", .code = {0x07}, .in = {.BA = 0x0501, .IY = 0x052222},
       .mem = {{0x52222, {0x02}}}, .out = {.BA = 0x0503}, .next = 0x1001},
      // ADC and SBC take C as found; V comes from a and b without the carry.
      {.name = "ADC A,B 0xFF+0+C", .code = {0x09}, .in = {.BA = 0x00FF, .SC = FlagC},
       .out = {.BA = 0x0000, .SC = FlagZ | FlagC}, .next = 0x1001, .last = 0x100},
      {.name = "ADC A,#nn without carry", .code = {0x0A, 0x01}, .in = {.BA = 0x01},
       .out = {.BA = 0x02}, .next = 0x1002},
      {.name = "ADC A,#nn 0x7F+0+C", .code = {0x0A, 0x00}, .in = {.BA = 0x7F, .SC = FlagC},
       .out = {.BA = 0x80, .SC = FlagN | FlagV}, .next = 0x1002},
      {.name = "SUB A,#nn 0x10-0x20", .code = {0x12, 0x20}, .in = {.BA = 0x10},
       .out = {.BA = 0xF0, .SC = FlagN}, .next = 0x1002, .last = 0xFFFFFFF0},
      {.name = "SUB A,#nn 5-3", .code = {0x12, 0x03}, .in = {.BA = 0x05},
       .out = {.BA = 0x02, .SC = FlagC}, .next = 0x1002},
      {.name = "SUB A,#nn 0xFF-1 sets V", .code = {0x12, 0x01}, .in = {.BA = 0xFF},
       .out = {.BA = 0xFE, .SC = FlagC | FlagV | FlagN}, .next = 0x1002},
      {.name = "SUB A,#nn 0x80-1 leaves V clear", .code = {0x12, 0x01}, .in = {.BA = 0x80, .SC = FlagV},
       .out = {.BA = 0x7F, .SC = FlagC}, .next = 0x1002},
      {.name = "SUB A,A", .code = {0x10}, .in = {.BA = 0x42}, .out = {.BA = 0x00, .SC = FlagZ | FlagC},
       .next = 0x1001},
      {.name = "SBC A,#nn after no borrow", .code = {0x1A, 0x01}, .in = {.BA = 0x05, .SC = FlagC},
       .out = {.BA = 0x03, .SC = FlagC}, .next = 0x1002},
      {.name = "SBC A,#nn 0-0-C", .code = {0x1A, 0x00}, .in = {.BA = 0x00, .SC = FlagC},
       .out = {.BA = 0xFF, .SC = FlagN}, .next = 0x1002, .last = 0xFFFFFFFF},
      // The logic operations keep C and V.
      {.name = "AND A,#nn keeps C and V", .code = {0x22, 0x0F}, .in = {.BA = 0xF3, .SC = FlagC | FlagV | FlagN},
       .out = {.BA = 0x03, .SC = FlagC | FlagV}, .next = 0x1002},
      {.name = "AND A,B to zero", .code = {0x21}, .in = {.BA = 0x0F70}, .out = {.BA = 0x0F00, .SC = FlagZ},
       .next = 0x1001},
      {.name = "OR A,[BR:ll] continues at X+2", .code = {0x2C, 0x10}, .in = {.BA = 0x01, .BR = 0x1500},
       .mem = {{0x1510, {0x80}}}, .out = {.BA = 0x81, .SC = FlagN}, .next = 0x1002},
      {.name = "XOR A,A keeps C", .code = {0x38}, .in = {.BA = 0x55, .SC = FlagC},
       .out = {.BA = 0x00, .SC = FlagZ | FlagC}, .next = 0x1001},
      {.name = "XOR A,[nnnn]", .code = {0x3D, 0x00, 0x18}, .in = {.BA = 0x0F}, .mem = {{0x1800, {0xFF}}},
       .out = {.BA = 0xF0, .SC = FlagN}, .next = 0x1003},
      // CP stores nothing and always clears V.
      {.name = "CP A,#nn 0x10 vs 0x20", .code = {0x32, 0x20}, .in = {.BA = 0x10, .SC = FlagV},
       .out = {.SC = FlagN}, .next = 0x1002, .last = 0xFFFFFFF0},
      {.name = "CP A,#nn 0xFF vs 1 clears V", .code = {0x32, 0x01}, .in = {.BA = 0xFF},
       .out = {.SC = FlagC | FlagN}, .next = 0x1002},
      {.name = "CP A,[IY] equal", .code = {0x37}, .in = {.BA = 0x42, .IY = 0x1800}, .mem = {{0x1800, {0x42}}},
       .out = {.SC = FlagZ | FlagC}, .next = 0x1001},
  };
  // The memory rows fix how addresses are put together. [BR:ll] joins the page in bits 16 and up
  // of HL, the BR value and the operand byte: 0x020000, 0x2000 and 0x34 give 0x22034. [nnnn] uses
  // the same page with a low-byte-first operand, so 78 56 under page 3 reads 0x35678. [IX] and
  // [IY] carry their own page. The last values hold the result before it is cut to 8 bits: 0x100
  // for 0x80+0x80, 0xFFFFFFF0 for 0x10-0x20.
  RunCases(cases);
}

// Loads into half of a register must leave the other bits alone, which is why the inputs carry a
// marked page and neighbour byte: loading 0xAB into L turns 0x071234 into 0x0712AB. Where a row
// starts from a nonzero SC, as LD A,A does with 0x0F, it names no flag change, since loads are not
// meant to touch the flags.
TEST(MainPage, ByteLoads) {
  // Reads and writes treat addresses above 20 bits differently, and both sides have a row. With HL
  // at 0x101800 a read drops the upper bits and returns the byte at 0x1800, while a write to the
  // same HL is dropped and must not land at 0x1800. Folding the address once for both directions
  // would break the second case.
  const Case cases[] = {
      {.name = "LD A,B", .code = {0x41}, .in = {.BA = 0x1234}, .out = {.BA = 0x1212}, .next = 0x1001},
      {.name = "LD A,[IX]", .code = {0x46}, .in = {.IX = 0x1A00}, .mem = {{0x1A00, {0x5A}}},
       .out = {.BA = 0x5A}, .next = 0x1001},
      {.name = "LD B,[HL]", .code = {0x4D}, .in = {.BA = 0x0001, .HL = 0x1800}, .mem = {{0x1800, {0x99}}},
       .out = {.BA = 0x9901}, .next = 0x1001},
      {.name = "LD L,A keeps H and EP", .code = {0x50}, .in = {.BA = 0xAB, .HL = 0x071234},
       .out = {.HL = 0x0712AB}, .next = 0x1001},
      {.name = "LD H,[IY] keeps L and EP", .code = {0x5F}, .in = {.HL = 0x071234, .IY = 0x1900},
       .mem = {{0x1900, {0x3C}}}, .out = {.HL = 0x073C34}, .next = 0x1001},
      {.name = "LD H,[BR:ll]", .code = {0x5C, 0x22}, .in = {.BR = 0x1800}, .mem = {{0x1822, {0x77}}},
       .out = {.HL = 0x7700}, .next = 0x1002},
      {.name = "LD A,[HL] above 20 bits reads folded", .code = {0x45}, .in = {.HL = 0x101800},
       .mem = {{0x1800, {0x2B}}}, .out = {.BA = 0x2B}, .next = 0x1001},
      {.name = "LD [IX],A", .code = {0x60}, .in = {.BA = 0x5A, .IX = 0x1A00}, .writes = {{0x1A00, {0x5A}}},
       .next = 0x1001},
      {.name = "LD [HL],[BR:ll]", .code = {0x6C, 0x40}, .in = {.HL = 0x1800, .BR = 0x1B00},
       .mem = {{0x1B40, {0xC3}}}, .writes = {{0x1800, {0xC3}}}, .next = 0x1002},
      {.name = "LD [IY],B", .code = {0x71}, .in = {.BA = 0x4400, .IY = 0x1900}, .writes = {{0x1900, {0x44}}},
       .next = 0x1001},
      {.name = "LD [BR:ll],A", .code = {0x78, 0x05}, .in = {.BA = 0x66, .BR = 0x1800},
       .writes = {{0x1805, {0x66}}}, .next = 0x1002},
      {.name = "LD [BR:ll],[IY]", .code = {0x7F, 0x06}, .in = {.IY = 0x1900, .BR = 0x1800},
       .mem = {{0x1900, {0x12}}}, .writes = {{0x1806, {0x12}}}, .next = 0x1002},
      {.name = "LD [HL],A into the cartridge is dropped", .code = {0x68}, .in = {.BA = 0x11, .HL = 0x8000},
       .next = 0x1001},
      {.name = "LD [HL],A above 20 bits is dropped", .code = {0x68}, .in = {.BA = 0x11, .HL = 0x101800},
       .next = 0x1001},
      // The self-loads of registers do nothing; 0x7C reports itself and skips nothing.
      {.name = "LD A,A", .code = {0x40}, .in = {.BA = 0x1234, .SC = 0x0F}, .next = 0x1001},
      {.name = "LD B,B", .code = {0x49}, .in = {.BA = 0x1234}, .next = 0x1001},
      {.name = "LD L,L", .code = {0x52}, .in = {.HL = 0x05ABCD}, .next = 0x1001},
      {.name = "LD H,H", .code = {0x5B}, .in = {.HL = 0x05ABCD}, .next = 0x1001},
      {.name = "LD [BR:ll],[BR:ll]", .code = {0x7C, 0x80}, .in = {.BR = 0x1800}, .mem = {{0x1880, {0x55}}},
       .next = 0x1001, .unimplemented = 0x7C},
      // The memory self-loads write back through the bus: the timer controls clear their
      // counters and keep only bit 0.
      {.name = "LD [IX],[IX] on the 24-bit timer control", .code = {0x66}, .in = {.IX = 0x2008},
       .mem = {{0x2008, {0x03, 0x11, 0x22, 0x33}}}, .writes = {{0x2008, {0x01, 0x00, 0x00, 0x00}}},
       .next = 0x1001},
      {.name = "LD [HL],[HL] on the 24-bit timer control", .code = {0x6D}, .in = {.HL = 0x2008},
       .mem = {{0x2008, {0x02, 0x11, 0x22, 0x33}}}, .writes = {{0x2008, {0x00, 0x00, 0x00, 0x00}}},
       .next = 0x1001},
      {.name = "LD [IY],[IY] on the 8-bit timer control", .code = {0x77}, .in = {.IY = 0x2040},
       .mem = {{0x2040, {0x03, 0x44}}}, .writes = {{0x2040, {0x01, 0x00}}}, .next = 0x1001},
  };
  // The timer rows guard against treating LD [IX],[IX] and its like as no-operations. The control
  // byte 0x03 at 0x2008 is read and written back, so it becomes 0x01 and the three bytes after it
  // go to zero; from 0x02 it becomes 0x00. Skipping the store would leave 0x03 0x11 0x22 0x33 in
  // place.
  RunCases(cases);
}

// INC and DEC clear V even where a signed value changes sign: 0x7F to 0x80 gives N alone, and 0x80
// to 0x7F gives C alone. C follows the add and subtract convention, so INC sets it only on the
// wrap from 0xFF to 0, while DEC sets it unless it wraps: 1 to 0 gives Z and C, 0 to 0xFF gives N
// without C.
TEST(MainPage, ByteIncrementsAndDecrements) {
  // A wrap must stay within the part being counted. INC L on 0x0312FF gives 0x031200 without a
  // carry into H, and INC H on 0x03FF00 gives 0x030000 without touching the page. The BR value
  // lives in bits 8 to 15, so its step is 0x100 and 0xFF00 wraps to 0.
  const Case cases[] = {
      {.name = "INC A 0xFF", .code = {0x80}, .in = {.BA = 0x12FF, .SC = FlagV | FlagN},
       .out = {.BA = 0x1200, .SC = FlagZ | FlagC}, .next = 0x1001},
      {.name = "INC B 0x7F", .code = {0x81}, .in = {.BA = 0x7F00}, .out = {.BA = 0x8000, .SC = FlagN},
       .next = 0x1001},
      {.name = "INC L keeps H and EP", .code = {0x82}, .in = {.HL = 0x0312FF},
       .out = {.HL = 0x031200, .SC = FlagZ | FlagC}, .next = 0x1001},
      {.name = "INC H keeps EP", .code = {0x83}, .in = {.HL = 0x03FF00},
       .out = {.HL = 0x030000, .SC = FlagZ | FlagC}, .next = 0x1001},
      {.name = "INC BR", .code = {0x84}, .in = {.BR = 0xFF00}, .out = {.BR = 0, .SC = FlagZ | FlagC},
       .next = 0x1001},
      {.name = "INC [BR:ll]", .code = {0x85, 0x10}, .in = {.BR = 0x1800}, .mem = {{0x1810, {0x41}}},
       .out = {.SC = 0}, .writes = {{0x1810, {0x42}}}, .next = 0x1002},
      {.name = "INC [HL] 0xFF", .code = {0x86}, .in = {.HL = 0x1800}, .mem = {{0x1800, {0xFF}}},
       .out = {.SC = FlagZ | FlagC}, .writes = {{0x1800, {0x00}}}, .next = 0x1001},
      {.name = "INC [HL] in the cartridge sets the flags", .code = {0x86}, .in = {.HL = 0x8000},
       .mem = {{0x8000, {0xFF}}}, .out = {.SC = FlagZ | FlagC}, .next = 0x1001},
      {.name = "INC SP 0xFFFF", .code = {0x87}, .in = {.SP = 0xFFFF}, .out = {.SC = FlagZ | FlagC, .SP = 0},
       .next = 0x1001},
      {.name = "DEC A 1", .code = {0x88}, .in = {.BA = 0x0001}, .out = {.BA = 0, .SC = FlagZ | FlagC},
       .next = 0x1001},
      {.name = "DEC B 0", .code = {0x89}, .in = {.BA = 0x0000, .SC = FlagC},
       .out = {.BA = 0xFF00, .SC = FlagN}, .next = 0x1001},
      {.name = "DEC L 1", .code = {0x8A}, .in = {.HL = 0x050001}, .out = {.HL = 0x050000, .SC = FlagZ | FlagC},
       .next = 0x1001},
      {.name = "DEC L 0", .code = {0x8A}, .in = {.HL = 0x050000}, .out = {.HL = 0x0500FF, .SC = FlagN},
       .next = 0x1001},
      {.name = "DEC H 0x80", .code = {0x8B}, .in = {.HL = 0x058000}, .out = {.HL = 0x057F00, .SC = FlagC},
       .next = 0x1001},
      {.name = "DEC BR 0", .code = {0x8C}, .in = {.BR = 0}, .out = {.BR = 0xFF00, .SC = FlagN}, .next = 0x1001},
      {.name = "DEC [BR:ll]", .code = {0x8D, 0x20}, .in = {.BR = 0x1800}, .mem = {{0x1820, {0x01}}},
       .out = {.SC = FlagZ | FlagC}, .writes = {{0x1820, {0x00}}}, .next = 0x1002},
      {.name = "DEC [HL] 0", .code = {0x8E}, .in = {.HL = 0x1800}, .out = {.SC = FlagN},
       .writes = {{0x1800, {0xFF}}}, .next = 0x1001},
      {.name = "DEC SP 0", .code = {0x8F}, .in = {.SP = 0}, .out = {.SC = FlagN, .SP = 0xFFFF}, .next = 0x1001},
      {.name = "DEC SP 0x2000", .code = {0x8F}, .out = {.SC = FlagC, .SP = 0x1FFF}, .next = 0x1001},
  };
  // The flags come from the computed result, not from what memory holds afterwards. INC [HL] on a
  // 0xFF at 0x8000 sets Z and C although the store is dropped, so the row expects the flags and
  // lists no write. Reading the byte back to set the flags would give N here.
  RunCases(cases);
}

// The 16-bit steps use the same flag rules as the byte ones, with the sign taken from bit 15 and
// the wrap at 0xFFFF. The page above bit 15 takes no part: 0x01FFFF plus one is 0x010000 with Z
// and C, not 0x020000.
TEST(MainPage, WordIncrementsBitTestsAndSC) {
  // The BIT forms here replace Z, clear C and leave N and V as found. BIT A,B on 0x0F10 tests 0x10
  // against 0x0F, gets zero and turns C, V and N into Z, V and N. BIT [HL],#nn with 0x81 and 0x80
  // has bit 7 set in its result, yet N stays clear; the [BR:ll] form of opcode 0xDC behaves
  // otherwise.
  const Case cases[] = {
      {.name = "INC BA", .code = {0x90}, .in = {.BA = 0x00FF, .SC = 0x0F}, .out = {.BA = 0x0100, .SC = 0},
       .next = 0x1001},
      {.name = "INC HL 0xFFFF keeps EP", .code = {0x91}, .in = {.HL = 0x01FFFF},
       .out = {.HL = 0x010000, .SC = FlagZ | FlagC}, .next = 0x1001},
      {.name = "INC IX 0x7FFF", .code = {0x92}, .in = {.IX = 0x027FFF}, .out = {.IX = 0x028000, .SC = FlagN},
       .next = 0x1001},
      {.name = "INC IY", .code = {0x93}, .in = {.IY = 0x030001}, .out = {.IY = 0x030002}, .next = 0x1001},
      {.name = "BIT A,B", .code = {0x94}, .in = {.BA = 0x0F10, .SC = FlagC | FlagV | FlagN},
       .out = {.SC = FlagZ | FlagV | FlagN}, .next = 0x1001},
      {.name = "BIT [HL],#nn", .code = {0x95, 0x80}, .in = {.HL = 0x1800, .SC = FlagC},
       .mem = {{0x1800, {0x81}}}, .out = {.SC = 0}, .next = 0x1002},
      {.name = "BIT A,#nn keeps N and V", .code = {0x96, 0x01}, .in = {.BA = 0x01, .SC = FlagC | FlagV | FlagN},
       .out = {.SC = FlagV | FlagN}, .next = 0x1002},
      {.name = "BIT B,#nn", .code = {0x97, 0x01}, .in = {.BA = 0x0200}, .out = {.SC = FlagZ}, .next = 0x1002},
      {.name = "DEC BA 0", .code = {0x98}, .in = {.BA = 0}, .out = {.BA = 0xFFFF, .SC = FlagN}, .next = 0x1001},
      {.name = "DEC HL 0 keeps EP", .code = {0x99}, .in = {.HL = 0x040000}, .out = {.HL = 0x04FFFF, .SC = FlagN},
       .next = 0x1001},
      {.name = "DEC IX 1", .code = {0x9A}, .in = {.IX = 0x050001}, .out = {.IX = 0x050000, .SC = FlagZ | FlagC},
       .next = 0x1001},
      {.name = "DEC IY 0x8000", .code = {0x9B}, .in = {.IY = 0x068000}, .out = {.IY = 0x067FFF, .SC = FlagC},
       .next = 0x1001},
      {.name = "AND SC,#nn", .code = {0x9C, 0xF3}, .in = {.SC = 0xFF}, .out = {.SC = 0xF3}, .next = 0x1002},
      {.name = "OR SC,#nn", .code = {0x9D, 0xA0}, .in = {.SC = 0x05}, .out = {.SC = 0xA5}, .next = 0x1002},
      {.name = "XOR SC,#nn", .code = {0x9E, 0xFF}, .in = {.SC = 0x0F}, .out = {.SC = 0xF0}, .next = 0x1002},
      {.name = "LD SC,#nn", .code = {0x9F, 0xC6}, .in = {.SC = 0x0F}, .out = {.SC = 0xC6}, .next = 0x1002},
  };
  // The four operations on SC work on the whole byte, including the upper four bits that the
  // arithmetic leaves alone, and set no flags from their own result: 0x0F XOR 0xFF has to end as
  // exactly 0xF0.
  RunCases(cases);
}

// A push lowers SP first and stores the low byte at the lower address, so 0x1234 from SP 0x2000
// leaves 0x34 at 0x1FFE and 0x12 at 0x1FFF. PUSH IP and POP IP handle the two page bytes as one
// such pair: the one from IX is at the higher address, the one from IY at the lower. Swapping them
// in only one direction would exchange the pages of IX and IY.
TEST(MainPage, PushesAndPops) {
  // SP itself wraps at 16 bits, but the bytes of one transfer do not. POP BA at 0xFFFF takes its
  // second byte from 0x10000 and then leaves SP at 0x0001. The 0x99 stored at 0x0000 is a decoy:
  // an implementation that wraps the address between the bytes would load 0x9934 instead of
  // 0x1234.
  const Case cases[] = {
      {.name = "PUSH BA", .code = {0xA0}, .in = {.BA = 0x1234}, .out = {.SP = 0x1FFE},
       .writes = {{0x1FFE, {0x34, 0x12}}}, .next = 0x1001},
      {.name = "PUSH HL leaves EP out", .code = {0xA1}, .in = {.HL = 0x05ABCD}, .out = {.SP = 0x1FFE},
       .writes = {{0x1FFE, {0xCD, 0xAB}}}, .next = 0x1001},
      {.name = "PUSH IX", .code = {0xA2}, .in = {.IX = 0x061122}, .out = {.SP = 0x1FFE},
       .writes = {{0x1FFE, {0x22, 0x11}}}, .next = 0x1001},
      {.name = "PUSH IY", .code = {0xA3}, .in = {.IY = 0x073344}, .out = {.SP = 0x1FFE},
       .writes = {{0x1FFE, {0x44, 0x33}}}, .next = 0x1001},
      {.name = "PUSH BR", .code = {0xA4}, .in = {.BR = 0x9A00}, .out = {.SP = 0x1FFF},
       .writes = {{0x1FFF, {0x9A}}}, .next = 0x1001},
      {.name = "PUSH EP", .code = {0xA5}, .in = {.HL = 0x0BFFFF}, .out = {.SP = 0x1FFF},
       .writes = {{0x1FFF, {0x0B}}}, .next = 0x1001},
      {.name = "PUSH IP", .code = {0xA6}, .in = {.IX = 0x120000, .IY = 0x340000}, .out = {.SP = 0x1FFE},
       .writes = {{0x1FFE, {0x34, 0x12}}}, .next = 0x1001},
      {.name = "PUSH SC", .code = {0xA7}, .in = {.SC = 0xA5}, .out = {.SP = 0x1FFF},
       .writes = {{0x1FFF, {0xA5}}}, .next = 0x1001},
      {.name = "PUSH BA at SP 0x0001 writes at 0xFFFF and 0x10000", .code = {0xA0},
       .in = {.BA = 0x1234, .SP = 0x0001}, .out = {.SP = 0xFFFF}, .next = 0x1001},
      {.name = "POP BA", .code = {0xA8}, .in = {.SP = 0x1FFE}, .mem = {{0x1FFE, {0x34, 0x12}}},
       .out = {.BA = 0x1234, .SP = 0x2000}, .next = 0x1001},
      {.name = "POP HL keeps EP", .code = {0xA9}, .in = {.HL = 0x050000, .SP = 0x1FFE},
       .mem = {{0x1FFE, {0x34, 0x12}}}, .out = {.HL = 0x051234, .SP = 0x2000}, .next = 0x1001},
      {.name = "POP IX keeps XP", .code = {0xAA}, .in = {.IX = 0x06FFFF, .SP = 0x1FFE},
       .mem = {{0x1FFE, {0x34, 0x12}}}, .out = {.IX = 0x061234, .SP = 0x2000}, .next = 0x1001},
      {.name = "POP IY keeps YP", .code = {0xAB}, .in = {.IY = 0x070000, .SP = 0x1FFE},
       .mem = {{0x1FFE, {0x34, 0x12}}}, .out = {.IY = 0x071234, .SP = 0x2000}, .next = 0x1001},
      {.name = "POP BR", .code = {0xAC}, .in = {.SP = 0x1FFF}, .mem = {{0x1FFF, {0x9A}}},
       .out = {.BR = 0x9A00, .SP = 0x2000}, .next = 0x1001},
      {.name = "POP EP keeps HL", .code = {0xAD}, .in = {.HL = 0x00ABCD, .SP = 0x1FFF},
       .mem = {{0x1FFF, {0x0B}}}, .out = {.HL = 0x0BABCD, .SP = 0x2000}, .next = 0x1001},
      {.name = "POP IP", .code = {0xAE}, .in = {.IX = 0x001111, .IY = 0x002222, .SP = 0x1FFE},
       .mem = {{0x1FFE, {0x34, 0x12}}}, .out = {.IX = 0x121111, .IY = 0x342222, .SP = 0x2000}, .next = 0x1001},
      {.name = "POP SC takes all 8 bits", .code = {0xAF}, .in = {.SP = 0x1FFF}, .mem = {{0x1FFF, {0xFF}}},
       .out = {.SC = 0xFF, .SP = 0x2000}, .next = 0x1001},
      {.name = "POP BA at SP 0xFFFF reads 0x10000", .code = {0xA8}, .in = {.SP = 0xFFFF},
       .mem = {{0xFFFF, {0x34, 0x12}}, {0x0000, {0x99}}}, .out = {.BA = 0x1234, .SP = 0x0001}, .next = 0x1001},
      {.name = "POP BA at SP 0x1FFF", .code = {0xA8}, .in = {.SP = 0x1FFF}, .mem = {{0x1FFF, {0x01, 0x02}}},
       .out = {.BA = 0x0201, .SP = 0x2001}, .next = 0x1001},
  };
  // POP SC loads 0xFF unmasked, so the upper four bits survive a push and pop. The POP BA row at
  // 0x1FFF checks that a word may start at an odd address and straddle 0x2000: 0x01 and 0x02 make
  // 0x0201.
  RunCases(cases);
}

// Word loads and stores move 16 bits only. A load keeps the page of its target, as with 0x050000
// becoming 0x051234, and a store leaves it out, so 0x0F5678 puts just 0x78 and 0x56 into memory.
TEST(MainPage, ImmediateLoadsAndAbsoluteWords) {
  // The second byte of an absolute word is at the full address plus one, with a carry into the
  // page. With page 1 and nnnn 0xFFFF the bytes come from 0x1FFFF and 0x20000; the 0x99 at 0x10000
  // would show up if the offset wrapped within its page. For LD HL,[nnnn] the page comes from HL
  // itself and must outlive the load: 0x020000 reads 0x21234 and ends as 0x02ABCD.
  const Case cases[] = {
      {.name = "LD A,#nn", .code = {0xB0, 0x5A}, .in = {.BA = 0x1200}, .out = {.BA = 0x125A}, .next = 0x1002},
      {.name = "LD B,#nn", .code = {0xB1, 0x5A}, .in = {.BA = 0x0012}, .out = {.BA = 0x5A12}, .next = 0x1002},
      {.name = "LD L,#nn", .code = {0xB2, 0x5A}, .in = {.HL = 0x031234}, .out = {.HL = 0x03125A}, .next = 0x1002},
      {.name = "LD H,#nn", .code = {0xB3, 0x5A}, .in = {.HL = 0x031234}, .out = {.HL = 0x035A34}, .next = 0x1002},
      {.name = "LD BR,#nn", .code = {0xB4, 0x5A}, .out = {.BR = 0x5A00}, .next = 0x1002},
      {.name = "LD [HL],#nn", .code = {0xB5, 0x5A}, .in = {.HL = 0x1800}, .writes = {{0x1800, {0x5A}}},
       .next = 0x1002},
      {.name = "LD [IX],#nn", .code = {0xB6, 0x5A}, .in = {.IX = 0x1801}, .writes = {{0x1801, {0x5A}}},
       .next = 0x1002},
      {.name = "LD [IY],#nn", .code = {0xB7, 0x5A}, .in = {.IY = 0x1802}, .writes = {{0x1802, {0x5A}}},
       .next = 0x1002},
      {.name = "LD [IY],#nn above 20 bits is dropped", .code = {0xB7, 0x5A}, .in = {.IY = 0x101802},
       .next = 0x1002},
      {.name = "LD BA,[nnnn]", .code = {0xB8, 0x00, 0x18}, .mem = {{0x1800, {0x34, 0x12}}},
       .out = {.BA = 0x1234}, .next = 0x1003},
      {.name = "LD HL,[nnnn] in the EP page", .code = {0xB9, 0x34, 0x12}, .in = {.HL = 0x020000},
       .mem = {{0x21234, {0xCD, 0xAB}}}, .out = {.HL = 0x02ABCD}, .next = 0x1003},
      {.name = "LD IX,[nnnn] with nnnn 0xFFFF reads into the next page", .code = {0xBA, 0xFF, 0xFF},
       .in = {.HL = 0x010000, .IX = 0x050000}, .mem = {{0x1FFFF, {0x34, 0x12}}, {0x10000, {0x99}}},
       .out = {.IX = 0x051234}, .next = 0x1003},
      {.name = "LD IY,[nnnn] keeps YP", .code = {0xBB, 0x00, 0x18}, .in = {.IY = 0x070000},
       .mem = {{0x1800, {0x34, 0x12}}}, .out = {.IY = 0x071234}, .next = 0x1003},
      {.name = "LD [nnnn],BA", .code = {0xBC, 0x00, 0x18}, .in = {.BA = 0x1234},
       .writes = {{0x1800, {0x34, 0x12}}}, .next = 0x1003},
      {.name = "LD [nnnn],HL", .code = {0xBD, 0x00, 0x18}, .in = {.HL = 0xABCD},
       .writes = {{0x1800, {0xCD, 0xAB}}}, .next = 0x1003},
      {.name = "LD [nnnn],IX leaves XP out", .code = {0xBE, 0x00, 0x18}, .in = {.IX = 0x0F5678},
       .writes = {{0x1800, {0x78, 0x56}}}, .next = 0x1003},
      {.name = "LD [nnnn],IY into RAM and I/O", .code = {0xBF, 0xFF, 0x1F}, .in = {.IY = 0x9ABC},
       .writes = {{0x1FFF, {0xBC, 0x9A}}}, .next = 0x1003},
  };
  // The store of 0x9ABC at 0x1FFF crosses from RAM into the I/O range, so its two bytes cannot be
  // handled as one block in a single region: 0xBC belongs at 0x1FFF and 0x9A at 0x2000.
  RunCases(cases);
}

// Unlike ADD A, the word ADD clears V: 0x7FFF+1 gives 0x8000 with N alone, where 0x7F+1 gives N
// and V. Sharing one flag routine between the widths would fail here. The carry out of bit 15 sets
// C but does not reach the page, so 0x028000+0x8000 is 0x020000, while last still shows the uncut
// 0x10000 for 0xFFFF+1.
TEST(MainPage, WordImmediatesExchangesAndPrefixes) {
  // The exchanges swap only the low 16 bits; with BA 0x1234 and HL 0x05ABCD the page 5 stays in
  // HL. EX A,[HL] must read the old byte before it stores A. When the store is dropped, as at
  // 0x8000, A still receives the byte and memory keeps its own, so the exchange becomes a plain
  // load.
  const Case cases[] = {
      {.name = "ADD BA,#mmnn 0x7FFF+1", .code = {0xC0, 0x01, 0x00}, .in = {.BA = 0x7FFF, .SC = FlagV},
       .out = {.BA = 0x8000, .SC = FlagN}, .next = 0x1003},
      {.name = "ADD HL,#mmnn keeps EP", .code = {0xC1, 0x01, 0x00}, .in = {.HL = 0x010001},
       .out = {.HL = 0x010002, .SC = 0}, .next = 0x1003},
      {.name = "ADD HL,#mmnn 0xFFFF+1", .code = {0xC1, 0x01, 0x00}, .in = {.HL = 0x01FFFF},
       .out = {.HL = 0x010000, .SC = FlagZ | FlagC}, .next = 0x1003, .last = 0x10000},
      {.name = "ADD IX,#mmnn", .code = {0xC2, 0x00, 0x80}, .in = {.IX = 0x028000},
       .out = {.IX = 0x020000, .SC = FlagZ | FlagC}, .next = 0x1003},
      {.name = "ADD IY,#mmnn", .code = {0xC3, 0x34, 0x12}, .in = {.IY = 0x030001}, .out = {.IY = 0x031235},
       .next = 0x1003},
      {.name = "LD BA,#mmnn", .code = {0xC4, 0x34, 0x12}, .out = {.BA = 0x1234}, .next = 0x1003},
      {.name = "LD HL,#mmnn keeps EP", .code = {0xC5, 0x34, 0x12}, .in = {.HL = 0x05FFFF},
       .out = {.HL = 0x051234}, .next = 0x1003},
      {.name = "LD IX,#mmnn keeps XP", .code = {0xC6, 0x34, 0x12}, .in = {.IX = 0x060000},
       .out = {.IX = 0x061234}, .next = 0x1003},
      {.name = "LD IY,#mmnn keeps YP", .code = {0xC7, 0x34, 0x12}, .in = {.IY = 0x070000},
       .out = {.IY = 0x071234}, .next = 0x1003},
      {.name = "EX BA,HL", .code = {0xC8}, .in = {.BA = 0x1234, .HL = 0x05ABCD},
       .out = {.BA = 0xABCD, .HL = 0x051234}, .next = 0x1001},
      {.name = "EX BA,IX", .code = {0xC9}, .in = {.BA = 0x1234, .IX = 0x06ABCD},
       .out = {.BA = 0xABCD, .IX = 0x061234}, .next = 0x1001},
      {.name = "EX BA,IY", .code = {0xCA}, .in = {.BA = 0x1234, .IY = 0x07ABCD},
       .out = {.BA = 0xABCD, .IY = 0x071234}, .next = 0x1001},
      {.name = "EX BA,SP", .code = {0xCB}, .in = {.BA = 0x1234, .SP = 0xABCD},
       .out = {.BA = 0xABCD, .SP = 0x1234}, .next = 0x1001},
      {.name = "EX A,B", .code = {0xCC}, .in = {.BA = 0x1234}, .out = {.BA = 0x3412}, .next = 0x1001},
      {.name = "EX A,[HL]", .code = {0xCD}, .in = {.BA = 0x1234, .HL = 0x1800}, .mem = {{0x1800, {0x99}}},
       .out = {.BA = 0x1299}, .writes = {{0x1800, {0x34}}}, .next = 0x1001},
      {.name = "EX A,[HL] with the cartridge loads A only", .code = {0xCD}, .in = {.BA = 0x1234, .HL = 0x8000},
       .mem = {{0x8000, {0x99}}}, .out = {.BA = 0x1299}, .next = 0x1001},
      // Second bytes that the extension pages do not carry out: two-byte no-operations.
      {.name = "CE prefix", .code = {0xCE, 0x64}, .next = 0x1002, .unimplemented = 0xCE64},
      {.name = "CF prefix", .code = {0xCF, 0x10}, .next = 0x1002, .unimplemented = 0xCF10},
  };
  // A prefixed code is reported with both bytes, prefix in the upper one, so 0xCE followed by 0x64
  // counts as 0xCE64. Its second byte is consumed, hence next 0x1002, whereas an unimplemented
  // code of this page such as 0xDE moves on by one byte only.
  RunCases(cases);
}

// Word subtracts and compares clear V and set C for no borrow, on the low 16 bits alone.
// 0x0300FF-0x0100 borrows, yet the page stays 3 and gives 0x03FFFF. CP IY with 0x010000 against 1
// compares 0 with 1 and reports N without C; counting the page in would have made it the larger
// value.
TEST(MainPage, WordSubtractsAndBRByteOperations) {
  // In the [BR:ll],#nn forms the address byte comes first and the immediate second. Both must be
  // consumed even when the result is dropped, so next is 0x1003 throughout. XOR at 0x8010 turns
  // 0xFF into 0 for the flags and sets Z, although the cartridge byte stays as it is.
  const Case cases[] = {
      {.name = "SUB BA,#mmnn to zero", .code = {0xD0, 0x01, 0x00}, .in = {.BA = 0x0001},
       .out = {.BA = 0, .SC = FlagZ | FlagC}, .next = 0x1003},
      {.name = "SUB HL,#mmnn borrows, EP kept", .code = {0xD1, 0x00, 0x01}, .in = {.HL = 0x0300FF},
       .out = {.HL = 0x03FFFF, .SC = FlagN}, .next = 0x1003, .last = 0xFFFFFFFF},
      {.name = "SUB IX,#mmnn 0-1 keeps XP", .code = {0xD2, 0x01, 0x00}, .in = {.IX = 0x020000, .SC = FlagV},
       .out = {.IX = 0x02FFFF, .SC = FlagN}, .next = 0x1003},
      {.name = "SUB IY,#mmnn", .code = {0xD3, 0x34, 0x12}, .in = {.IY = 0x045678},
       .out = {.IY = 0x044444, .SC = FlagC}, .next = 0x1003},
      {.name = "CP BA,#mmnn equal", .code = {0xD4, 0x34, 0x12}, .in = {.BA = 0x1234},
       .out = {.SC = FlagZ | FlagC}, .next = 0x1003},
      {.name = "CP BA,#mmnn one below", .code = {0xD4, 0x35, 0x12}, .in = {.BA = 0x1234},
       .out = {.SC = FlagN}, .next = 0x1003},
      {.name = "CP HL,#mmnn leaves the page out", .code = {0xD5, 0x00, 0x80}, .in = {.HL = 0x01FFFF},
       .out = {.SC = FlagC}, .next = 0x1003},
      {.name = "CP IX,#mmnn", .code = {0xD6, 0x00, 0x00}, .in = {.IX = 0x018000},
       .out = {.SC = FlagC | FlagN}, .next = 0x1003},
      {.name = "CP IY,#mmnn", .code = {0xD7, 0x01, 0x00}, .in = {.IY = 0x010000}, .out = {.SC = FlagN},
       .next = 0x1003},
      {.name = "AND [BR:ll],#nn keeps C and V", .code = {0xD8, 0x10, 0x0F}, .in = {.BR = 0x1800, .SC = FlagC | FlagV},
       .mem = {{0x1810, {0x3C}}}, .writes = {{0x1810, {0x0C}}}, .next = 0x1003},
      {.name = "OR [BR:ll],#nn", .code = {0xD9, 0x10, 0x80}, .in = {.BR = 0x1800}, .mem = {{0x1810, {0x01}}},
       .out = {.SC = FlagN}, .writes = {{0x1810, {0x81}}}, .next = 0x1003},
      {.name = "XOR [BR:ll],#nn 0xF0^0xFF", .code = {0xDA, 0x10, 0xFF}, .in = {.BR = 0x1800, .SC = FlagZ | FlagN},
       .mem = {{0x1810, {0xF0}}}, .out = {.SC = 0}, .writes = {{0x1810, {0x0F}}}, .next = 0x1003},
      {.name = "XOR [BR:ll],#nn in the cartridge sets the flags", .code = {0xDA, 0x10, 0xFF},
       .in = {.BR = 0x8000}, .mem = {{0x8010, {0xFF}}}, .out = {.SC = FlagZ}, .next = 0x1003},
      {.name = "CP [BR:ll],#nn 5 vs 6", .code = {0xDB, 0x10, 0x06}, .in = {.BR = 0x1800, .SC = FlagV},
       .mem = {{0x1810, {0x05}}}, .out = {.SC = FlagN}, .next = 0x1003},
      {.name = "BIT [BR:ll],#nn keeps N", .code = {0xDC, 0x10, 0x01}, .in = {.BR = 0x1800, .SC = FlagC | FlagV | FlagN},
       .mem = {{0x1810, {0x01}}}, .out = {.SC = FlagV | FlagN}, .next = 0x1003},
      {.name = "BIT [BR:ll],#nn sets N from bit 7", .code = {0xDC, 0x10, 0x80}, .in = {.BR = 0x1800},
       .mem = {{0x1810, {0x80}}}, .out = {.SC = FlagN}, .next = 0x1003},
      {.name = "BIT [BR:ll],#nn zero", .code = {0xDC, 0x10, 0xF0}, .in = {.BR = 0x1800, .SC = FlagC},
       .mem = {{0x1810, {0x0F}}}, .out = {.SC = FlagZ}, .next = 0x1003},
      {.name = "LD [BR:ll],#nn", .code = {0xDD, 0x10, 0x77}, .in = {.BR = 0x1800},
       .writes = {{0x1810, {0x77}}}, .next = 0x1003},
      {.name = "0xDE skips nothing", .code = {0xDE, 0x12, 0x34}, .next = 0x1001, .unimplemented = 0xDE},
      {.name = "0xDF skips nothing", .code = {0xDF, 0x12, 0x34}, .next = 0x1001, .unimplemented = 0xDF},
  };
  // BIT [BR:ll],#nn can set N but never clears it in these rows: 0x80 AND 0x80 sets it from bit 7,
  // while 0x01 AND 0x01 keeps the N that was already there. C is cleared either way. Codes 0xDE
  // and 0xDF leave the next byte to run as an opcode.
  RunCases(cases);
}

// The return address 0x1002 as the stack holds it below SP 0x2000.
const std::vector<Bytes> Return1002 = {{0x1FFD, {0x02, 0x10, 0x00}}};
// The same three-byte frame for calls that are three bytes long. It is stored low byte first, with
// the page byte at 0x1FFF, and so leaves SP at 0x1FFD.
const std::vector<Bytes> Return1003 = {{0x1FFD, {0x03, 0x10, 0x00}}};

// Displacements count from the last byte of the instruction, not from the one after it. A short
// branch at 0x1000 starts from 0x1001, so 0x10 leads to 0x1011 and 0x80, taken as -128, to 0x0F81.
// The long forms start from 0x1002. The pushed return address is the true next instruction, one
// above that base.
TEST(MainPage, ConditionalCallsAndJumps) {
  // Inputs of 0xFD and 0xFE set every SC bit except the one under test, so a condition that looks
  // at a wrong bit fails. A call that is not taken pushes nothing but still skips its operands:
  // 0x1002 for the short form, 0x1003 for the long one.
  const Case cases[] = {
      {.name = "JRS C taken", .code = {0xE4, 0x10}, .in = {.SC = FlagC}, .next = 0x1011},
      {.name = "JRS C not taken", .code = {0xE4, 0x10}, .in = {.SC = 0xFD}, .next = 0x1002},
      {.name = "JRS NC taken backwards", .code = {0xE5, 0xF0}, .in = {.SC = 0xFD}, .next = 0x0FF1},
      {.name = "JRS NC not taken", .code = {0xE5, 0xF0}, .in = {.SC = FlagC}, .next = 0x1002},
      {.name = "JRS Z taken +0x7F", .code = {0xE6, 0x7F}, .in = {.SC = FlagZ}, .next = 0x1080},
      {.name = "JRS Z not taken", .code = {0xE6, 0x7F}, .in = {.SC = 0xFE}, .next = 0x1002},
      {.name = "JRS NZ taken -0x80", .code = {0xE7, 0x80}, .in = {.SC = 0xFE}, .next = 0x0F81},
      {.name = "JRS NZ not taken", .code = {0xE7, 0x80}, .in = {.SC = FlagZ}, .next = 0x1002},
      {.name = "CARS C calls", .code = {0xE0, 0x10}, .in = {.SC = FlagC}, .out = {.SP = 0x1FFD},
       .writes = Return1002, .next = 0x1011},
      {.name = "CARS C does not call", .code = {0xE0, 0x10}, .next = 0x1002},
      {.name = "CARS NC calls backwards", .code = {0xE1, 0xFE}, .out = {.SP = 0x1FFD}, .writes = Return1002,
       .next = 0x0FFF},
      {.name = "CARS Z does not call", .code = {0xE2, 0x10}, .next = 0x1002},
      {.name = "CARS NZ calls when Z = 0", .code = {0xE3, 0x20}, .in = {.SC = 0x0E}, .out = {.SP = 0x1FFD},
       .writes = Return1002, .next = 0x1021},
      {.name = "CARS NZ does not call when Z = 1", .code = {0xE3, 0x20}, .in = {.SC = FlagZ}, .next = 0x1002},
      {.name = "CARL C calls", .code = {0xE8, 0x00, 0x01}, .in = {.SC = FlagC}, .out = {.SP = 0x1FFD},
       .writes = Return1003, .next = 0x1102},
      {.name = "CARL NC does not call", .code = {0xE9, 0x00, 0x01}, .in = {.SC = FlagC}, .next = 0x1003},
      {.name = "CARL Z calls back to itself", .code = {0xEA, 0xFE, 0xFF}, .in = {.SC = FlagZ},
       .out = {.SP = 0x1FFD}, .writes = Return1003, .next = 0x1000},
      {.name = "CARL NZ does not call", .code = {0xEB, 0x00, 0x01}, .in = {.SC = FlagZ}, .next = 0x1003},
      {.name = "JRL C not taken", .code = {0xEC, 0x00, 0x01}, .next = 0x1003},
      {.name = "JRL NC 0x0010", .code = {0xED, 0x10, 0x00}, .next = 0x1012},
      {.name = "JRL Z 0x7FFF goes back", .pc = 0x9000, .code = {0xEE, 0xFF, 0x7F}, .in = {.SC = FlagZ},
       .next = 0x9000 - 0x7FFF},
      {.name = "JRL NZ 0xFFFF goes forward", .code = {0xEF, 0xFF, 0xFF}, .next = 0x1000 + 0x10001},
      {.name = "JRL NZ not taken", .code = {0xEF, 0xFF, 0xFF}, .in = {.SC = FlagZ}, .next = 0x1003},
  };
  // The conditional JRL rows at the extremes do not follow the sign rule of CARL. From 0x9002,
  // 0x7FFF leads down to 0x1001, a step of -0x8001, and from 0x1002, 0xFFFF leads up to 0x11001.
  // CARL Z with 0xFFFE steps back by 2 to 0x1000. Folding both into one displacement helper would
  // change one of them.
  RunCases(cases);
}

// Targets fold to 20 bits after the sum. From 0x0010, -0x80 starts at 0x0011 and ends at 0xFFF91;
// from 0xFFFF0, 0x0100 starts at 0xFFFF2 and ends at 0x000F2. Operand fetches fold too: with the
// opcode at 0xFFFFF the displacement comes from address 0, and the base 0x100000 plus 5 becomes
// 0x00005.
TEST(MainPage, TransfersReturnsAndTheRest) {
  // DJR NZ decrements B before testing it and leaves the flags alone. B = 1 therefore falls
  // through, while B = 0 becomes 0xFF and branches, which makes a loop started with 0 run 256
  // times. A in the low byte must not be disturbed by the wrap.
  const Case cases[] = {
      {.name = "CARS rr", .code = {0xF0, 0x10}, .out = {.SP = 0x1FFD}, .writes = Return1002, .next = 0x1011},
      {.name = "CARS rr at SP 0x0001 pushes where writes are dropped", .code = {0xF0, 0x10},
       .in = {.SP = 0x0001}, .out = {.SP = 0xFFFE}, .next = 0x1011},
      {.name = "JRS rr -0x80", .code = {0xF1, 0x80}, .next = 0x0F81},
      {.name = "JRS rr wraps below 0", .pc = 0x0010, .code = {0xF1, 0x80}, .next = 0xFFF91},
      {.name = "JRS at 0xFFFFF reads rr at 0", .pc = 0xFFFFF, .code = {0xF1, 0x05}, .next = 0x00005},
      {.name = "CARL qqrr", .code = {0xF2, 0x00, 0x10}, .out = {.SP = 0x1FFD}, .writes = Return1003,
       .next = 0x2002},
      {.name = "JRL qqrr 0xFFF0", .code = {0xF3, 0xF0, 0xFF}, .next = 0x0FF2},
      {.name = "JRL qqrr wraps above 20 bits", .pc = 0xFFFF0, .code = {0xF3, 0x00, 0x01}, .next = 0x000F2},
      {.name = "JP HL", .code = {0xF4}, .in = {.HL = 0x123456}, .next = 0x23456},
      {.name = "DJR NZ B = 1 falls through", .code = {0xF5, 0x10}, .in = {.BA = 0x01AA, .SC = 0x0F},
       .out = {.BA = 0x00AA}, .next = 0x1002},
      {.name = "DJR NZ B = 0 branches", .code = {0xF5, 0x10}, .in = {.BA = 0x00AA}, .out = {.BA = 0xFFAA},
       .next = 0x1011},
      {.name = "DJR NZ B = 2 branches", .code = {0xF5, 0xFE}, .in = {.BA = 0x0200}, .out = {.BA = 0x0100},
       .next = 0x0FFF},
      {.name = "0xF6", .code = {0xF6, 0x12}, .next = 0x1001, .unimplemented = 0xF6},
      {.name = "0xF7", .code = {0xF7, 0x12}, .next = 0x1001, .unimplemented = 0xF7},
      {.name = "RET", .code = {0xF8}, .in = {.SP = 0x1FFD}, .mem = {{0x1FFD, {0x56, 0x34, 0x02}}},
       .out = {.SP = 0x2000}, .next = 0x23456},
      {.name = "RET from SP 0xFFFE reads 0x10000", .code = {0xF8}, .in = {.SP = 0xFFFE},
       .mem = {{0xFFFE, {0x56, 0x34, 0x01}}, {0x0000, {0x0F}}}, .out = {.SP = 0x0001}, .next = 0x13456},
      {.name = "RET to 0x10xxxx folds", .code = {0xF8}, .in = {.SP = 0x1FFD}, .mem = {{0x1FFD, {0x00, 0x12, 0x10}}},
       .out = {.SP = 0x2000}, .next = 0x01200},
      {.name = "RETE", .code = {0xF9}, .in = {.SP = 0x1FFC}, .mem = {{0x1FFC, {0xA5, 0x56, 0x34, 0x02}}},
       .out = {.SC = 0xA5, .SP = 0x2000}, .next = 0x23456},
      {.name = "RETE at SP 0xFFFF reads up to 0x10002", .code = {0xF9}, .in = {.SP = 0xFFFF},
       .mem = {{0xFFFF, {0x0F, 0x56, 0x34, 0x01}}, {0x0000, {0x11, 0x22, 0x33}}},
       .out = {.SC = 0x0F, .SP = 0x0003}, .next = 0x13456},
      {.name = "RETS", .code = {0xFA}, .in = {.SP = 0x1FFD}, .mem = {{0x1FFD, {0x56, 0x34, 0x02}}},
       .out = {.SP = 0x2000}, .next = 0x23458},
      {.name = "RETS wraps", .code = {0xFA}, .in = {.SP = 0x1FFD}, .mem = {{0x1FFD, {0xFF, 0xFF, 0x0F}}},
       .out = {.SP = 0x2000}, .next = 0x00001},
      {.name = "CALL [nnnn]", .code = {0xFB, 0x00, 0x18}, .mem = {{0x1800, {0x34, 0x12}}},
       .out = {.SP = 0x1FFD}, .writes = Return1003, .next = 0x1234},
      {.name = "CALL [nnnn] reads in the EP page and lands in page 0", .pc = 0x31000, .code = {0xFB, 0x00, 0x18},
       .in = {.HL = 0x020000}, .mem = {{0x21800, {0x34, 0x12}}}, .out = {.SP = 0x1FFD},
       .writes = {{0x1FFD, {0x03, 0x10, 0x03}}}, .next = 0x1234},
      {.name = "INT [kk]", .pc = 0x1500, .code = {0xFC, 0x40}, .in = {.SC = 0x0F}, .out = {.SP = 0x1FFD},
       .writes = {{0x1FFD, {0x02, 0x15, 0x00}}}, .next = 0x40},
      {.name = "JP [kk]", .pc = 0x31500, .code = {0xFD, 0x40}, .next = 0x40},
      {.name = "0xFE", .code = {0xFE, 0x12}, .next = 0x1001, .unimplemented = 0xFE},
      {.name = "NOP", .code = {0xFF}, .in = {.BA = 0x1234, .SC = 0x0F}, .next = 0x1001},
  };
  // The frames differ by return. RET takes three address bytes, RETE first takes SC and then the
  // address, and RETS adds 2 to the address before folding, so 0x0FFFFF becomes 0x00001. As with
  // the pops, bytes past 0xFFFF come from 0x10000 and up, and the values planted at 0x0000 expose
  // a wrapped read. INT pushes the address alone and continues at kk itself, here 0x40.
  RunCases(cases);
}

// The operations happen in their order: a call pushes before it reads its displacement
// (here the push overwrites it), and CALL [nnnn] forms x before the push and reads its
// target from x after it.
TEST(MainPage, CallsPushBeforeTheyReadTheirOperands) {
  // With the call at 0x1FFC and SP at 0x2000, the frame covers 0x1FFD to 0x1FFF and so replaces
  // the operand byte at 0x1FFD with 0xFE, the low byte of the return address.
  const std::vector<Bytes> overwritten = {{0x1FFD, {0xFE, 0x1F, 0x00}}};  // return 0x1FFE
  // CARS then reads 0xFE as -2 and goes from 0x1FFD to 0x1FFB; reading its 0x10 before the push
  // would give 0x200D. CARL finds 0x1FFF and goes from 0x1FFE to 0x3FFD. CALL at 0x1FFB has
  // already formed 0x1FFE from its operands, and the push then replaces the 0x1234 stored there,
  // so the target read is 0x001F.
  const Case cases[] = {
      {.name = "CARS rr", .pc = 0x1FFC, .code = {0xF0, 0x10}, .out = {.SP = 0x1FFD}, .writes = overwritten,
       .next = 0x1FFB},
      {.name = "CARS C,rr", .pc = 0x1FFC, .code = {0xE0, 0x10}, .in = {.SC = FlagC}, .out = {.SP = 0x1FFD},
       .writes = overwritten, .next = 0x1FFB},
      {.name = "CARL qqrr", .pc = 0x1FFC, .code = {0xF2, 0x10, 0x00}, .out = {.SP = 0x1FFD},
       .writes = {{0x1FFD, {0xFF, 0x1F, 0x00}}}, .next = 0x3FFD},
      {.name = "CARL NZ,qqrr", .pc = 0x1FFC, .code = {0xEB, 0x10, 0x00}, .out = {.SP = 0x1FFD},
       .writes = {{0x1FFD, {0xFF, 0x1F, 0x00}}}, .next = 0x3FFD},
      {.name = "INT [kk]", .pc = 0x1FFC, .code = {0xFC, 0x40}, .out = {.SP = 0x1FFD}, .writes = overwritten,
       .next = 0xFE},
      {.name = "CALL [nnnn]", .pc = 0x1FFB, .code = {0xFB, 0xFE, 0x1F}, .mem = {{0x1FFE, {0x34, 0x12}}},
       .out = {.SP = 0x1FFD}, .writes = overwritten, .next = 0x001F},
  };
  RunCases(cases);
}

// The return address is pushed as computed, before the fold to 20 bits.
TEST(MainPage, CallsAtTheTopPushAReturnAddressOf0x100000) {
  // The page byte 0x10 is what matters: the unfolded sum 0x100000 needs 21 bits, and folding it
  // before the push would store three zero bytes. The fold happens on the way back, as the RET row
  // with 0x101200 shows.
  const std::vector<Bytes> top = {{0x1FFD, {0x00, 0x00, 0x10}}};
  // The targets do fold. CARS at 0xFFFFE has its base at 0xFFFFF, so a displacement of 1 gives
  // 0x100000 and lands at 0, while CARL at 0xFFFFD with displacement 0 lands on its own last byte,
  // 0xFFFFF.
  const Case cases[] = {
      {.name = "CARS rr", .pc = 0xFFFFE, .code = {0xF0, 0x01}, .out = {.SP = 0x1FFD}, .writes = top,
       .next = 0x00000},
      {.name = "CARS Z,rr", .pc = 0xFFFFE, .code = {0xE2, 0x01}, .in = {.SC = FlagZ}, .out = {.SP = 0x1FFD},
       .writes = top, .next = 0x00000},
      {.name = "CARL qqrr", .pc = 0xFFFFD, .code = {0xF2, 0x00, 0x00}, .out = {.SP = 0x1FFD}, .writes = top,
       .next = 0xFFFFF},
      {.name = "CALL [nnnn]", .pc = 0xFFFFD, .code = {0xFB, 0x00, 0x18}, .mem = {{0x1800, {0x34, 0x12}}},
       .out = {.SP = 0x1FFD}, .writes = top, .next = 0x1234},
      {.name = "INT [kk]", .pc = 0xFFFFE, .code = {0xFC, 0x40}, .out = {.SP = 0x1FFD}, .writes = top,
       .next = 0x40},
  };
  RunCases(cases);
}

// The single-step row for 0x7C shows next 0x1001; this test shows the consequence, that the
// operand byte 0x80 is then carried out as INC A.
TEST(MainPage, LdBrBrRunsItsOperandByteAsTheNextOpcode) {
  auto machine = NewMachine();
  Machine& m = *machine;
  // The state is held by reference, so the checks after the steps see what the steps changed. A
  // copy taken here would still show the starting values.
  CpuState& s = Fresh(m, 0x1000);
  Poke(m, 0x1000, {0x7C, 0x80});  // then INC A
  Step(m);
  Step(m);
  EXPECT_EQ(s.BA, 0x01u);
  EXPECT_EQ(s.PC, 0x1002u);
  // Exactly one report for two steps: the 0x80 ran as a normal instruction and did not add to the
  // count of the byte before it.
  EXPECT_EQ(m.UnimplementedCounts[0x7C], 1u);
}

// A call and its return through the run loop, with the frame at SP 0x2000.
TEST(MainPage, CallAndReturnComeBackToTheNextInstruction) {
  auto machine = NewMachine();
  Machine& m = *machine;
  CpuState& s = Fresh(m, 0x1000);
  // CARL takes its base from 0x1002 and lands at 0x1012, with 0x1003 pushed as the return address.
  // RETS adds 2 to that and resumes at 0x1005, exactly past the two bytes of LD A,#7.
  Poke(m, 0x1000, {0xF2, 0x10, 0x00, 0xB0, 0x07});  // CARL +0x10; LD A,#7
  Poke(m, 0x1012, {0xFA});                          // RETS: 2 bytes further, past LD A
  Poke(m, 0x1005, {0x80});                          // INC A
  // The three steps are CARL, RETS and INC A. If the return did not skip LD A,#7, the third step
  // would load 7 and BA would not be 1.
  for (int i = 0; i < 3; ++i) Step(m);
  // SP back at its starting value shows that the call and the return agree on a three-byte frame.
  EXPECT_EQ(s.SP, 0x2000u);
  EXPECT_EQ(s.BA, 0x01u);
  EXPECT_EQ(s.PC, 0x1006u);
}

// Every entry under a few extreme states, CE and CF with every second byte: each step
// costs 4, reports at most one code and leaves the register invariants intact. Under the
// address and undefined-behaviour sanitizers this is the sweep over the whole page.
TEST(MainPage, EveryEntryKeepsTheRegisterInvariants) {
  // One starting state for the sweep: the program counter, the registers and the bytes that follow
  // the opcode. The rows are filled by position, so the field order is part of the table and a new
  // field has to be added to each row.
  struct Fixture {
    uint32_t pc, BA, HL, IX, IY, BR, SC, SP;
    uint8_t operands[3];
  };
  // The rows aim at edges: all zero; registers filled to their full width; code at 0xFFFFD and
  // 0xFFFFF, where operand fetches cross the 20-bit limit, with SP at 0 and 1 so pushes wrap; and
  // code at 0x1FFC under SP 0x2000, where calls overwrite their own operands and HL and IX point
  // at the timer controls. BR values keep their low byte zero, the form the register has in the
  // tables above.
  const Fixture fixtures[] = {
      {0x1000, 0, 0, 0, 0, 0, 0, 0x2000, {0x00, 0x00, 0x00}},
      {0x1000, 0xFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFF00, 0xFF, 0xFFFF, {0xFF, 0xFF, 0xFF}},
      {0xFFFFD, 0x8080, 0x0F8000, 0x100000, 0x10FFFF, 0x8000, 0x0F, 0x0000, {0x80, 0x7F, 0x80}},
      {0xFFFFF, 0x7F7F, 0x10FF7F, 0x000001, 0x0F0000, 0x2000, 0x02, 0x0001, {0x7F, 0xFF, 0x00}},
      {0x1FFC, 0x0001, 0x002008, 0x002040, 0x0020FF, 0x2000, 0x01, 0x2000, {0x08, 0x00, 0x20}},
  };
  for (const Fixture& f : fixtures) {
    // One machine serves all opcodes of a fixture, so memory written by one step is still there
    // for the next. Only the CPU state, the report counts and the four program bytes are renewed,
    // which means a failing opcode may need the ones before it to reproduce.
    auto machine = NewMachine();
    Machine& m = *machine;
    Fresh(m, f.pc);
    // The counter is wider than the opcode on purpose: a uint8_t would wrap from 0xFF to 0 and
    // never reach the 0x100 that ends the loop.
    for (uint32_t op = 0; op < 0x100; ++op) {
      const uint32_t seconds = (op == 0xCE || op == 0xCF) ? 0x100 : 1;
      for (uint32_t second = 0; second < seconds; ++second) {
        SCOPED_TRACE(testing::Message() << "pc " << Hex(f.pc) << " opcode " << Hex(op) << " " << Hex(second));
        // The counts add up over steps, so they have to be cleared here for the limit of one
        // report to apply to a single step.
        ClearUnimplementedCounts(m);
        CpuState& s = m.Cpu;
        // Assigning a fresh state also resets fields the fixture does not name, so nothing an
        // earlier opcode left in the CPU carries over. CpuEnabled has to be set after this line,
        // because the assignment overwrites it.
        s = CpuState{};
        s.CpuEnabled = 1;
        s.PC = f.pc;
        s.BA = f.BA;
        s.HL = f.HL;
        s.IX = f.IX;
        s.IY = f.IY;
        s.BR = f.BR;
        s.SC = f.SC;
        s.SP = f.SP;
        // For the two prefixes the loop value takes the place of the first operand byte, so all
        // 256 second bytes are run; the other opcodes use the fixture's own byte.
        const uint8_t first = seconds > 1 ? static_cast<uint8_t>(second) : f.operands[0];
        // The program is stored again for each step because an earlier instruction may have
        // overwritten it, as the pushes in the 0x1FFC fixture do.
        Store(m, f.pc, {static_cast<uint8_t>(op), first, f.operands[1], f.operands[2]});
        Step(m);
        // The same exact value is expected for every opcode, so a cost that varied with the
        // instruction, or with a branch being taken, would fail here.
        EXPECT_EQ(s.BudgetCounter, -3);
        ExpectInvariants(s);
        // The limit is an upper bound since most entries report nothing; which codes do report is
        // pinned by the unimplemented fields in the tables above.
        EXPECT_LE(HookCallsTotal(m), 1u);
      }
    }
  }
}

}  // namespace
