// The CE extension page: every group's operand forms and odd entries as before/after
// vectors, the unimplemented entries, and a sweep of all 256 entries over awkward states.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "cpu/instruction_table.h"
#include "cpu_test_util.h"

namespace {

using namespace cputest;

constexpr uint32_t Code = 0x1000;  // where a vector's 0xCE goes unless it says otherwise

struct Regs {
  uint32_t BA = 0, HL = 0, IX = 0, IY = 0, BR = 0, SC = 0, SP = 0x2000;
};

struct Byte {
  uint32_t address;
  uint8_t value;
};

// One instruction: the state before, the whole state after. Memory not named in memOut
// must come out exactly as it went in.
struct Vector {
  const char* what;
  std::vector<uint8_t> code;  // the second byte and its operands, placed after the 0xCE
  Regs in;
  std::vector<Byte> memIn;
  Regs out;
  std::vector<Byte> memOut;
  uint32_t pc = 0;      // where execution goes on; 0 means right after the code
  uint32_t at = Code;   // address of the 0xCE
  int32_t hook = -1;    // the code UnimplementedOpcode must see once, or -1 for no call
};

uint8_t Snapshot[EmuMemorySize];  // the expected memory after a vector; written by RunVector

uint32_t HookCalls() {
  uint32_t total = 0;
  for (uint32_t code = 0; code < 0x10000; ++code) total += UnimplementedCounts[code];
  return total;
}

void ExpectReg(const char* name, uint32_t got, uint32_t want) {
  EXPECT_EQ(got, want) << name << std::hex << ": got 0x" << got << ", want 0x" << want;
}

void ExpectRegs(const CpuState& s, const Regs& want) {
  ExpectReg("BA", s.BA, want.BA);
  ExpectReg("HL", s.HL, want.HL);
  ExpectReg("IX", s.IX, want.IX);
  ExpectReg("IY", s.IY, want.IY);
  ExpectReg("BR", s.BR, want.BR);
  ExpectReg("SC", s.SC, want.SC);
  ExpectReg("SP", s.SP, want.SP);
}

void Place(CpuState& s, const Regs& r) {
  s.BA = r.BA;
  s.HL = r.HL;
  s.IX = r.IX;
  s.IY = r.IY;
  s.BR = r.BR;
  s.SC = r.SC;
  s.SP = r.SP;
}

void RunVector(const Vector& v) {
  SCOPED_TRACE(v.what);
  CpuState s = Fresh(v.at);
  Place(s, v.in);
  EmuMemory[v.at & AddressMask] = 0xCE;
  for (size_t i = 0; i < v.code.size(); ++i) EmuMemory[(v.at + 1 + i) & AddressMask] = v.code[i];
  for (const Byte& b : v.memIn) EmuMemory[b.address] = b.value;
  std::memcpy(Snapshot, EmuMemory, sizeof Snapshot);

  Step(s);

  ExpectRegs(s, v.out);
  const uint32_t pc = v.pc ? v.pc : (v.at + 1 + v.code.size()) & AddressMask;
  ExpectReg("PC", s.PC, pc);
  for (const Byte& b : v.memOut) Snapshot[b.address] = b.value;
  for (uint32_t a = 0; std::memcmp(EmuMemory, Snapshot, sizeof Snapshot) != 0 && a < EmuMemorySize; ++a) {
    if (EmuMemory[a] != Snapshot[a]) {
      ADD_FAILURE() << std::hex << "memory at 0x" << a << ": got 0x" << int{EmuMemory[a]} << ", want 0x"
                    << int{Snapshot[a]};
      break;
    }
  }
  if (v.hook < 0) {
    EXPECT_EQ(HookCalls(), 0u);
  } else {
    EXPECT_EQ(UnimplementedCounts[v.hook], 1u);
    EXPECT_EQ(HookCalls(), 1u);
  }
}

void RunVectors(const std::vector<Vector>& vectors) {
  for (const Vector& v : vectors) RunVector(v);
}

// The second bytes the page does not carry out (CE C4 apart, which also skips a byte).
const std::vector<uint8_t>& UnimplementedList() {
  static const std::vector<uint8_t> list = [] {
    std::vector<uint8_t> l;
    auto range = [&l](int from, int to) {
      for (int op = from; op <= to; ++op) l.push_back(static_cast<uint8_t>(op));
    };
    range(0x64, 0x67);
    range(0x6C, 0x77);
    range(0x7C, 0x7F);
    range(0xA9, 0xAF);
    range(0xB3, 0xB3);
    range(0xB7, 0xB7);
    range(0xBB, 0xBB);
    range(0xC8, 0xC8);
    range(0xCC, 0xCC);
    range(0xDA, 0xDF);
    range(0xE8, 0xEF);
    range(0xF8, 0xFF);
    return l;
  }();
  return list;
}

constexpr uint32_t Z = FlagZ, C = FlagC, V = FlagV, N = FlagN;

TEST(CePage, ArithmeticAndLogicOverEveryOperandForm) {
  RunVectors({
      {"ADD A,[IX+dd] overflows into the sign", {0x00, 0x10}, {.BA = 0x7F, .IX = 0x1800},
       {{0x1810, 0x01}}, {.BA = 0x80, .IX = 0x1800, .SC = N | V}, {}},
      {"ADD A,[IX+dd] borrows from XP", {0x00, 0xFF}, {.BA = 0x11, .IX = 0x010000}, {{0x0FFFF, 0x22}},
       {.BA = 0x33, .IX = 0x010000}, {}},
      {"ADD A,[IY+dd] with a negative dd carries out", {0x01, 0xF0}, {.BA = 0x12FF, .IY = 0x1820},
       {{0x1810, 0x01}}, {.BA = 0x1200, .IY = 0x1820, .SC = Z | C}, {}},
      {"ADD A,[IX+L] takes L as signed", {0x02}, {.BA = 0x01, .HL = 0x80, .IX = 0x1880},
       {{0x1800, 0x02}}, {.BA = 0x03, .HL = 0x80, .IX = 0x1880}, {}},
      {"ADD A,[IY+L]", {0x03}, {.BA = 0x01, .HL = 0x05, .IY = 0x1800}, {{0x1805, 0x04}},
       {.BA = 0x05, .HL = 0x05, .IY = 0x1800}, {}},
      {"ADD [HL],A", {0x04}, {.BA = 0x20, .HL = 0x1900}, {{0x1900, 0x10}}, {.BA = 0x20, .HL = 0x1900},
       {{0x1900, 0x30}}},
      {"ADD [HL],A with EP 0x10: the read folds, the store is dropped", {0x04}, {.BA = 0x20, .HL = 0x101900},
       {{0x1900, 0xE0}}, {.BA = 0x20, .HL = 0x101900, .SC = Z | C}, {}},
      {"ADD [HL],#nn in the cartridge sets the flags, memory stays", {0x05, 0x10}, {.HL = 0x3000},
       {{0x3000, 0xF0}}, {.HL = 0x3000, .SC = Z | C}, {}},
      {"ADD [HL],[IX]", {0x06}, {.HL = 0x1900, .IX = 0x021800}, {{0x1900, 0x01}, {0x21800, 0x02}},
       {.HL = 0x1900, .IX = 0x021800}, {{0x1900, 0x03}}},
      {"ADD [HL],[IY]", {0x07}, {.HL = 0x1900, .IY = 0x1800}, {{0x1900, 0x40}, {0x1800, 0x40}},
       {.HL = 0x1900, .IY = 0x1800, .SC = N | V}, {{0x1900, 0x80}}},
      {"ADC A,[IX+dd] adds C", {0x08, 0x00}, {.BA = 0xFF, .IX = 0x1800, .SC = C}, {{0x1800, 0x00}},
       {.BA = 0x00, .IX = 0x1800, .SC = Z | C}, {}},
      {"ADC [HL],#nn without C", {0x0D, 0x01}, {.HL = 0x1900}, {{0x1900, 0x01}}, {.HL = 0x1900},
       {{0x1900, 0x02}}},
      {"SUB A,[IX+L] borrows", {0x12}, {.BA = 0x10, .HL = 0x01, .IX = 0x1800}, {{0x1801, 0x20}},
       {.BA = 0xF0, .HL = 0x01, .IX = 0x1800, .SC = N}, {}},
      {"SUB [HL],[IY] without a borrow sets C", {0x17}, {.HL = 0x1900, .IY = 0x1800},
       {{0x1900, 0x05}, {0x1800, 0x03}}, {.HL = 0x1900, .IY = 0x1800, .SC = C}, {{0x1900, 0x02}}},
      {"SBC [HL],#nn after no borrow subtracts one more", {0x1D, 0x01}, {.HL = 0x1900, .SC = C},
       {{0x1900, 0x05}}, {.HL = 0x1900, .SC = C}, {{0x1900, 0x03}}},
      {"SBC A,[IY+dd] 0 - 0 - C borrows", {0x19, 0x00}, {.BA = 0x00, .IY = 0x1800, .SC = C},
       {{0x1800, 0x00}}, {.BA = 0xFF, .IY = 0x1800, .SC = N}, {}},
      {"AND A,[IY+L] keeps C and V", {0x23}, {.BA = 0xF0, .HL = 0x00, .IY = 0x1800, .SC = C | V},
       {{0x1800, 0x0F}}, {.BA = 0x00, .IY = 0x1800, .SC = Z | C | V}, {}},
      {"AND [HL],[IX]", {0x26}, {.HL = 0x1900, .IX = 0x1800, .SC = 0xF0}, {{0x1900, 0xCC}, {0x1800, 0xAA}},
       {.HL = 0x1900, .IX = 0x1800, .SC = 0xF0 | N}, {{0x1900, 0x88}}},
      {"OR A,[IX+dd]", {0x28, 0x02}, {.BA = 0x01, .IX = 0x1800}, {{0x1802, 0x80}},
       {.BA = 0x81, .IX = 0x1800, .SC = N}, {}},
      {"OR [HL],A", {0x2C}, {.BA = 0x0F, .HL = 0x1900}, {{0x1900, 0x30}}, {.BA = 0x0F, .HL = 0x1900},
       {{0x1900, 0x3F}}},
      {"CP A,[IX+dd] no borrow, A kept", {0x30, 0x00}, {.BA = 0x05, .IX = 0x1800}, {{0x1800, 0x03}},
       {.BA = 0x05, .IX = 0x1800, .SC = C}, {}},
      {"CP A,[IX+dd] borrow", {0x30, 0x00}, {.BA = 0x03, .IX = 0x1800}, {{0x1800, 0x05}},
       {.BA = 0x03, .IX = 0x1800, .SC = N}, {}},
      {"CP A,[IX+dd] sets V, unlike CP B,#nn", {0x30, 0x00}, {.BA = 0xFF, .IX = 0x1800}, {{0x1800, 0x01}},
       {.BA = 0xFF, .IX = 0x1800, .SC = N | V | C}, {}},
      {"CP [HL],#nn writes nothing", {0x35, 0x05}, {.HL = 0x1900}, {{0x1900, 0x05}}, {.HL = 0x1900, .SC = Z | C},
       {}},
      {"CP [HL],[IY] is [HL] minus [IY]", {0x37}, {.HL = 0x1900, .IY = 0x1800}, {{0x1900, 0x01}, {0x1800, 0x02}},
       {.HL = 0x1900, .IY = 0x1800, .SC = N}, {}},
      {"XOR A,[IY+dd]", {0x39, 0x7F}, {.BA = 0xFF, .IY = 0x1800}, {{0x187F, 0xFF}}, {.IY = 0x1800, .SC = Z},
       {}},
      {"XOR [HL],[IY]", {0x3F}, {.HL = 0x1900, .IY = 0x1800}, {{0x1900, 0x0F}, {0x1800, 0xFF}},
       {.HL = 0x1900, .IY = 0x1800, .SC = N}, {{0x1900, 0xF0}}},
  });
}

TEST(CePage, IndexedLoadsAndMoves) {
  RunVectors({
      {"LD A,[IX+dd] folds to 20 bits", {0x40, 0x01}, {.BA = 0x1200, .IX = 0x1FFFFF}, {{0x00000, 0x5A}},
       {.BA = 0x125A, .IX = 0x1FFFFF}, {}},
      {"LD A,[IY+dd]", {0x41, 0x80}, {.IY = 0x1880}, {{0x1800, 0x11}}, {.BA = 0x11, .IY = 0x1880}, {}},
      {"LD A,[IX+L]", {0x42}, {.HL = 0x7F, .IX = 0x1800}, {{0x187F, 0x22}}, {.BA = 0x22, .HL = 0x7F, .IX = 0x1800},
       {}},
      {"LD A,[IY+L]", {0x43}, {.HL = 0xFF, .IY = 0x1801}, {{0x1800, 0x33}},
       {.BA = 0x33, .HL = 0xFF, .IY = 0x1801}, {}},
      {"LD [IX+dd],A", {0x44, 0x03}, {.BA = 0xAB, .IX = 0x1800}, {}, {.BA = 0xAB, .IX = 0x1800},
       {{0x1803, 0xAB}}},
      {"LD [IY+dd],A into the cartridge is dropped", {0x45, 0x00}, {.BA = 0xAB, .IY = 0x4000}, {},
       {.BA = 0xAB, .IY = 0x4000}, {}},
      {"LD [IX+L],A", {0x46}, {.BA = 0xAC, .HL = 0x10, .IX = 0x1800}, {}, {.BA = 0xAC, .HL = 0x10, .IX = 0x1800},
       {{0x1810, 0xAC}}},
      {"LD [IY+L],A", {0x47}, {.BA = 0xAD, .HL = 0x10, .IY = 0x1800}, {},
       {.BA = 0xAD, .HL = 0x10, .IY = 0x1800}, {{0x1810, 0xAD}}},
      {"LD B,[IX+dd] keeps A", {0x48, 0x00}, {.BA = 0x0055, .IX = 0x1800}, {{0x1800, 0x66}},
       {.BA = 0x6655, .IX = 0x1800}, {}},
      {"LD B,[IY+L]", {0x4B}, {.HL = 0x02, .IY = 0x1800}, {{0x1802, 0x77}}, {.BA = 0x7700, .HL = 0x02, .IY = 0x1800},
       {}},
      {"LD [IY+dd],B", {0x4D, 0x04}, {.BA = 0x9900, .IY = 0x1800}, {}, {.BA = 0x9900, .IY = 0x1800},
       {{0x1804, 0x99}}},
      {"LD [IX+L],B", {0x4E}, {.BA = 0x9800, .HL = 0x01, .IX = 0x1800}, {},
       {.BA = 0x9800, .HL = 0x01, .IX = 0x1800}, {{0x1801, 0x98}}},
      {"LD L,[IX+dd] keeps H and EP", {0x50, 0x00}, {.HL = 0x053300, .IX = 0x1800}, {{0x1800, 0x44}},
       {.HL = 0x053344, .IX = 0x1800}, {}},
      {"LD L,[IX+L] reads through the old L, with XP", {0x52}, {.HL = 0x0533FE, .IX = 0x010002},
       {{0x10000, 0x77}}, {.HL = 0x053377, .IX = 0x010002}, {}},
      {"LD L,[IY+L] reads through the old L", {0x53}, {.HL = 0x05, .IY = 0x1800}, {{0x1805, 0x01}},
       {.HL = 0x01, .IY = 0x1800}, {}},
      {"LD [IY+dd],L", {0x55, 0x01}, {.HL = 0x1234, .IY = 0x1800}, {}, {.HL = 0x1234, .IY = 0x1800},
       {{0x1801, 0x34}}},
      {"LD [IY+L],L", {0x57}, {.HL = 0x20, .IY = 0x1800}, {}, {.HL = 0x20, .IY = 0x1800}, {{0x1820, 0x20}}},
      {"LD H,[IX+dd] keeps L and EP", {0x58, 0x00}, {.HL = 0x050011, .IX = 0x1800}, {{0x1800, 0x88}},
       {.HL = 0x058811, .IX = 0x1800}, {}},
      {"LD H,[IX+L]", {0x5A}, {.HL = 0x03, .IX = 0x1800}, {{0x1803, 0x12}}, {.HL = 0x1203, .IX = 0x1800}, {}},
      {"LD [IX+dd],H", {0x5C, 0x05}, {.HL = 0x6600, .IX = 0x1800}, {}, {.HL = 0x6600, .IX = 0x1800},
       {{0x1805, 0x66}}},
      {"LD [IY+L],H", {0x5F}, {.HL = 0x6506, .IY = 0x1800}, {}, {.HL = 0x6506, .IY = 0x1800}, {{0x1806, 0x65}}},
      {"LD [HL],[IX+dd]", {0x60, 0x01}, {.HL = 0x1900, .IX = 0x1800}, {{0x1801, 0x3C}},
       {.HL = 0x1900, .IX = 0x1800}, {{0x1900, 0x3C}}},
      {"LD [HL],[IY+dd]", {0x61, 0x00}, {.HL = 0x1900, .IY = 0x0F0000}, {{0xF0000, 0x3D}},
       {.HL = 0x1900, .IY = 0x0F0000}, {{0x1900, 0x3D}}},
      {"LD [HL],[IX+L] with L from HL itself", {0x62}, {.HL = 0x1902, .IX = 0x1800}, {{0x1802, 0x3E}},
       {.HL = 0x1902, .IX = 0x1800}, {{0x1902, 0x3E}}},
      {"LD [HL],[IY+L] into the cartridge is dropped", {0x63}, {.HL = 0x5000, .IY = 0x1800}, {{0x1800, 0x3F}},
       {.HL = 0x5000, .IY = 0x1800}, {}},
      {"LD [IX],[IX+dd]", {0x68, 0x01}, {.IX = 0x1800}, {{0x1801, 0x41}}, {.IX = 0x1800}, {{0x1800, 0x41}}},
      {"LD [IX],[IY+L]", {0x6B}, {.HL = 0x02, .IX = 0x1800, .IY = 0x1900}, {{0x1902, 0x42}},
       {.HL = 0x02, .IX = 0x1800, .IY = 0x1900}, {{0x1800, 0x42}}},
      {"LD [IY],[IY+dd]", {0x79, 0xFF}, {.IY = 0x1801}, {{0x1800, 0x43}}, {.IY = 0x1801}, {{0x1801, 0x43}}},
      {"LD [IY],[IX+L]", {0x7A}, {.HL = 0x00, .IX = 0x1900, .IY = 0x1800}, {{0x1900, 0x44}},
       {.IX = 0x1900, .IY = 0x1800}, {{0x1800, 0x44}}},
  });
}

TEST(CePage, ShiftsAndRotatesOverTheQuartet) {
  RunVectors({
      {"SLA A clears V", {0x80}, {.BA = 0x80, .SC = V}, {}, {.BA = 0x00, .SC = Z | C}, {}},
      {"SLA B", {0x81}, {.BA = 0x4000}, {}, {.BA = 0x8000, .SC = N}, {}},
      {"SLA [BR:ll] takes ll", {0x82, 0x10}, {.BR = 0x1800, .SC = V}, {{0x1810, 0x41}}, {.BR = 0x1800, .SC = N},
       {{0x1810, 0x82}}},
      {"SLA [HL]", {0x83}, {.HL = 0x1900}, {{0x1900, 0xC0}}, {.HL = 0x1900, .SC = C | N}, {{0x1900, 0x80}}},
      {"SLL A keeps V", {0x84}, {.BA = 0x80, .SC = V}, {}, {.BA = 0x00, .SC = Z | C | V}, {}},
      {"SLL [BR:ll] with EP in the cartridge: flags only", {0x86, 0x34}, {.HL = 0x020000, .BR = 0x2000},
       {{0x22034, 0x01}}, {.HL = 0x020000, .BR = 0x2000}, {}},
      {"SRA A keeps bit 7, clears V", {0x88}, {.BA = 0x81, .SC = V}, {}, {.BA = 0xC0, .SC = C | N}, {}},
      {"SRA B", {0x89}, {.BA = 0x0200}, {}, {.BA = 0x0100}, {}},
      {"SRA [BR:ll] clears V", {0x8A, 0x00}, {.BR = 0x1900, .SC = V}, {{0x1900, 0x01}}, {.BR = 0x1900, .SC = Z | C},
       {{0x1900, 0x00}}},
      {"SRA [HL] keeps V", {0x8B}, {.HL = 0x1900, .SC = V}, {{0x1900, 0x01}}, {.HL = 0x1900, .SC = Z | C | V},
       {{0x1900, 0x00}}},
      {"SRL A", {0x8C}, {.BA = 0x81, .SC = V}, {}, {.BA = 0x40, .SC = C | V}, {}},
      {"SRL [HL]", {0x8F}, {.HL = 0x1900}, {{0x1900, 0x80}}, {.HL = 0x1900}, {{0x1900, 0x40}}},
      {"RL A shifts C in", {0x90}, {.BA = 0x80, .SC = C}, {}, {.BA = 0x01, .SC = C}, {}},
      {"RL [HL] without C", {0x93}, {.HL = 0x1900}, {{0x1900, 0x40}}, {.HL = 0x1900, .SC = N}, {{0x1900, 0x80}}},
      {"RLC A", {0x94}, {.BA = 0x81}, {}, {.BA = 0x03, .SC = C}, {}},
      {"RLC B", {0x95}, {.BA = 0x4000, .SC = C}, {}, {.BA = 0x8000, .SC = N}, {}},
      {"RR A", {0x98}, {.BA = 0x01, .SC = C}, {}, {.BA = 0x80, .SC = C | N}, {}},
      {"RR B", {0x99}, {.BA = 0x0100, .SC = C}, {}, {.BA = 0x8000, .SC = C | N}, {}},
      {"RR [BR:ll]", {0x9A, 0x01}, {.BR = 0x1900}, {{0x1901, 0x02}}, {.BR = 0x1900}, {{0x1901, 0x01}}},
      {"RRC A", {0x9C}, {.BA = 0x01}, {}, {.BA = 0x80, .SC = C | N}, {}},
      {"RRC [BR:ll]", {0x9E, 0x02}, {.BR = 0x1900, .SC = C}, {{0x1902, 0x02}}, {.BR = 0x1900}, {{0x1902, 0x01}}},
      {"RRC [HL]", {0x9F}, {.HL = 0x1900}, {{0x1900, 0x00}}, {.HL = 0x1900, .SC = Z}, {}},
  });
}

TEST(CePage, ComplementNegateAndSignExtension) {
  RunVectors({
      {"CPL A keeps C and V", {0xA0}, {.BA = 0xFF, .SC = C | V}, {}, {.BA = 0x00, .SC = Z | C | V}, {}},
      {"CPL B", {0xA1}, {.BA = 0x0F00}, {}, {.BA = 0xF000, .SC = N}, {}},
      {"CPL [BR:ll]", {0xA2, 0x10}, {.BR = 0x1900}, {{0x1910, 0x80}}, {.BR = 0x1900}, {{0x1910, 0x7F}}},
      {"CPL [HL]", {0xA3}, {.HL = 0x1900}, {{0x1900, 0x00}}, {.HL = 0x1900, .SC = N}, {{0x1900, 0xFF}}},
      {"NEG A of 0", {0xA4}, {.BA = 0x00}, {}, {.BA = 0x00, .SC = Z | C}, {}},
      {"NEG A of 1", {0xA4}, {.BA = 0x01}, {}, {.BA = 0xFF, .SC = N}, {}},
      {"NEG A of 0x90", {0xA4}, {.BA = 0x90}, {}, {.BA = 0x70, .SC = V}, {}},
      {"NEG B", {0xA5}, {.BA = 0x0100}, {}, {.BA = 0xFF00, .SC = N}, {}},
      {"NEG [BR:ll] is three bytes long", {0xA6, 0x20}, {.BR = 0x1900}, {{0x1920, 0x02}}, {.BR = 0x1900, .SC = N},
       {{0x1920, 0xFE}}},
      {"NEG [HL] in the cartridge: flags only", {0xA7}, {.HL = 0x6000}, {{0x6000, 0x01}}, {.HL = 0x6000, .SC = N},
       {}},
      {"SEP of a negative A", {0xA8}, {.BA = 0x0080, .SC = 0xF5}, {}, {.BA = 0xFF80, .SC = 0xF5}, {}},
      {"SEP of a positive A", {0xA8}, {.BA = 0xFF7F, .SC = 0x0A}, {}, {.BA = 0x007F, .SC = 0x0A}, {}},
  });
}

TEST(CePage, LogicAndCompareWithAnImmediate) {
  RunVectors({
      {"AND B,#nn keeps A, C and V", {0xB0, 0x0F}, {.BA = 0x3C11, .SC = C | V}, {}, {.BA = 0x0C11, .SC = C | V},
       {}},
      {"AND L,#nn keeps H and EP", {0xB1, 0x00}, {.HL = 0x0712FF}, {}, {.HL = 0x071200, .SC = Z}, {}},
      {"AND H,#nn keeps L and EP", {0xB2, 0xF0}, {.HL = 0x07FF34}, {}, {.HL = 0x07F034, .SC = N}, {}},
      {"OR B,#nn", {0xB4, 0x81}, {.BA = 0x0200}, {}, {.BA = 0x8300, .SC = N}, {}},
      {"OR L,#nn", {0xB5, 0x01}, {.HL = 0x071210}, {}, {.HL = 0x071211}, {}},
      {"OR H,#nn", {0xB6, 0x01}, {.HL = 0x071210}, {}, {.HL = 0x071310}, {}},
      {"XOR B,#nn", {0xB8, 0xFF}, {.BA = 0xFF00}, {}, {.BA = 0x0000, .SC = Z}, {}},
      {"XOR L,#nn", {0xB9, 0x80}, {.HL = 0x071201}, {}, {.HL = 0x071281, .SC = N}, {}},
      {"XOR H,#nn", {0xBA, 0x12}, {.HL = 0x071234}, {}, {.HL = 0x070034, .SC = Z}, {}},
      {"CP B,#nn borrow clears V", {0xBC, 0x20}, {.BA = 0x1000, .SC = V}, {}, {.BA = 0x1000, .SC = N}, {}},
      {"CP B,#nn clears V where CP A,[form] sets it", {0xBC, 0x01}, {.BA = 0xFF00}, {}, {.BA = 0xFF00, .SC = C | N},
       {}},
      {"CP L,#nn", {0xBD, 0x34}, {.HL = 0x1234}, {}, {.HL = 0x1234, .SC = Z | C}, {}},
      {"CP H,#nn", {0xBE, 0x13}, {.HL = 0x1234}, {}, {.HL = 0x1234, .SC = N}, {}},
      {"CP BR,#nn", {0xBF, 0x20}, {.BR = 0x2000}, {}, {.BR = 0x2000, .SC = Z | C}, {}},
  });
}

TEST(CePage, SpecialAndPageRegisters) {
  RunVectors({
      {"LD A,BR", {0xC0}, {.BA = 0x1100, .BR = 0xAB00}, {}, {.BA = 0x11AB, .BR = 0xAB00}, {}},
      {"LD A,SC", {0xC1}, {.SC = 0xF3}, {}, {.BA = 0xF3, .SC = 0xF3}, {}},
      {"LD BR,A", {0xC2}, {.BA = 0x12CD}, {}, {.BA = 0x12CD, .BR = 0xCD00}, {}},
      {"LD SC,A replaces all eight bits", {0xC3}, {.BA = 0xA5, .SC = 0x0F}, {}, {.BA = 0xA5, .SC = 0xA5}, {}},
      {"LD EP,#nn", {0xC5, 0x12}, {.HL = 0xFF3456}, {}, {.HL = 0x123456}, {}},
      {"LD XP,#nn", {0xC6, 0x34}, {.IX = 0x00FFFF}, {}, {.IX = 0x34FFFF}, {}},
      {"LD YP,#nn", {0xC7, 0x56}, {.IY = 0x011234}, {}, {.IY = 0x561234}, {}},
      {"LD A,EP", {0xC9}, {.BA = 0x7700, .HL = 0x12FFFF}, {}, {.BA = 0x7712, .HL = 0x12FFFF}, {}},
      {"LD A,XP", {0xCA}, {.IX = 0x34FFFF}, {}, {.BA = 0x34, .IX = 0x34FFFF}, {}},
      {"LD A,YP", {0xCB}, {.IY = 0x560000}, {}, {.BA = 0x56, .IY = 0x560000}, {}},
      {"LD EP,A", {0xCD}, {.BA = 0x0021, .HL = 0x001234}, {}, {.BA = 0x0021, .HL = 0x211234}, {}},
      {"LD XP,A", {0xCE}, {.BA = 0x0022, .IX = 0xFF1234}, {}, {.BA = 0x0022, .IX = 0x221234}, {}},
      {"LD YP,A", {0xCF}, {.BA = 0x0023, .IY = 0x001234}, {}, {.BA = 0x0023, .IY = 0x231234}, {}},
  });
}

TEST(CePage, PageZeroLoadsMultiplyAndDivide) {
  RunVectors({
      {"LD A,[nnnn] ignores EP", {0xD0, 0x34, 0x12}, {.HL = 0x030000}, {{0x01234, 0x99}, {0x31234, 0x11}},
       {.BA = 0x99, .HL = 0x030000}, {}},
      {"LD B,[nnnn]", {0xD1, 0x00, 0x19}, {.BA = 0x0001}, {{0x1900, 0x98}}, {.BA = 0x9801}, {}},
      {"LD L,[nnnn] keeps H and EP", {0xD2, 0x00, 0x19}, {.HL = 0x051234}, {{0x1900, 0x97}}, {.HL = 0x051297}, {}},
      {"LD H,[nnnn] keeps L and EP", {0xD3, 0x00, 0x19}, {.HL = 0x051234}, {{0x1900, 0x96}}, {.HL = 0x059634}, {}},
      {"LD [nnnn],A ignores EP", {0xD4, 0x00, 0x19}, {.BA = 0x55, .HL = 0x030000}, {}, {.BA = 0x55, .HL = 0x030000},
       {{0x1900, 0x55}}},
      {"LD [nnnn],B into the cartridge is dropped", {0xD5, 0x00, 0x40}, {.BA = 0x5600}, {}, {.BA = 0x5600}, {}},
      {"LD [nnnn],L", {0xD6, 0x01, 0x19}, {.HL = 0x1234}, {}, {.HL = 0x1234}, {{0x1901, 0x34}}},
      {"LD [nnnn],H", {0xD7, 0x02, 0x19}, {.HL = 0x1234}, {}, {.HL = 0x1234}, {{0x1902, 0x12}}},
      {"MLT keeps EP, clears C and V", {0xD8}, {.BA = 0xFF, .HL = 0x0700FF, .SC = C | V},
       {}, {.BA = 0xFF, .HL = 0x07FE01, .SC = N}, {}},
      {"MLT by zero", {0xD8}, {.BA = 0x00, .HL = 0x12FF}, {}, {.HL = 0x0000, .SC = Z}, {}},
      {"DIV drops the remainder", {0xD9}, {.BA = 0x10, .HL = 0x071234, .SC = C | V}, {},
       {.BA = 0x10, .HL = 0x070123}, {}},
      {"DIV by zero gives 0", {0xD9}, {.BA = 0x00, .HL = 0x071234}, {}, {.HL = 0x070000, .SC = Z}, {}},
      {"DIV by one", {0xD9}, {.BA = 0x01, .HL = 0xFFFF}, {}, {.BA = 0x01, .HL = 0xFFFF, .SC = N}, {}},
  });
}

// Taken or not for each N, V, Z combination; index = N * 4 + V * 2 + Z.
struct Condition {
  uint8_t low;  // low three bits of the second byte
  const char* name;
  const char* taken;
};
const Condition Conditions[] = {
    {0, "LT", "..xxxx.."}, {1, "LE", ".xxxxx.x"}, {2, "GT", "x.....x."}, {3, "GE", "xx....xx"},
    {4, "V", "..xx..xx"},  {5, "NV", "xx..xx.."}, {6, "P", "xxxx...."}, {7, "M", "....xxxx"},
};

uint32_t FlagsOf(int combo) {
  return 0xA0 | ((combo & 4) ? N : 0) | ((combo & 2) ? V : 0) | ((combo & 1) ? Z : 0);  // bits 4-7 ignored
}

TEST(CePage, JrsOnEverySignedCondition) {
  for (const Condition& c : Conditions) {
    for (int combo = 0; combo < 8; ++combo) {
      SCOPED_TRACE(testing::Message() << "JRS " << c.name << " combo " << combo);
      const bool taken = c.taken[combo] == 'x';
      const uint32_t sc = FlagsOf(combo);
      // P, the rr byte, is at 0x1002.
      RunVector({"forward", {static_cast<uint8_t>(0xE0 | c.low), 0x10}, {.SC = sc}, {}, {.SC = sc}, {},
                 taken ? 0x1012u : 0x1003u});
      RunVector({"backward", {static_cast<uint8_t>(0xE0 | c.low), 0xF0}, {.SC = sc}, {}, {.SC = sc}, {},
                 taken ? 0x0FF2u : 0x1003u});
    }
  }
}

TEST(CePage, CarsOnEverySignedCondition) {
  for (const Condition& c : Conditions) {
    for (int combo = 0; combo < 8; ++combo) {
      SCOPED_TRACE(testing::Message() << "CARS " << c.name << " combo " << combo);
      const bool taken = c.taken[combo] == 'x';
      const uint32_t sc = FlagsOf(combo);
      const uint8_t op = static_cast<uint8_t>(0xF0 | c.low);
      if (taken) {
        RunVector({"taken", {op, 0xFE}, {.SC = sc}, {}, {.SC = sc, .SP = 0x1FFD},
                   {{0x1FFD, 0x03}, {0x1FFE, 0x10}, {0x1FFF, 0x00}}, 0x1000});
      } else {
        RunVector({"not taken", {op, 0xFE}, {.SC = sc}, {}, {.SC = sc}, {}});
      }
    }
  }
}

TEST(CePage, CarsStackEdges) {
  RunVectors({
      {"SP 0x0001: the frame goes to 0xFFFE-0x10000, all dropped", {0xF3, 0x10}, {.SP = 0x0001}, {},
       {.SP = 0xFFFE}, {}, 0x1012},
      {"the frame lands on rr before rr is read", {0xF3, 0x40}, {.SP = 0x1005}, {}, {.SP = 0x1002},
       {{0x1002, 0x03}, {0x1003, 0x10}, {0x1004, 0x00}}, 0x1005},
      {"the return address past the top is pushed unreduced", {0xF3, 0x02}, {}, {}, {.SP = 0x1FFD},
       {{0x1FFD, 0x00}, {0x1FFE, 0x00}, {0x1FFF, 0x10}}, 0x00001, 0xFFFFD},
      {"JRS wraps round the top", {0xE3, 0x03}, {}, {}, {}, {}, 0x00002, 0xFFFFD},
  });
}

TEST(CePage, UnimplementedEntriesOnlyCallTheHook) {
  const Regs busy = {.BA = 0x1234, .HL = 0x051900, .IX = 0x061800, .IY = 0x071A00, .BR = 0x1900, .SC = 0xF5,
                     .SP = 0x1F00};
  ASSERT_EQ(UnimplementedList().size(), 54u);
  for (uint8_t op : UnimplementedList()) {
    SCOPED_TRACE(testing::Message() << "CE " << std::hex << int{op});
    RunVector({"unimplemented", {op, 0x00, 0x00}, busy, {{0x1900, 0x81}, {0x1800, 0x82}},
               busy, {}, Code + 2, Code, 0xCE00 + op});
  }
  RunVector({"LD NB,#nn skips nn", {0xC4, 0xCE, 0x00}, busy, {}, busy, {}, Code + 3, Code, 0xCEC4});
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
  const Regs states[] = {
      {},
      {.BA = 0xFFFF, .HL = 0xFFFFFF, .IX = 0xFFFFFF, .IY = 0xFFFFFF, .BR = 0xFF00, .SC = 0xFF, .SP = 0xFFFF},
      {.BA = 0x8080, .HL = 0x100080, .IX = 0x10FF80, .IY = 0x100000, .BR = 0x8000, .SC = 0x0F, .SP = 0x0000},
      {.BA = 0x8001, .HL = 0x1F00FF, .IX = 0xFF0000, .IY = 0x00FFFF, .BR = 0x0100, .SC = 0x05, .SP = 0x0001},
      {.BA = 0x00FF, .HL = 0x001000, .IX = 0x001001, .IY = 0x001002, .BR = 0x1000, .SC = 0x0A, .SP = 0x1010},
  };
  const uint8_t fillers[] = {0x01, 0x00, 0x7F, 0x80, 0xFF};
  const uint32_t starts[] = {Code, 0xFFFFD};
  std::vector<bool> unimplemented(256, false);
  for (uint8_t op : UnimplementedList()) unimplemented[op] = true;
  unimplemented[0xC4] = true;

  (void)Fresh();
  for (int op = 0; op < 256; ++op) {
    for (const Regs& r : states) {
      for (uint8_t filler : fillers) {
        for (uint32_t at : starts) {
          std::memset(EmuMemory + RamStart, 0, CartridgeStart - RamStart);
          EmuMemory[at] = 0xCE;
          EmuMemory[(at + 1) & AddressMask] = static_cast<uint8_t>(op);
          EmuMemory[(at + 2) & AddressMask] = filler;
          EmuMemory[(at + 3) & AddressMask] = filler;
          const uint32_t hooksBefore = UnimplementedCounts[0xCE00 + op];
          CpuState s;
          Place(s, r);
          s.PC = at;
          s.CpuEnabled = 1;
          Step(s);

          SCOPED_TRACE(testing::Message() << std::hex << "CE " << op << " at 0x" << at << " filler 0x"
                                          << int{filler} << " BA 0x" << r.BA << " SP 0x" << r.SP);
          EXPECT_LE(s.PC, AddressMask);
          EXPECT_LE(s.SP, 0xFFFFu);
          EXPECT_LE(s.BA, 0xFFFFu);
          EXPECT_LE(s.SC, 0xFFu);
          EXPECT_EQ(s.BR & ~0xFF00u, 0u);
          EXPECT_EQ(s.HL >> 24, 0u);
          EXPECT_EQ(s.IX >> 24, 0u);
          EXPECT_EQ(s.IY >> 24, 0u);
          EXPECT_EQ(UnimplementedCounts[0xCE00 + op] - hooksBefore, unimplemented[op] ? 1u : 0u);
          const InstructionKind kind = LookupInstruction(0xCE, static_cast<uint8_t>(op)).kind;
          EXPECT_EQ(kind == InstructionKind::Unimplemented || kind == InstructionKind::Hook, unimplemented[op]);
          // With rr = 1 a taken branch lands where a branch not taken goes, so the length
          // shows; the assembler's instruction table must agree with it.
          if (filler == 0x01) {
            EXPECT_EQ(s.PC, (at + 2 + OperandBytes[op]) & AddressMask);
            EXPECT_EQ(LookupInstruction(0xCE, static_cast<uint8_t>(op)).length, 2 + OperandBytes[op]);
          }
          if (HasFailure()) return;  // one entry's report is enough
        }
      }
    }
  }
  uint32_t hooks = 0;
  for (uint32_t code = 0; code < 0x10000; ++code) hooks += UnimplementedCounts[code];
  EXPECT_EQ(hooks, 55u * std::size(states) * std::size(fillers) * std::size(starts));
}

}  // namespace
