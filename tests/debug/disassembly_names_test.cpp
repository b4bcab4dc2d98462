// SPDX-License-Identifier: MIT
// Data symbols in the disassembly: memory operands and words take them, branch targets
// never do; a nearer code label wins; a listing with them assembles to the same bytes.
#include <gtest/gtest.h>

#include "debug/disassembler.h"
#include "machine_fixture.h"

using namespace debug_test;

namespace {

const char* const Source =
    "    .org $9A\n"
    "start:\n"
    "    LD A,[$1F03]\n"   // 9A: a data symbol
    "    LD A,[$1F05]\n"   // 9E: a data symbol +2
    "    LD [$1F41],A\n"   // A2: code label nearer than the data symbol
    "    LD HL,#$1F00\n"   // A6: a word that equals a data symbol
    "    LD HL,#$1F01\n"   // A9: a word one above: no offset for words
    "    LD A,[$1E00]\n"   // AC: nothing within 255
    "    JRL $1F03\n";     // B0: a branch target is never data

TEST(DisassemblyNames, DataSymbolsNameMemoryOperandsAndWords) {
  const Program p = AssembleProgram(Source);
  ASSERT_FALSE(p.image.empty());
  std::vector<Symbol> symbols = p.labels;
  symbols.push_back({0x1F00, "FRAME", SymbolKind::Data});
  symbols.push_back({0x1F03, "CONTRAST", SymbolKind::Data});
  symbols.push_back({0x1F40, "buffer"});  // a code label (in RAM, as code copied there has)
  const SymbolTable table(symbols);
  const std::pair<uint32_t, const char*> cases[] = {
      {0x9A, "LD A,[CONTRAST]"},
      {0x9E, "LD A,[CONTRAST+$2]"},
      {0xA2, "LD [buffer+$1],A"},
      {0xA6, "LD HL,#FRAME"},
      {0xA9, "LD HL,#$1F01"},
      {0xAC, "LD A,[$1E00]"},
      {0xB0, "JRL $01F03"},
  };
  for (const auto& [address, text] : cases) {
    DisassemblyNames names;
    names.symbols = &table;
    names.scope = table.ScopeAt(address);
    EXPECT_EQ(DisassembleOne(p.image, address, names).text, text) << std::hex << address;
  }
  // The listing names them at its top and assembles back to the same bytes.
  const std::string listing = DisassembleListing(p.image, 0x9A, 7, &table);
  EXPECT_NE(listing.find("CONTRAST = $01F03\n"), std::string::npos) << listing;
  EXPECT_NE(listing.find("FRAME = $01F00\n"), std::string::npos) << listing;
  const Program again = AssembleProgram(listing);
  ASSERT_GE(again.image.size(), p.image.size());
  EXPECT_EQ(std::vector<uint8_t>(again.image.begin() + 0x9A, again.image.begin() + static_cast<std::ptrdiff_t>(p.image.size())),
            std::vector<uint8_t>(p.image.begin() + 0x9A, p.image.end()));
}

}  // namespace
