// SPDX-License-Identifier: MIT
// The symbol file: what it accepts and refuses, the lookups the disassembler and the
// debugger make, and the name of the file beside an image.
#include <gtest/gtest.h>

#include <chrono>

#include "debug/console.h"
#include "debug/symbols.h"

namespace {

TEST(SymbolFile, ReadsWhatItWritesInAddressOrder) {
  // Deliberately out of address order, with two names sharing 0xC9, so the text below shows both
  // the sorting and that "main" stays ahead of "main.wait_done".
  const std::vector<Symbol> labels = {
      {0x0000C9, "main"}, {0x00009A, "start"}, {0x0000C9, "main.wait_done"}, {0x004000, "tiles"}, {0x0000CF, "main.wait_start"}};
  const std::string text = FormatSymbolFile(labels);
  EXPECT_EQ(text,
            "00009A start\n"
            "0000C9 main\n"
            "0000C9 main.wait_done\n"
            "0000CF main.wait_start\n"
            "004000 tiles\n");
  SymbolTable table;
  SymbolFileError error;
  ASSERT_TRUE(ParseSymbolFile(text, table, error)) << error.line << ": " << error.message;
  // Fatal on a wrong count, because the next lines index into the list.
  ASSERT_EQ(table.symbols().size(), 5u);
  EXPECT_EQ(table.symbols()[1].name, "main");
  EXPECT_EQ(table.symbols()[2].name, "main.wait_done");
  EXPECT_EQ(table.Find("main.wait_start"), 0xCFu);
  // A local label is found by its full name only, owner included.
  EXPECT_FALSE(table.Find("wait_start").has_value());
  EXPECT_FALSE(table.Find("MAIN").has_value());  // names keep their case, as in the assembler
}

TEST(SymbolFile, BadLinesAreRefusedWithTheirNumber) {
  struct Case {
    const char* text;
    int line;
    const char* message;
  };
  // Lines count from 1, and a good first line does not hide a bad second one. A duplicate is
  // reported at its second appearance. The length limit is on digits, not value: 0000009A is
  // refused though it equals 9A. Among the names, 'a.b.c' has one dot too many and 'main.' has
  // nothing after its dot.
  const Case cases[] = {
      {"00009A start\nstart\n", 2, "expected a hex address at the start of the line"},
      {"00009A\n", 1, "missing name after the address"},
      {"00009Astart\n", 1, "expected a blank after the address"},
      {"0000009A start\n", 1, "address longer than six hex digits"},
      {"00009A start\n0000A0 start\n", 2, "duplicate name 'start'"},
      {"00009A two words\n", 1, "bad name 'two words'"},
      {"00009A 9lives\n", 1, "bad name '9lives'"},
      {"00009A HL\n", 1, "bad name 'HL'"},
      {"00009A nz.loop\n", 1, "bad name 'nz.loop'"},
      {"00009A a.b.c\n", 1, "bad name 'a.b.c'"},
      {"00009A main.\n", 1, "bad name 'main.'"},
  };
  for (const Case& c : cases) {
    // Fresh for each case, so no symbol or message from the case before can satisfy the checks.
    SymbolTable table;
    SymbolFileError error;
    EXPECT_FALSE(ParseSymbolFile(c.text, table, error)) << c.text;
    EXPECT_EQ(error.line, c.line) << c.text;
    EXPECT_EQ(error.message, c.message) << c.text;
  }
}

TEST(SymbolFile, AcceptsHandWrittenSpacingCommentsAndLineEnds) {
  SymbolTable table;
  SymbolFileError error;
  // Six lines, three of them symbols: the rest are a blank line and the two comment styles. It
  // also covers CRLF, leading and trailing blanks, a tab as separator, short lower-case addresses
  // and a last line with no line end. A name may begin with a dot, though it may not end with one.
  ASSERT_TRUE(ParseSymbolFile("; made by hand\r\n\r\n  9a\tstart  \r\n# more\n1f00 .early\n4000 _tiles_2", table, error))
      << error.line << ": " << error.message;
  ASSERT_EQ(table.symbols().size(), 3u);
  EXPECT_EQ(table.Find("start"), 0x9Au);
  EXPECT_EQ(table.Find(".early"), 0x1F00u);
  EXPECT_EQ(table.Find("_tiles_2"), 0x4000u);
}

TEST(SymbolTable, LooksUpByAddressAndScope) {
  const SymbolTable table({{0x100, "outer"},
                           {0x104, "outer.loop"},
                           {0x110, "inner"},
                           {0x110, "inner.top"},
                           {0x120, "inner.end"},
                           {0x300, "data"}});
  EXPECT_EQ(table.At(0x110).size(), 2u);
  EXPECT_TRUE(table.At(0x111).empty());
  // An address between labels resolves downwards, here past 0x10F bytes of nothing but the 0x110
  // pair; an exact hit, as in the next check, returns itself.
  EXPECT_EQ(table.AddressAtOrBelow(0x11F), 0x110u);
  EXPECT_EQ(table.AddressAtOrBelow(0x110), 0x110u);
  EXPECT_FALSE(table.AddressAtOrBelow(0xFF).has_value());
  // The second argument is the lowest address accepted, not a distance: the nearest label, 0x120,
  // is only 0x1DF below 0x2FF, yet it is refused because it lies under 0x200.
  EXPECT_FALSE(table.AddressAtOrBelow(0x2FF, 0x200).has_value());  // nothing within the limit
  // Strictly above, so the label at 0x104 itself is passed over.
  EXPECT_EQ(table.NextAddressAbove(0x104), 0x110u);
  EXPECT_FALSE(table.NextAddressAbove(0x300).has_value());
  EXPECT_EQ(table.ScopeAt(0x0FF), "");
  EXPECT_EQ(table.ScopeAt(0x108), "outer");
  // The nearest label below is inner.end at 0x120, and the scope is the part before its dot.
  EXPECT_EQ(table.ScopeAt(0x125), "inner");  // a local does not end its owner's scope
  EXPECT_EQ(table.ScopeAt(0x400), "data");
}

// Looking up the routine in force is one sorted search, however many locals lie between
// the address and their owner (before: a walk back over them, 11.7 s for two traced
// frames with 200,000 labels). 50,000 lookups past 200,000 locals: about 10^10 steps
// before, well under the loose bound now.
TEST(SymbolTable, ScopeLookupsDoNotWalkOverLocals) {
  std::vector<Symbol> symbols = {{0x10, "main"}};
  for (int i = 0; i < 200000; ++i) symbols.push_back({static_cast<uint32_t>(0x20 + i % 0x40), "main.l" + std::to_string(i)});
  symbols.push_back({0x2000, "later"});
  // A data symbol inside main's addresses is no routine: main stays in force past it.
  symbols.push_back({0x800, "COUNTER", SymbolKind::Data});
  const SymbolTable table(std::move(symbols));
  const auto start = std::chrono::steady_clock::now();
  std::size_t inMain = 0;
  for (uint32_t i = 0; i < 50000; ++i) inMain += table.ScopeAt(0x100 + i % 0x1000) == "main";
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  EXPECT_EQ(inMain, 50000u);  // every address looked up lies in 0x100..0x10FF
  EXPECT_EQ(table.ScopeAt(0x2000), "later");
  EXPECT_EQ(table.ScopeAt(0x1F), "main");
  EXPECT_EQ(table.ScopeAt(0x0F), "");
  EXPECT_LT(seconds, 5.0);
}

// Symbol-file errors show the bytes a terminal would act on escaped: an escape sequence
// in a name or a path, a NUL that would cut the message.
TEST(SymbolFile, MessagesShowUnprintableBytesEscaped) {
  SymbolTable table;
  SymbolFileError error;
  EXPECT_FALSE(ParseSymbolFile("00009A red\x1b[31m\n", table, error));
  EXPECT_EQ(error.message, "bad name 'red\\x1b[31m'");
  const char withNul[] = "00009A cut\0here\x7f\n";
  EXPECT_FALSE(ParseSymbolFile(std::string(withNul, sizeof withNul - 1), table, error));
  EXPECT_EQ(error.message, "bad name 'cut\\x00here\\x7f'");
  EXPECT_FALSE(ParseSymbolFile("00009A ok\n0000A0 ok\n", table, error));
  EXPECT_EQ(error.message, "duplicate name 'ok'");
  // A data symbol's line escapes its name the same way, and shares the names with the labels.
  EXPECT_FALSE(ParseSymbolFile("001F00 red\x1b[31m data\n", table, error));
  EXPECT_EQ(error.message, "bad name 'red\\x1b[31m'");
  EXPECT_FALSE(ParseSymbolFile("0000A0 ok\n001F00 ok data\n", table, error));
  EXPECT_EQ(error.message, "duplicate name 'ok'");
  EXPECT_EQ(error.line, 2);

  std::string why;
  EXPECT_EQ(ReadSymbolsFor("x.min", "/nonexistent/\x1b]0;title\a.sym", table, why), SymbolsRead::Failed);
  EXPECT_EQ(why, "cannot read '/nonexistent/\\x1b]0;title\\x07.sym': no such file");
}

// The one way an address is named, in the command line's answers and in the window.
TEST(SymbolTable, AddressWithLabelNamesTheNearestLabelWithin255) {
  const SymbolTable table({{0x100, "outer"}, {0x104, "outer.loop"}, {0x104, "outer.again"}, {0x300, "data"}});
  // Offsets count from the nearest label below: 0x203 - 0x104 is 0xFF and still named, while 0x204
  // would need 0x100 and is printed bare.
  const std::pair<uint32_t, const char*> cases[] = {
      {0x0FF, "$000FF"},                  // below every label
      {0x100, "$00100 (outer)"},
      {0x103, "$00103 (outer+$3)"},
      {0x104, "$00104 (outer.loop)"},     // the first name at an address
      {0x1FF, "$001FF (outer.loop+$FB)"},
      {0x203, "$00203 (outer.loop+$FF)"},  // the farthest a label reaches
      {0x204, "$00204"},
      {0x300, "$00300 (data)"},
      {0xFFFFF, "$FFFFF"},
  };
  for (const auto& [address, text] : cases) EXPECT_EQ(AddressWithLabel(address, &table), text) << std::hex << address;
  // With no table the address is still formatted, just without a label.
  EXPECT_EQ(AddressWithLabel(0x100, nullptr), "$00100");
}

TEST(SymbolFile, NameBesideAnImage) {
  // Only the last extension of the file name is replaced. A dot in a directory name does not
  // count, nor does one that begins the file name; in those cases .sym is appended.
  const std::pair<const char*, const char*> cases[] = {
      {"build/cartridges/demo.min", "build/cartridges/demo.sym"},
      {"demo.MIN", "demo.sym"},
      {"demo", "demo.sym"},
      {"dir.d/demo", "dir.d/demo.sym"},
      {".hidden", ".hidden.sym"},
      {"dir/.hidden", "dir/.hidden.sym"},
      {"a.b.min", "a.b.sym"},
  };
  for (const auto& [image, sym] : cases) EXPECT_EQ(SymbolFileBeside(image), sym) << image;
}

// Data symbols: written with " data", read back as such, kept apart from the code labels
// (scope, label lines, the nearest label) but found by name; a file without any, as older
// ones are, reads as code labels only.
TEST(SymbolFile, DataSymbolsAreWrittenReadAndKeptApart) {
  const std::vector<Symbol> symbols = {{0x1F03, "CONTRAST", SymbolKind::Data},
                                       {0x9A, "start"},
                                       {0x1F00, "FRAME", SymbolKind::Data},
                                       {0x1F00, "counter"}};
  const std::string text = FormatSymbolFile(symbols);
  EXPECT_EQ(text, "00009A start\n001F00 FRAME data\n001F00 counter\n001F03 CONTRAST data\n");
  SymbolTable table;
  SymbolFileError error;
  ASSERT_TRUE(ParseSymbolFile(text, table, error)) << error.line << ": " << error.message;
  ASSERT_EQ(table.symbols().size(), 2u);
  ASSERT_EQ(table.data().size(), 2u);
  EXPECT_EQ(table.data()[0].name, "FRAME");
  EXPECT_EQ(table.Find("CONTRAST"), 0x1F03u);
  EXPECT_EQ(table.At(0x1F00).size(), 1u);              // the code label only
  EXPECT_EQ(table.ScopeAt(0x1F05), "counter");         // a data symbol is no routine
  // Written again from the table: at one address the code labels come first.
  EXPECT_EQ(FormatSymbolFile(table.AllSymbols()), "00009A start\n001F00 counter\n001F00 FRAME data\n001F03 CONTRAST data\n");
  const std::pair<uint32_t, const char*> nearest[] = {
      {0x1F03, "CONTRAST"}, {0x1F02, "FRAME"}, {0x2002, "CONTRAST"}, {0x2003, ""}, {0x0FFF, ""}};
  for (const auto& [address, name] : nearest) {
    const Symbol* d = table.DataAtOrBelow(address, 0xFF);
    EXPECT_EQ(d ? d->name : std::string(), name) << std::hex << address;
  }
  EXPECT_EQ(table.DataAtOrBelow(0x1F04, 0), nullptr);  // exact only

  // Older files and hand-written ones: two words that are not "NAME data" stay a bad name.
  const std::tuple<const char*, bool, const char*> lines[] = {
      {"001F00 FRAME\n", true, ""},
      {"001F00 FRAME   data\n", true, ""},
      {"001F00 FRAME\tdata  \n", true, ""},
      {"001F00 FRAME code\n", false, "bad name 'FRAME code'"},
      {"001F00 data\n", true, ""},  // a label named data
      {"001F00 FRAME data data\n", false, "bad name 'FRAME data data'"},
  };
  for (const auto& [line, ok, message] : lines) {
    SymbolTable t;
    SymbolFileError e;
    EXPECT_EQ(ParseSymbolFile(line, t, e), ok) << line;
    EXPECT_EQ(e.message, message) << line;
  }
  SymbolTable plain;
  ASSERT_TRUE(ParseSymbolFile("001F00 FRAME\n", plain, error));
  EXPECT_TRUE(plain.data().empty());
  ASSERT_TRUE(ParseSymbolFile("001F00 FRAME  data\n", plain, error));
  EXPECT_EQ(plain.data().size(), 1u);
  EXPECT_FALSE(plain.empty());  // a table of data symbols alone is still a table
}

}  // namespace
