// SPDX-License-Identifier: MIT
// The CE extension page: every group's operand forms and odd entries as rows of the
// instruction-table harness, the signed conditions, the unimplemented entries, and a sweep
// of all 256 entries over awkward states.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "cpu/instruction_table.h"
#include "cpu_test_util.h"

namespace {

using namespace cputest;

// The second bytes the page does not carry out (CE C4 apart, which also skips a byte).
const std::vector<uint8_t>& UnimplementedList() {
  // The list is built once, on the first call, and both the hook test and the sweep read it
  // through the returned reference. It holds 54 values. An entry that gains an implementation has
  // to leave this list, and the size check in UnimplementedEntriesOnlyCallTheHook and the 55 in
  // the sweep's last line have to change with it.
  static const std::vector<uint8_t> list = [] {
    std::vector<uint8_t> l;
    auto range = [&l](int from, int to) {
      // The counter is an int because the last range ends at 0xFF: an 8-bit counter would wrap
      // from 0xFF to 0, stay within the bound and loop without end. The cast narrows the value
      // only once it is known to lie between from and to.
      for (int op = from; op <= to; ++op) l.push_back(static_cast<uint8_t>(op));
    };
    range(0x64, 0x67);
    range(0x6C, 0x77);
    range(0x7C, 0x7F);
    range(0xA9, 0xAF);
    // In the immediate group 0xB0-0xBF the low two bits pick B, L, H or a fourth slot. That fourth
    // slot is empty for AND, OR and XOR, hence 0xB3, 0xB7 and 0xBB here. For CP it holds CP
    // BR,#nn, so 0xBF must stay out of the list.
    range(0xB3, 0xB3);
    range(0xB7, 0xB7);
    range(0xBB, 0xBB);
    // 0xC8 and 0xCC are the gaps just before the two runs of page register moves, 0xC9-0xCB (page
    // to A) and 0xCD-0xCF (A to page). 0xC4 calls the hook as well but moves the PC by three bytes
    // instead of two, so the tests that use this list add it by hand.
    range(0xC8, 0xC8);
    range(0xCC, 0xCC);
    range(0xDA, 0xDF);
    range(0xE8, 0xEF);
    range(0xF8, 0xFF);
    return l;
  }();
  return list;
}

// The second byte splits into two fields. Bits 3-5 pick the operation, in the order ADD, ADC, SUB,
// SBC, AND, OR, CP, XOR. Bits 0-2 pick the form: A with [IX+dd], [IY+dd], [IX+L] or [IY+L], then
// [HL] with A, #nn, [IX] or [IY]. So 0x1D is 3 * 8 + 5, SBC [HL],#nn. The rows sample this grid,
// and the sweep at the end of the file runs every cell.
TEST(CePage, ArithmeticAndLogicOverEveryOperandForm) {
  // The .out field lists what changes: a register left out is expected to keep its input, as A
  // does in the CP rows. After a subtraction C set means no borrow, so 0x05 - 0x03 gives C and
  // 0x10 - 0x20 gives N alone. SBC takes C off as it stands: 0x05 - 0x01 with C set gives 0x03. In
  // the EP 0x10 row the read at 0x101900 folds to 0x1900 and finds 0xE0, the sum 0x100 sets Z and
  // C, and the store to the unfolded address changes nothing.
  const Case cases[] = {
      {.name = "ADD A,[IX+dd] overflows into the sign", .code = {0xCE, 0x00, 0x10},
       .in = {.BA = 0x7F, .IX = 0x1800}, .mem = {{0x1810, {0x01}}}, .out = {.BA = 0x80, .SC = V | N},
       .next = 0x1003},
      {.name = "ADD A,[IX+dd] borrows from XP", .code = {0xCE, 0x00, 0xFF},
       .in = {.BA = 0x11, .IX = 0x10000}, .mem = {{0xFFFF, {0x22}}}, .out = {.BA = 0x33}, .next = 0x1003},
      {.name = "ADD A,[IY+dd] with a negative dd carries out", .code = {0xCE, 0x01, 0xF0},
       .in = {.BA = 0x12FF, .IY = 0x1820}, .mem = {{0x1810, {0x01}}}, .out = {.BA = 0x1200, .SC = Z | C},
       .next = 0x1003},
      {.name = "ADD A,[IX+L] takes L as signed", .code = {0xCE, 0x02},
       .in = {.BA = 0x01, .HL = 0x80, .IX = 0x1880}, .mem = {{0x1800, {0x02}}}, .out = {.BA = 0x03},
       .next = 0x1002},
      {.name = "ADD A,[IY+L]", .code = {0xCE, 0x03}, .in = {.BA = 0x01, .HL = 0x05, .IY = 0x1800},
       .mem = {{0x1805, {0x04}}}, .out = {.BA = 0x05}, .next = 0x1002},
      {.name = "ADD [HL],A", .code = {0xCE, 0x04}, .in = {.BA = 0x20, .HL = 0x1900},
       .mem = {{0x1900, {0x10}}}, .writes = {{0x1900, {0x30}}}, .next = 0x1002},
      {.name = "ADD [HL],A with EP 0x10: the read folds, the store is dropped", .code = {0xCE, 0x04},
       .in = {.BA = 0x20, .HL = 0x101900}, .mem = {{0x1900, {0xE0}}}, .out = {.SC = Z | C}, .next = 0x1002},
      {.name = "ADD [HL],#nn in the cartridge sets the flags, memory stays", .code = {0xCE, 0x05, 0x10},
       .in = {.HL = 0x3000}, .mem = {{0x3000, {0xF0}}}, .out = {.SC = Z | C}, .next = 0x1003},
      {.name = "ADD [HL],[IX]", .code = {0xCE, 0x06}, .in = {.HL = 0x1900, .IX = 0x21800},
       .mem = {{0x1900, {0x01}}, {0x21800, {0x02}}}, .writes = {{0x1900, {0x03}}}, .next = 0x1002},
      {.name = "ADD [HL],[IY]", .code = {0xCE, 0x07}, .in = {.HL = 0x1900, .IY = 0x1800},
       .mem = {{0x1900, {0x40}}, {0x1800, {0x40}}}, .out = {.SC = V | N}, .writes = {{0x1900, {0x80}}},
       .next = 0x1002},
      {.name = "ADC A,[IX+dd] adds C", .code = {0xCE, 0x08, 0x00},
       .in = {.BA = 0xFF, .IX = 0x1800, .SC = C}, .mem = {{0x1800, {0x00}}},
       .out = {.BA = 0x00, .SC = Z | C}, .next = 0x1003},
      {.name = "ADC [HL],#nn without C", .code = {0xCE, 0x0D, 0x01}, .in = {.HL = 0x1900},
       .mem = {{0x1900, {0x01}}}, .writes = {{0x1900, {0x02}}}, .next = 0x1003},
      {.name = "SUB A,[IX+L] borrows", .code = {0xCE, 0x12}, .in = {.BA = 0x10, .HL = 0x01, .IX = 0x1800},
       .mem = {{0x1801, {0x20}}}, .out = {.BA = 0xF0, .SC = N}, .next = 0x1002},
      {.name = "SUB [HL],[IY] without a borrow sets C", .code = {0xCE, 0x17},
       .in = {.HL = 0x1900, .IY = 0x1800}, .mem = {{0x1900, {0x05}}, {0x1800, {0x03}}}, .out = {.SC = C},
       .writes = {{0x1900, {0x02}}}, .next = 0x1002},
      {.name = "SBC [HL],#nn after no borrow subtracts one more", .code = {0xCE, 0x1D, 0x01},
       .in = {.HL = 0x1900, .SC = C}, .mem = {{0x1900, {0x05}}}, .writes = {{0x1900, {0x03}}},
       .next = 0x1003},
      {.name = "SBC A,[IY+dd] 0 - 0 - C borrows", .code = {0xCE, 0x19, 0x00}, .in = {.IY = 0x1800, .SC = C},
       .mem = {{0x1800, {0x00}}}, .out = {.BA = 0xFF, .SC = N}, .next = 0x1003},
      {.name = "AND A,[IY+L] keeps C and V", .code = {0xCE, 0x23},
       .in = {.BA = 0xF0, .IY = 0x1800, .SC = C | V}, .mem = {{0x1800, {0x0F}}},
       .out = {.BA = 0x00, .SC = Z | C | V}, .next = 0x1002},
      {.name = "AND [HL],[IX]", .code = {0xCE, 0x26}, .in = {.HL = 0x1900, .IX = 0x1800, .SC = 0xF0},
       .mem = {{0x1900, {0xCC}}, {0x1800, {0xAA}}}, .out = {.SC = 0xF0 | N}, .writes = {{0x1900, {0x88}}},
       .next = 0x1002},
      {.name = "OR A,[IX+dd]", .code = {0xCE, 0x28, 0x02}, .in = {.BA = 0x01, .IX = 0x1800},
       .mem = {{0x1802, {0x80}}}, .out = {.BA = 0x81, .SC = N}, .next = 0x1003},
      {.name = "OR [HL],A", .code = {0xCE, 0x2C}, .in = {.BA = 0x0F, .HL = 0x1900},
       .mem = {{0x1900, {0x30}}}, .writes = {{0x1900, {0x3F}}}, .next = 0x1002},
      {.name = "CP A,[IX+dd] no borrow, A kept", .code = {0xCE, 0x30, 0x00},
       .in = {.BA = 0x05, .IX = 0x1800}, .mem = {{0x1800, {0x03}}}, .out = {.SC = C}, .next = 0x1003},
      {.name = "CP A,[IX+dd] borrow", .code = {0xCE, 0x30, 0x00}, .in = {.BA = 0x03, .IX = 0x1800},
       .mem = {{0x1800, {0x05}}}, .out = {.SC = N}, .next = 0x1003},
      {.name = "CP A,[IX+dd] sets V, unlike CP B,#nn", .code = {0xCE, 0x30, 0x00},
       .in = {.BA = 0xFF, .IX = 0x1800}, .mem = {{0x1800, {0x01}}}, .out = {.SC = C | V | N},
       .next = 0x1003},
      {.name = "CP [HL],#nn writes nothing", .code = {0xCE, 0x35, 0x05}, .in = {.HL = 0x1900},
       .mem = {{0x1900, {0x05}}}, .out = {.SC = Z | C}, .next = 0x1003},
      {.name = "CP [HL],[IY] is [HL] minus [IY]", .code = {0xCE, 0x37}, .in = {.HL = 0x1900, .IY = 0x1800},
       .mem = {{0x1900, {0x01}}, {0x1800, {0x02}}}, .out = {.SC = N}, .next = 0x1002},
      {.name = "XOR A,[IY+dd]", .code = {0xCE, 0x39, 0x7F}, .in = {.BA = 0xFF, .IY = 0x1800},
       .mem = {{0x187F, {0xFF}}}, .out = {.BA = 0x00, .SC = Z}, .next = 0x1003},
      {.name = "XOR [HL],[IY]", .code = {0xCE, 0x3F}, .in = {.HL = 0x1900, .IY = 0x1800},
       .mem = {{0x1900, {0x0F}}, {0x1800, {0xFF}}}, .out = {.SC = N}, .writes = {{0x1900, {0xF0}}},
       .next = 0x1002},
  };
  RunCases(cases);
}

TEST(CePage, IndexedLoadsAndMoves) {
  // The index is added to the whole pointer, page included, and the sum is then cut to 20 bits:
  // 0x1FFFFF + 1 is 0x200000, which reads address 0. Both dd and L count as signed, so L = 0xFF
  // with IY = 0x1801 reads 0x1800. Where L is also the destination, the address must be formed
  // before L is overwritten: HL = 0x533FE with IX = 0x10002 reads 0x10000 and only then becomes
  // 0x53377.
  const Case cases[] = {
      {.name = "LD A,[IX+dd] folds to 20 bits", .code = {0xCE, 0x40, 0x01},
       .in = {.BA = 0x1200, .IX = 0x1FFFFF}, .mem = {{0x00, {0x5A}}}, .out = {.BA = 0x125A}, .next = 0x1003},
      {.name = "LD A,[IY+dd]", .code = {0xCE, 0x41, 0x80}, .in = {.IY = 0x1880}, .mem = {{0x1800, {0x11}}},
       .out = {.BA = 0x11}, .next = 0x1003},
      {.name = "LD A,[IX+L]", .code = {0xCE, 0x42}, .in = {.HL = 0x7F, .IX = 0x1800},
       .mem = {{0x187F, {0x22}}}, .out = {.BA = 0x22}, .next = 0x1002},
      {.name = "LD A,[IY+L]", .code = {0xCE, 0x43}, .in = {.HL = 0xFF, .IY = 0x1801},
       .mem = {{0x1800, {0x33}}}, .out = {.BA = 0x33}, .next = 0x1002},
      {.name = "LD [IX+dd],A", .code = {0xCE, 0x44, 0x03}, .in = {.BA = 0xAB, .IX = 0x1800},
       .writes = {{0x1803, {0xAB}}}, .next = 0x1003},
      {.name = "LD [IY+dd],A into the cartridge is dropped", .code = {0xCE, 0x45, 0x00},
       .in = {.BA = 0xAB, .IY = 0x4000}, .next = 0x1003},
      {.name = "LD [IX+L],A", .code = {0xCE, 0x46}, .in = {.BA = 0xAC, .HL = 0x10, .IX = 0x1800},
       .writes = {{0x1810, {0xAC}}}, .next = 0x1002},
      {.name = "LD [IY+L],A", .code = {0xCE, 0x47}, .in = {.BA = 0xAD, .HL = 0x10, .IY = 0x1800},
       .writes = {{0x1810, {0xAD}}}, .next = 0x1002},
      {.name = "LD B,[IX+dd] keeps A", .code = {0xCE, 0x48, 0x00}, .in = {.BA = 0x55, .IX = 0x1800},
       .mem = {{0x1800, {0x66}}}, .out = {.BA = 0x6655}, .next = 0x1003},
      {.name = "LD B,[IY+L]", .code = {0xCE, 0x4B}, .in = {.HL = 0x02, .IY = 0x1800},
       .mem = {{0x1802, {0x77}}}, .out = {.BA = 0x7700}, .next = 0x1002},
      {.name = "LD [IY+dd],B", .code = {0xCE, 0x4D, 0x04}, .in = {.BA = 0x9900, .IY = 0x1800},
       .writes = {{0x1804, {0x99}}}, .next = 0x1003},
      {.name = "LD [IX+L],B", .code = {0xCE, 0x4E}, .in = {.BA = 0x9800, .HL = 0x01, .IX = 0x1800},
       .writes = {{0x1801, {0x98}}}, .next = 0x1002},
      {.name = "LD L,[IX+dd] keeps H and EP", .code = {0xCE, 0x50, 0x00},
       .in = {.HL = 0x53300, .IX = 0x1800}, .mem = {{0x1800, {0x44}}}, .out = {.HL = 0x53344},
       .next = 0x1003},
      {.name = "LD L,[IX+L] reads through the old L, with XP", .code = {0xCE, 0x52},
       .in = {.HL = 0x533FE, .IX = 0x10002}, .mem = {{0x10000, {0x77}}}, .out = {.HL = 0x53377},
       .next = 0x1002},
      {.name = "LD L,[IY+L] reads through the old L", .code = {0xCE, 0x53},
       .in = {.HL = 0x05, .IY = 0x1800}, .mem = {{0x1805, {0x01}}}, .out = {.HL = 0x01}, .next = 0x1002},
      {.name = "LD [IY+dd],L", .code = {0xCE, 0x55, 0x01}, .in = {.HL = 0x1234, .IY = 0x1800},
       .writes = {{0x1801, {0x34}}}, .next = 0x1003},
      {.name = "LD [IY+L],L", .code = {0xCE, 0x57}, .in = {.HL = 0x20, .IY = 0x1800},
       .writes = {{0x1820, {0x20}}}, .next = 0x1002},
      {.name = "LD H,[IX+dd] keeps L and EP", .code = {0xCE, 0x58, 0x00},
       .in = {.HL = 0x50011, .IX = 0x1800}, .mem = {{0x1800, {0x88}}}, .out = {.HL = 0x58811},
       .next = 0x1003},
      {.name = "LD H,[IX+L]", .code = {0xCE, 0x5A}, .in = {.HL = 0x03, .IX = 0x1800},
       .mem = {{0x1803, {0x12}}}, .out = {.HL = 0x1203}, .next = 0x1002},
      {.name = "LD [IX+dd],H", .code = {0xCE, 0x5C, 0x05}, .in = {.HL = 0x6600, .IX = 0x1800},
       .writes = {{0x1805, {0x66}}}, .next = 0x1003},
      {.name = "LD [IY+L],H", .code = {0xCE, 0x5F}, .in = {.HL = 0x6506, .IY = 0x1800},
       .writes = {{0x1806, {0x65}}}, .next = 0x1002},
      {.name = "LD [HL],[IX+dd]", .code = {0xCE, 0x60, 0x01}, .in = {.HL = 0x1900, .IX = 0x1800},
       .mem = {{0x1801, {0x3C}}}, .writes = {{0x1900, {0x3C}}}, .next = 0x1003},
      {.name = "LD [HL],[IY+dd]", .code = {0xCE, 0x61, 0x00}, .in = {.HL = 0x1900, .IY = 0xF0000},
       .mem = {{0xF0000, {0x3D}}}, .writes = {{0x1900, {0x3D}}}, .next = 0x1003},
      {.name = "LD [HL],[IX+L] with L from HL itself", .code = {0xCE, 0x62},
       .in = {.HL = 0x1902, .IX = 0x1800}, .mem = {{0x1802, {0x3E}}}, .writes = {{0x1902, {0x3E}}},
       .next = 0x1002},
      {.name = "LD [HL],[IY+L] into the cartridge is dropped", .code = {0xCE, 0x63},
       .in = {.HL = 0x5000, .IY = 0x1800}, .mem = {{0x1800, {0x3F}}}, .next = 0x1002},
      {.name = "LD [IX],[IX+dd]", .code = {0xCE, 0x68, 0x01}, .in = {.IX = 0x1800},
       .mem = {{0x1801, {0x41}}}, .writes = {{0x1800, {0x41}}}, .next = 0x1003},
      {.name = "LD [IX],[IY+L]", .code = {0xCE, 0x6B}, .in = {.HL = 0x02, .IX = 0x1800, .IY = 0x1900},
       .mem = {{0x1902, {0x42}}}, .writes = {{0x1800, {0x42}}}, .next = 0x1002},
      {.name = "LD [IY],[IY+dd]", .code = {0xCE, 0x79, 0xFF}, .in = {.IY = 0x1801},
       .mem = {{0x1800, {0x43}}}, .writes = {{0x1801, {0x43}}}, .next = 0x1003},
      {.name = "LD [IY],[IX+L]", .code = {0xCE, 0x7A}, .in = {.IX = 0x1900, .IY = 0x1800},
       .mem = {{0x1900, {0x44}}}, .writes = {{0x1800, {0x44}}}, .next = 0x1002},
  };
  // Rows without a .writes entry matter as much as those with one: the stores aimed at 0x4000 and
  // 0x5000 expect memory to stay as it was, while the PC still moves past the whole instruction.
  RunCases(cases);
}

// The low two bits of the second byte pick the operand (A, B, [BR:ll], [HL]) and the bits above
// them the operation, in the order SLA, SLL, SRA, SRL, RL, RLC, RR, RRC. Only the [BR:ll] form has
// an operand byte, so its rows end at 0x1003 and the others at 0x1002.
TEST(CePage, ShiftsAndRotatesOverTheQuartet) {
  // V tells apart operations that give the same result: SLA clears it and SLL keeps it, and SRA
  // clears it for A and [BR:ll] but keeps it for [HL], so the SRA forms cannot share one flag
  // rule. RL and RR shift the old C in (0x80 with C becomes 0x01), while RLC and RRC bring round
  // the bit that falls out (0x81 becomes 0x03). The [BR:ll] address takes its page from EP: HL =
  // 0x20000, BR = 0x2000 and ll = 0x34 give 0x22034.
  const Case cases[] = {
      {.name = "SLA A clears V", .code = {0xCE, 0x80}, .in = {.BA = 0x80, .SC = V},
       .out = {.BA = 0x00, .SC = Z | C}, .next = 0x1002},
      {.name = "SLA B", .code = {0xCE, 0x81}, .in = {.BA = 0x4000}, .out = {.BA = 0x8000, .SC = N},
       .next = 0x1002},
      {.name = "SLA [BR:ll] takes ll", .code = {0xCE, 0x82, 0x10}, .in = {.BR = 0x1800, .SC = V},
       .mem = {{0x1810, {0x41}}}, .out = {.SC = N}, .writes = {{0x1810, {0x82}}}, .next = 0x1003},
      {.name = "SLA [HL]", .code = {0xCE, 0x83}, .in = {.HL = 0x1900}, .mem = {{0x1900, {0xC0}}},
       .out = {.SC = C | N}, .writes = {{0x1900, {0x80}}}, .next = 0x1002},
      {.name = "SLL A keeps V", .code = {0xCE, 0x84}, .in = {.BA = 0x80, .SC = V},
       .out = {.BA = 0x00, .SC = Z | C | V}, .next = 0x1002},
      {.name = "SLL [BR:ll] with EP in the cartridge: flags only", .code = {0xCE, 0x86, 0x34},
       .in = {.HL = 0x20000, .BR = 0x2000}, .mem = {{0x22034, {0x01}}}, .next = 0x1003},
      {.name = "SRA A keeps bit 7, clears V", .code = {0xCE, 0x88}, .in = {.BA = 0x81, .SC = V},
       .out = {.BA = 0xC0, .SC = C | N}, .next = 0x1002},
      {.name = "SRA B", .code = {0xCE, 0x89}, .in = {.BA = 0x200}, .out = {.BA = 0x100}, .next = 0x1002},
      {.name = "SRA [BR:ll] clears V", .code = {0xCE, 0x8A, 0x00}, .in = {.BR = 0x1900, .SC = V},
       .mem = {{0x1900, {0x01}}}, .out = {.SC = Z | C}, .writes = {{0x1900, {0x00}}}, .next = 0x1003},
      {.name = "SRA [HL] keeps V", .code = {0xCE, 0x8B}, .in = {.HL = 0x1900, .SC = V},
       .mem = {{0x1900, {0x01}}}, .out = {.SC = Z | C | V}, .writes = {{0x1900, {0x00}}}, .next = 0x1002},
      {.name = "SRL A", .code = {0xCE, 0x8C}, .in = {.BA = 0x81, .SC = V}, .out = {.BA = 0x40, .SC = C | V},
       .next = 0x1002},
      {.name = "SRL [HL]", .code = {0xCE, 0x8F}, .in = {.HL = 0x1900}, .mem = {{0x1900, {0x80}}},
       .writes = {{0x1900, {0x40}}}, .next = 0x1002},
      {.name = "RL A shifts C in", .code = {0xCE, 0x90}, .in = {.BA = 0x80, .SC = C}, .out = {.BA = 0x01},
       .next = 0x1002},
      {.name = "RL [HL] without C", .code = {0xCE, 0x93}, .in = {.HL = 0x1900}, .mem = {{0x1900, {0x40}}},
       .out = {.SC = N}, .writes = {{0x1900, {0x80}}}, .next = 0x1002},
      {.name = "RLC A", .code = {0xCE, 0x94}, .in = {.BA = 0x81}, .out = {.BA = 0x03, .SC = C},
       .next = 0x1002},
      {.name = "RLC B", .code = {0xCE, 0x95}, .in = {.BA = 0x4000, .SC = C}, .out = {.BA = 0x8000, .SC = N},
       .next = 0x1002},
      {.name = "RR A", .code = {0xCE, 0x98}, .in = {.BA = 0x01, .SC = C}, .out = {.BA = 0x80, .SC = C | N},
       .next = 0x1002},
      {.name = "RR B", .code = {0xCE, 0x99}, .in = {.BA = 0x100, .SC = C},
       .out = {.BA = 0x8000, .SC = C | N}, .next = 0x1002},
      {.name = "RR [BR:ll]", .code = {0xCE, 0x9A, 0x01}, .in = {.BR = 0x1900}, .mem = {{0x1901, {0x02}}},
       .writes = {{0x1901, {0x01}}}, .next = 0x1003},
      {.name = "RRC A", .code = {0xCE, 0x9C}, .in = {.BA = 0x01}, .out = {.BA = 0x80, .SC = C | N},
       .next = 0x1002},
      {.name = "RRC [BR:ll]", .code = {0xCE, 0x9E, 0x02}, .in = {.BR = 0x1900, .SC = C},
       .mem = {{0x1902, {0x02}}}, .out = {.SC = 0}, .writes = {{0x1902, {0x01}}}, .next = 0x1003},
      {.name = "RRC [HL]", .code = {0xCE, 0x9F}, .in = {.HL = 0x1900}, .mem = {{0x1900, {0x00}}},
       .out = {.SC = Z}, .next = 0x1002},
  };
  RunCases(cases);
}

TEST(CePage, ComplementNegateAndSignExtension) {
  // NEG sets its flags as 0 minus the operand: 0 gives Z and C, since nothing is borrowed, and 1
  // gives 0xFF with N and no C. SEP copies bit 7 of A through all of B, so 0x80 becomes 0xFF80 and
  // 0xFF7F becomes 0x007F. It touches no flag, which is why both of its rows start with flags set
  // and list none in .out.
  const Case cases[] = {
      {.name = "CPL A keeps C and V", .code = {0xCE, 0xA0}, .in = {.BA = 0xFF, .SC = C | V},
       .out = {.BA = 0x00, .SC = Z | C | V}, .next = 0x1002},
      {.name = "CPL B", .code = {0xCE, 0xA1}, .in = {.BA = 0xF00}, .out = {.BA = 0xF000, .SC = N},
       .next = 0x1002},
      {.name = "CPL [BR:ll]", .code = {0xCE, 0xA2, 0x10}, .in = {.BR = 0x1900}, .mem = {{0x1910, {0x80}}},
       .writes = {{0x1910, {0x7F}}}, .next = 0x1003},
      {.name = "CPL [HL]", .code = {0xCE, 0xA3}, .in = {.HL = 0x1900}, .mem = {{0x1900, {0x00}}},
       .out = {.SC = N}, .writes = {{0x1900, {0xFF}}}, .next = 0x1002},
      {.name = "NEG A of 0", .code = {0xCE, 0xA4}, .out = {.SC = Z | C}, .next = 0x1002},
      {.name = "NEG A of 1", .code = {0xCE, 0xA4}, .in = {.BA = 0x01}, .out = {.BA = 0xFF, .SC = N},
       .next = 0x1002},
      {.name = "NEG A of 0x90", .code = {0xCE, 0xA4}, .in = {.BA = 0x90}, .out = {.BA = 0x70, .SC = V},
       .next = 0x1002},
      {.name = "NEG B", .code = {0xCE, 0xA5}, .in = {.BA = 0x100}, .out = {.BA = 0xFF00, .SC = N},
       .next = 0x1002},
      {.name = "NEG [BR:ll] is three bytes long", .code = {0xCE, 0xA6, 0x20}, .in = {.BR = 0x1900},
       .mem = {{0x1920, {0x02}}}, .out = {.SC = N}, .writes = {{0x1920, {0xFE}}}, .next = 0x1003},
      {.name = "NEG [HL] in the cartridge: flags only", .code = {0xCE, 0xA7}, .in = {.HL = 0x6000},
       .mem = {{0x6000, {0x01}}}, .out = {.SC = N}, .next = 0x1002},
      {.name = "SEP of a negative A", .code = {0xCE, 0xA8}, .in = {.BA = 0x80, .SC = 0xF0 | Z | V},
       .out = {.BA = 0xFF80}, .next = 0x1002},
      {.name = "SEP of a positive A", .code = {0xCE, 0xA8}, .in = {.BA = 0xFF7F, .SC = C | N},
       .out = {.BA = 0x7F}, .next = 0x1002},
  };
  RunCases(cases);
}

TEST(CePage, LogicAndCompareWithAnImmediate) {
  // Each operation works on one byte inside a wider register, so the inputs fill the neighbouring
  // bytes to catch a result that spills over: H of 0x7FF34 ANDed with 0xF0 must give 0x7F034, with
  // EP and L intact. The compares here clear V. For 0xFF against 0x01 they leave C and N, where
  // the CP A,[IX+dd] row for the same values also expects V, so the two groups need separate flag
  // rules.
  const Case cases[] = {
      {.name = "AND B,#nn keeps A, C and V", .code = {0xCE, 0xB0, 0x0F}, .in = {.BA = 0x3C11, .SC = C | V},
       .out = {.BA = 0xC11}, .next = 0x1003},
      {.name = "AND L,#nn keeps H and EP", .code = {0xCE, 0xB1, 0x00}, .in = {.HL = 0x712FF},
       .out = {.HL = 0x71200, .SC = Z}, .next = 0x1003},
      {.name = "AND H,#nn keeps L and EP", .code = {0xCE, 0xB2, 0xF0}, .in = {.HL = 0x7FF34},
       .out = {.HL = 0x7F034, .SC = N}, .next = 0x1003},
      {.name = "OR B,#nn", .code = {0xCE, 0xB4, 0x81}, .in = {.BA = 0x200}, .out = {.BA = 0x8300, .SC = N},
       .next = 0x1003},
      {.name = "OR L,#nn", .code = {0xCE, 0xB5, 0x01}, .in = {.HL = 0x71210}, .out = {.HL = 0x71211},
       .next = 0x1003},
      {.name = "OR H,#nn", .code = {0xCE, 0xB6, 0x01}, .in = {.HL = 0x71210}, .out = {.HL = 0x71310},
       .next = 0x1003},
      {.name = "XOR B,#nn", .code = {0xCE, 0xB8, 0xFF}, .in = {.BA = 0xFF00}, .out = {.BA = 0x00, .SC = Z},
       .next = 0x1003},
      {.name = "XOR L,#nn", .code = {0xCE, 0xB9, 0x80}, .in = {.HL = 0x71201},
       .out = {.HL = 0x71281, .SC = N}, .next = 0x1003},
      {.name = "XOR H,#nn", .code = {0xCE, 0xBA, 0x12}, .in = {.HL = 0x71234},
       .out = {.HL = 0x70034, .SC = Z}, .next = 0x1003},
      {.name = "CP B,#nn borrow clears V", .code = {0xCE, 0xBC, 0x20}, .in = {.BA = 0x1000, .SC = V},
       .out = {.SC = N}, .next = 0x1003},
      {.name = "CP B,#nn clears V where CP A,[form] sets it", .code = {0xCE, 0xBC, 0x01},
       .in = {.BA = 0xFF00}, .out = {.SC = C | N}, .next = 0x1003},
      {.name = "CP L,#nn", .code = {0xCE, 0xBD, 0x34}, .in = {.HL = 0x1234}, .out = {.SC = Z | C},
       .next = 0x1003},
      {.name = "CP H,#nn", .code = {0xCE, 0xBE, 0x13}, .in = {.HL = 0x1234}, .out = {.SC = N},
       .next = 0x1003},
      {.name = "CP BR,#nn", .code = {0xCE, 0xBF, 0x20}, .in = {.BR = 0x2000}, .out = {.SC = Z | C},
       .next = 0x1003},
  };
  RunCases(cases);
}

TEST(CePage, SpecialAndPageRegisters) {
  // A page register is the top byte of its 24-bit pointer and keeps all eight bits, even those
  // above the 20-bit address space: LD XP,#0x34 makes IX 0x34FFFF, and LD A,XP reads 0x34 back.
  // Folding belongs to the memory access, not to the load. BR likewise sits in bits 8-15 of its
  // field, so A = 0xCD is stored as 0xCD00. The LD SC,A row checks a plain copy: 0xA5 clears C and
  // N as well as setting Z and V.
  const Case cases[] = {
      {.name = "LD A,BR", .code = {0xCE, 0xC0}, .in = {.BA = 0x1100, .BR = 0xAB00}, .out = {.BA = 0x11AB},
       .next = 0x1002},
      {.name = "LD A,SC", .code = {0xCE, 0xC1}, .in = {.SC = 0xF0 | Z | C}, .out = {.BA = 0xF3},
       .next = 0x1002},
      {.name = "LD BR,A", .code = {0xCE, 0xC2}, .in = {.BA = 0x12CD}, .out = {.BR = 0xCD00}, .next = 0x1002},
      {.name = "LD SC,A replaces all eight bits", .code = {0xCE, 0xC3},
       .in = {.BA = 0xA5, .SC = Z | C | V | N}, .out = {.SC = 0xA0 | Z | V}, .next = 0x1002},
      {.name = "LD EP,#nn", .code = {0xCE, 0xC5, 0x12}, .in = {.HL = 0xFF3456}, .out = {.HL = 0x123456},
       .next = 0x1003},
      {.name = "LD XP,#nn", .code = {0xCE, 0xC6, 0x34}, .in = {.IX = 0xFFFF}, .out = {.IX = 0x34FFFF},
       .next = 0x1003},
      {.name = "LD YP,#nn", .code = {0xCE, 0xC7, 0x56}, .in = {.IY = 0x11234}, .out = {.IY = 0x561234},
       .next = 0x1003},
      {.name = "LD A,EP", .code = {0xCE, 0xC9}, .in = {.BA = 0x7700, .HL = 0x12FFFF}, .out = {.BA = 0x7712},
       .next = 0x1002},
      {.name = "LD A,XP", .code = {0xCE, 0xCA}, .in = {.IX = 0x34FFFF}, .out = {.BA = 0x34}, .next = 0x1002},
      {.name = "LD A,YP", .code = {0xCE, 0xCB}, .in = {.IY = 0x560000}, .out = {.BA = 0x56}, .next = 0x1002},
      {.name = "LD EP,A", .code = {0xCE, 0xCD}, .in = {.BA = 0x21, .HL = 0x1234}, .out = {.HL = 0x211234},
       .next = 0x1002},
      {.name = "LD XP,A", .code = {0xCE, 0xCE}, .in = {.BA = 0x22, .IX = 0xFF1234}, .out = {.IX = 0x221234},
       .next = 0x1002},
      {.name = "LD YP,A", .code = {0xCE, 0xCF}, .in = {.BA = 0x23, .IY = 0x1234}, .out = {.IY = 0x231234},
       .next = 0x1002},
  };
  RunCases(cases);
}

TEST(CePage, PageZeroLoadsMultiplyAndDivide) {
  // The operand nnnn is stored low byte first, and its page is 0 whatever EP holds; the first row
  // puts a different byte at 0x31234 to catch a read that uses EP. MLT is L times A into HL (0xFF
  // * 0xFF = 0xFE01), with H ignored as an input and N taken from bit 15. DIV leaves a 16-bit
  // quotient in HL: 0x1234 / 0x10 = 0x0123. A zero divisor must give 0 with Z set, so the host's
  // own division cannot be used for that case.
  const Case cases[] = {
      {.name = "LD A,[nnnn] ignores EP", .code = {0xCE, 0xD0, 0x34, 0x12}, .in = {.HL = 0x30000},
       .mem = {{0x1234, {0x99}}, {0x31234, {0x11}}}, .out = {.BA = 0x99}, .next = 0x1004},
      {.name = "LD B,[nnnn]", .code = {0xCE, 0xD1, 0x00, 0x19}, .in = {.BA = 0x01},
       .mem = {{0x1900, {0x98}}}, .out = {.BA = 0x9801}, .next = 0x1004},
      {.name = "LD L,[nnnn] keeps H and EP", .code = {0xCE, 0xD2, 0x00, 0x19}, .in = {.HL = 0x51234},
       .mem = {{0x1900, {0x97}}}, .out = {.HL = 0x51297}, .next = 0x1004},
      {.name = "LD H,[nnnn] keeps L and EP", .code = {0xCE, 0xD3, 0x00, 0x19}, .in = {.HL = 0x51234},
       .mem = {{0x1900, {0x96}}}, .out = {.HL = 0x59634}, .next = 0x1004},
      {.name = "LD [nnnn],A ignores EP", .code = {0xCE, 0xD4, 0x00, 0x19},
       .in = {.BA = 0x55, .HL = 0x30000}, .writes = {{0x1900, {0x55}}}, .next = 0x1004},
      {.name = "LD [nnnn],B into the cartridge is dropped", .code = {0xCE, 0xD5, 0x00, 0x40},
       .in = {.BA = 0x5600}, .next = 0x1004},
      {.name = "LD [nnnn],L", .code = {0xCE, 0xD6, 0x01, 0x19}, .in = {.HL = 0x1234},
       .writes = {{0x1901, {0x34}}}, .next = 0x1004},
      {.name = "LD [nnnn],H", .code = {0xCE, 0xD7, 0x02, 0x19}, .in = {.HL = 0x1234},
       .writes = {{0x1902, {0x12}}}, .next = 0x1004},
      {.name = "MLT keeps EP, clears C and V", .code = {0xCE, 0xD8},
       .in = {.BA = 0xFF, .HL = 0x700FF, .SC = C | V}, .out = {.HL = 0x7FE01, .SC = N}, .next = 0x1002},
      {.name = "MLT by zero", .code = {0xCE, 0xD8}, .in = {.HL = 0x12FF}, .out = {.HL = 0x00, .SC = Z},
       .next = 0x1002},
      {.name = "DIV drops the remainder", .code = {0xCE, 0xD9},
       .in = {.BA = 0x10, .HL = 0x71234, .SC = C | V}, .out = {.HL = 0x70123, .SC = 0}, .next = 0x1002},
      {.name = "DIV by zero gives 0", .code = {0xCE, 0xD9}, .in = {.HL = 0x71234},
       .out = {.HL = 0x70000, .SC = Z}, .next = 0x1002},
      {.name = "DIV by one", .code = {0xCE, 0xD9}, .in = {.BA = 0x01, .HL = 0xFFFF}, .out = {.SC = N},
       .next = 0x1002},
  };
  RunCases(cases);
}

// Taken or not for each N, V, Z combination; index = N * 4 + V * 2 + Z.
struct Condition {
  // ORed into 0xE0 for JRS and 0xF0 for CARS. It has to stay below 8, because 0xE8-0xEF and
  // 0xF8-0xFF are unimplemented entries.
  uint8_t low;  // low three bits of the second byte
  const char* name;
  // Eight characters, one for each flag combination, where x means taken. The two tests index it
  // directly with combo, so a shorter string would be read past its end.
  const char* taken;
};
// The signed conditions compare N with V. LT holds where they differ, at indexes 2 to 5; LE adds
// the indexes with Z set, 1 and 7. For example, index 5 has N and Z set and V clear, so LT, LE, NV
// and M are taken there and the other four are not. The table falls into opposite pairs, LT with
// GE, LE with GT, V with NV and P with M, which is a quick check on any edit.
const Condition Conditions[] = {
    {0, "LT", "..xxxx.."}, {1, "LE", ".xxxxx.x"}, {2, "GT", "x.....x."}, {3, "GE", "xx....xx"},
    {4, "V", "..xx..xx"},  {5, "NV", "xx..xx.."}, {6, "P", "xxxx...."}, {7, "M", "....xxxx"},
};

// Turns a table index back into an SC value, so its bit order must match the strings in
// Conditions: 4 is N, 2 is V, 1 is Z. Index 5 gives 0xA0 | N | Z, which is 0xA9. C has no bit in
// the index and stays clear.
uint32_t FlagsOf(int combo) {
  return 0xA0 | ((combo & 4) ? N : 0) | ((combo & 2) ? V : 0) | ((combo & 1) ? Z : 0);  // bits 4-7 ignored
}

// The rr byte is at 0x1002; a taken branch lands there plus rr, one not taken at 0x1003.
TEST(CePage, JrsOnEverySignedCondition) {
  for (const Condition& c : Conditions) {
    for (int combo = 0; combo < 8; ++combo) {
      SCOPED_TRACE(testing::Message() << "JRS " << c.name << " combo " << combo);
      const bool taken = c.taken[combo] == 'x';
      const uint8_t op = static_cast<uint8_t>(0xE0 | c.low);
      const Regs in = {.SC = FlagsOf(combo)};
      // The two displacements show that rr is signed and counts from its own address. 0x10 gives
      // 0x1002 + 0x10 = 0x1012, and 0xF0 is -16, giving 0x0FF2. Neither target equals the
      // fall-through address 0x1003, so a wrong decision shows in the PC.
      RunCases(std::vector<Case>{
          {.name = "forward", .code = {0xCE, op, 0x10}, .in = in, .next = taken ? 0x1012u : 0x1003u},
          {.name = "backward", .code = {0xCE, op, 0xF0}, .in = in, .next = taken ? 0x0FF2u : 0x1003u},
      });
    }
  }
}

TEST(CePage, CarsOnEverySignedCondition) {
  for (const Condition& c : Conditions) {
    for (int combo = 0; combo < 8; ++combo) {
      SCOPED_TRACE(testing::Message() << "CARS " << c.name << " combo " << combo);
      const uint8_t op = static_cast<uint8_t>(0xF0 | c.low);
      const Regs in = {.SC = FlagsOf(combo)};
      if (c.taken[combo] == 'x') {
        // With rr = 0xFE, which is -2, the target is 0x1002 - 2 = 0x1000, the instruction itself.
        // The return address 0x1003 is pushed as three bytes and ends up low byte first at 0x1FFD,
        // so SP drops from 0x2000 to 0x1FFD.
        RunCase({.name = "taken", .code = {0xCE, op, 0xFE}, .in = in, .out = {.SP = 0x1FFD},
                 .writes = {{0x1FFD, {0x03, 0x10, 0x00}}}, .next = 0x1000});
      } else {
        // Neither .out nor .writes is given: a call that is not taken must leave SP and the stack
        // bytes alone and still step over rr to 0x1003.
        RunCase({.name = "not taken", .code = {0xCE, op, 0xFE}, .in = in, .next = 0x1003});
      }
    }
  }
}

TEST(CePage, CarsStackEdges) {
  // These rows fix the order push, read rr, jump. In the second, the frame covers 0x1002, so the
  // 0x40 there becomes 0x03, the low byte of the return address, and the target is 0x1002 + 3 =
  // 0x1005 rather than 0x1042. In the first, SP wraps to 16 bits (1 - 3 = 0xFFFE) but the frame's
  // third byte goes to 0x10000. In the third, 0x100000 is pushed whole, while the target 0xFFFFF +
  // 2 folds to 0x00001.
  const Case cases[] = {
      {.name = "SP 0x0001: the frame goes to 0xFFFE-0x10000, all dropped", .code = {0xCE, 0xF3, 0x10},
       .in = {.SP = 0x01}, .out = {.SP = 0xFFFE}, .next = 0x1012},
      {.name = "the frame lands on rr before rr is read", .code = {0xCE, 0xF3, 0x40}, .in = {.SP = 0x1005},
       .out = {.SP = 0x1002}, .writes = {{0x1002, {0x03, 0x10, 0x00}}}, .next = 0x1005},
      {.name = "the return address past the top is pushed unreduced", .pc = 0xFFFFD,
       .code = {0xCE, 0xF3, 0x02}, .out = {.SP = 0x1FFD}, .writes = {{0x1FFD, {0x00, 0x00, 0x10}}},
       .next = 0x01},
      {.name = "JRS wraps round the top", .pc = 0xFFFFD, .code = {0xCE, 0xE3, 0x03}, .next = 0x02},
  };
  RunCases(cases);
}

TEST(CePage, UnimplementedEntriesOnlyCallTheHook) {
  // The registers point at non-zero data and the flags are partly set, so an entry that did load,
  // shift, store or push something would be likely to change a value the row compares. With zeroed
  // registers and memory many such effects would not show.
  const Regs busy = {.BA = 0x1234, .HL = 0x051900, .IX = 0x061800, .IY = 0x071A00, .BR = 0x1900, .SC = 0xF5,
                     .SP = 0x1F00};
  const std::vector<Bytes> data = {{0x1900, {0x81}}, {0x1800, {0x82}}};
  // Guards the loop below: a range dropped from the list by mistake would otherwise just mean
  // fewer entries tested, with nothing failing here.
  ASSERT_EQ(UnimplementedList().size(), 54u);
  for (uint8_t op : UnimplementedList()) {
    SCOPED_TRACE(testing::Message() << "CE " << std::hex << int{op});
    // The PC stops at 0x1002, so the bytes after an unimplemented entry are not taken as its
    // operands. The hook's code is 0xCE00 plus the second byte, 0xCE64 for the first one, which is
    // also the index into UnimplementedCounts that the sweep reads.
    RunCase({.name = "unimplemented", .code = {0xCE, op, 0x00, 0x00}, .in = busy, .mem = data, .next = 0x1002,
             .unimplemented = 0xCE00 + op});
  }
  // The skipped byte is itself 0xCE, the prefix of this page. Expecting 0x1003 makes sure that it
  // is passed over as nn and not left as the start of another instruction.
  RunCase({.name = "LD NB,#nn skips nn", .code = {0xCE, 0xC4, 0xCE, 0x00}, .in = busy, .next = 0x1003,
           .unimplemented = 0xCEC4});
}

// Operand bytes after the second byte, for every entry, branches not taken.
constexpr uint8_t OperandBytes[256] = {
    1, 1, 0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 0, 1, 0, 0,  // 00
    1, 1, 0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 0, 1, 0, 0,  // 10
    1, 1, 0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 0, 1, 0, 0,  // 20
    1, 1, 0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 0, 1, 0, 0,  // 30
    1, 1, 0, 0, 1, 1, 0, 0, 1, 1, 0, 0, 1, 1, 0, 0,  // 40
    1, 1, 0, 0, 1, 1, 0, 0, 1, 1, 0, 0, 1, 1, 0, 0,  // 50
    1, 1, 0, 0, 0, 0, 0, 0, 1, 1, 0, 0, 0, 0, 0, 0,  // 60
    0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 0, 0, 0, 0, 0, 0,  // 70
    0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0,  // 80
    0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0,  // 90
    0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0,  // A0
    1, 1, 1, 0, 1, 1, 1, 0, 1, 1, 1, 0, 1, 1, 1, 1,  // B0
    0, 0, 0, 0, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0,  // C0
    2, 2, 2, 2, 2, 2, 2, 2, 0, 0, 0, 0, 0, 0, 0, 0,  // D0
    1, 1, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0,  // E0
    1, 1, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0,  // F0
};

// Every entry over register states at the edges of their ranges, with operand bytes of
// several values, from RAM and from the top of the address space. The sanitizer build runs
// this to show that no entry reads or writes outside the machine or overflows.
TEST(CePageSweep, EveryEntryKeepsTheInvariants) {
  // The states aim at separate edges. All zeros makes DIV divide by zero. All ones puts the
  // pointers above 20 bits and SP at the top. The next two have SP 0 and 1, where a push wraps
  // below zero, and L at 0x80 and 0xFF, the signed extremes of the index. The last one points HL,
  // IX and IY at 0x1000-0x1002, so that for the start in RAM the instruction reads and overwrites
  // its own bytes.
  const Regs states[] = {
      {},
      {.BA = 0xFFFF, .HL = 0xFFFFFF, .IX = 0xFFFFFF, .IY = 0xFFFFFF, .BR = 0xFF00, .SC = 0xFF, .SP = 0xFFFF},
      {.BA = 0x8080, .HL = 0x100080, .IX = 0x10FF80, .IY = 0x100000, .BR = 0x8000, .SC = 0x0F, .SP = 0x0000},
      {.BA = 0x8001, .HL = 0x1F00FF, .IX = 0xFF0000, .IY = 0x00FFFF, .BR = 0x0100, .SC = 0x05, .SP = 0x0001},
      {.BA = 0x00FF, .HL = 0x001000, .IX = 0x001001, .IY = 0x001002, .BR = 0x1000, .SC = 0x0A, .SP = 0x1010},
  };
  const uint8_t fillers[] = {0x01, 0x00, 0x7F, 0x80, 0xFF};
  // 0x1000 is in RAM, where the instruction can modify itself. From 0xFFFFD the prefix, the second
  // byte and one operand byte fill the last three addresses, so a second operand byte and the next
  // PC lie past the top.
  const uint32_t starts[] = {0x1000, 0xFFFFD};
  std::vector<bool> unimplemented(256, false);
  for (uint8_t op : UnimplementedList()) unimplemented[op] = true;
  // LD NB,#nn calls the hook too, though it is missing from the list. That brings the set to the
  // 55 entries counted at the end.
  unimplemented[0xC4] = true;

  // One machine serves all 256 * 5 * 5 * 2 = 12800 steps. Its hook counts therefore pile up, which
  // is why a step is judged by the difference from hooksBefore. Memory and registers have to be
  // reset by hand for the same reason.
  auto machine = NewMachine();
  Machine& m = *machine;
  (void)Fresh(m);
  for (int op = 0; op < 256; ++op) {
    for (const Regs& r : states) {
      for (uint8_t filler : fillers) {
        for (uint32_t at : starts) {
          // Clears what the previous step wrote to RAM and the I/O registers, so that each result
          // depends on its own state and filler only. This has to come before the Store, because
          // the start at 0x1000 lies in the cleared range.
          std::memset(m.EmuMemory + RamStart, 0, CartridgeStart - RamStart);
          Store(m, at, {0xCE, static_cast<uint8_t>(op), filler, filler});
          const uint32_t hooksBefore = m.UnimplementedCounts[0xCE00 + op];
          CpuState& s = m.Cpu;
          // Starts from a blank register file so that nothing carries over from the step before.
          // PC and CpuEnabled are then set explicitly after Place; with CpuEnabled at 0 the CPU
          // would run nothing.
          s = CpuState{};
          Place(s, r);
          s.PC = at;
          s.CpuEnabled = 1;
          Step(m);

          SCOPED_TRACE(testing::Message() << std::hex << "CE " << op << " at 0x" << at << " filler 0x"
                                          << int{filler} << " BA 0x" << r.BA << " SP 0x" << r.SP);
          ExpectInvariants(s);
          // The counter is read before and after, so the check is for exactly one hook call by an
          // unimplemented entry and none by the others. It watches this entry's own counter; a
          // call reported under another code shows up in the total after the loops.
          EXPECT_EQ(m.UnimplementedCounts[0xCE00 + op] - hooksBefore, unimplemented[op] ? 1u : 0u);
          const InstructionKind kind = LookupInstruction(0xCE, static_cast<uint8_t>(op)).kind;
          // Ties the instruction table to the list at the top of this file: its kinds
          // Unimplemented and Hook together must name the same 55 entries. A change to one needs
          // the same change in the other.
          EXPECT_EQ(kind == InstructionKind::Unimplemented || kind == InstructionKind::Hook, unimplemented[op]);
          // With rr = 1 a taken branch lands where a branch not taken goes, so the length
          // shows; the assembler's instruction table must agree with it.
          if (filler == 0x01) {
            // The sum is folded because of the start at the top: LD A,[nnnn] at 0xFFFFD has two
            // operand bytes, and 0xFFFFD + 2 + 2 = 0x100001 must come out as 0x00001.
            EXPECT_EQ(s.PC, (at + 2 + OperandBytes[op]) & AddressMask);
            EXPECT_EQ(LookupInstruction(0xCE, static_cast<uint8_t>(op)).length, 2 + OperandBytes[op]);
          }
          if (HasFailure()) return;  // one entry's report is enough
        }
      }
    }
  }
  // 55 entries times 5 states, 5 fillers and 2 starts makes 2750 calls. Any surplus is a hook call
  // made under the wrong code, which the check inside the loops does not see. The line is reached
  // only if no step failed, since the loops return on the first failure.
  EXPECT_EQ(HookCallsTotal(m), 55u * std::size(states) * std::size(fillers) * std::size(starts));
}

}  // namespace
