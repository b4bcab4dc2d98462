// SPDX-License-Identifier: MIT
// The watch list: what its expressions mean on a machine, what they refuse, stores where
// they name memory, and the values after each stop.
#include <gtest/gtest.h>

#include "bus/memory.h"
#include "debug/watch_list.h"
#include "machine_fixture.h"

using namespace debug_test;

namespace {

// SetUp writes the same registers and bytes before each test, so the words and bytes that one test
// stores through the watch list do not reach the next one.
class WatchListTest : public ::testing::Test {
 protected:
  void SetUp() override {
    UseQuietFrameSteps();
    Machine& m = TestMachine();
    m.Cpu.HL = 0x1F10;
    // A is the low byte of BA, so the cases expect A to read $03 and BA - 3 to give $0200.
    m.Cpu.BA = 0x0203;
    m.Cpu.PC = 0x9A;
    m.EmuMemory[0x1F03] = 0x1F;
    // Words are stored low byte first: $34 here and $12 in the next byte read as $1234.
    m.EmuMemory[0x1F10] = 0x34;
    m.EmuMemory[0x1F11] = 0x12;
    m.EmuMemory[0x1F12] = 0x99;
  }
  const SymbolTable symbols_{{{0x1F03, "CONTRAST", SymbolKind::Data}, {0x1F10, "table", SymbolKind::Data}, {0x9A, "start"}}};
};

TEST_F(WatchListTest, ExpressionsReadRegistersLabelsAndMemory) {
  struct Case {
    const char* text;
    uint32_t value;
    const char* shown;  // FormatWatch
    // True only when the outermost term is a bracketed address; a sum that merely reads memory,
    // such as (HL - table) + [CONTRAST], is a plain value.
    bool memory;
  };
  // The nested case reads $34 at $1F10, adds $1EDC to reach $1F10 again, and the last two terms
  // cancel, so the outer brackets read $34. Outside memory, the digits shown follow the operands:
  // two for A, four for HL, BA or plain numbers, five once a label takes part.
  const Case cases[] = {
      {"[CONTRAST]", 0x1F, "[CONTRAST] = $1F (31)", true},
      {"[$1F03]", 0x1F, "[$1F03] = $1F (31)", true},
      {"HL+2", 0x1F12, "HL+2 = $1F12 (7954)", false},
      {"[HL+2]", 0x99, "[HL+2] = $99 (153)", true},
      {"word [$1F10]", 0x1234, "word [$1F10] = $1234 (4660)", true},
      {"word [table]", 0x1234, "word [table] = $1234 (4660)", true},
      {"A", 0x03, "A = $03 (3)", false},
      {"BA - 3", 0x0200, "BA - 3 = $0200 (512)", false},
      {"(HL - table) + [CONTRAST]", 0x1F, "(HL - table) + [CONTRAST] = $0001F (31)", false},
      {"-1 + 2", 1, "-1 + 2 = $0001 (1)", false},
      {"start", 0x9A, "start = $0009A (154)", false},
      {"[[$1F10] + $1EDC - $1F00 + $1F00]", 0x34, "[[$1F10] + $1EDC - $1F00 + $1F00] = $34 (52)", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    WatchList list;
    std::string why;
    const int id = list.Add(c.text, &symbols_, why);
    ASSERT_EQ(id, 1) << why;
    list.Refresh(TestMachine(), true);
    // Stops the test before the next line dereferences a missing value.
    ASSERT_TRUE(list.entries()[0].value);
    EXPECT_EQ(*list.entries()[0].value, c.value);
    EXPECT_EQ(list.entries()[0].namesMemory, c.memory);
    EXPECT_EQ(FormatWatch(list.entries()[0]), c.shown);
  }
}

TEST_F(WatchListTest, BadExpressionsSayWhy) {
  const std::pair<const char*, const char*> cases[] = {
      {"", "empty expression"},
      {"[CONTRAST", "missing ']'"},
      {"(HL", "missing ')'"},
      {"nowhere", "no register or label 'nowhere'"},
      {"HL +", "missing a value at the end"},
      {"HL HL", "unexpected 'H'"},
      {"word HL", "expected '[' after word"},
      {"$", "unexpected '$'"},
      {"0xZZ", "bad number '0xZZ'"},
  };
  for (const auto& [text, why] : cases) {
    WatchList list;
    std::string reason;
    // Ids start at 1, which leaves 0 to mean a refused expression.
    EXPECT_EQ(list.Add(text, &symbols_, reason), 0) << text;
    EXPECT_EQ(reason, why) << text;
    EXPECT_TRUE(list.empty());
  }
}

TEST_F(WatchListTest, StoresWhereItNamesMemoryAndTellsWhatChanged) {
  Machine& m = TestMachine();
  WatchList list;
  std::string why;
  const int contrast = list.Add("[CONTRAST]", &symbols_, why);
  const int word = list.Add("word [table]", &symbols_, why);
  const int reg = list.Add("HL", &symbols_, why);
  const int rom = list.Add("[$4000]", &symbols_, why);
  // Records the values from before the stores; the later "was $1234" comes from this refresh.
  list.Refresh(m, true);
  EXPECT_TRUE(list.Store(word, 0xBEEF, m, why)) << why;
  EXPECT_EQ(m.EmuMemory[0x1F10], 0xEF);
  EXPECT_EQ(m.EmuMemory[0x1F11], 0xBE);
  EXPECT_FALSE(list.Store(reg, 1, m, why));
  EXPECT_EQ(why, "watch 3 names no memory");
  // $100 is one more than a byte holds.
  EXPECT_FALSE(list.Store(contrast, 0x100, m, why));
  EXPECT_EQ(why, "value out of range for a byte");
  EXPECT_FALSE(list.Store(rom, 1, m, why));
  EXPECT_EQ(why, "only RAM and the I/O registers can be changed");
  EXPECT_FALSE(list.Store(99, 1, m, why));

  // At the next stop: the word moved, the byte did not.
  m.EmuMemory[0x1F03] = 0x1F;
  // Compares with the first refresh: the word went from $1234 to $BEEF, while the contrast byte is
  // still $1F.
  list.Refresh(m, true);
  EXPECT_TRUE(list.entries()[1].changed());
  EXPECT_FALSE(list.entries()[0].changed());
  EXPECT_EQ(FormatWatch(list.entries()[1]), "word [table] = $BEEF (48879) (was $1234)");
  // A load whose labels lack one: that watch says so, the others read on.
  list.Reparse(nullptr);
  list.Refresh(m, true);
  // The watch that no longer parses keeps its place in the list, so HL is still entry 2.
  EXPECT_FALSE(list.entries()[0].expression);
  EXPECT_EQ(FormatWatch(list.entries()[0]), "[CONTRAST]: no register or label 'CONTRAST'");
  EXPECT_EQ(FormatWatch(list.entries()[2]), "HL = $1F10 (7952)");
  // A watch without a valid expression can still be removed by its id, but only once.
  EXPECT_TRUE(list.Remove(contrast));
  EXPECT_FALSE(list.Remove(contrast));
}

}  // namespace
