// SPDX-License-Identifier: MIT
// Labels out of the assembler (--symbols), and back into the disassembler: label lines,
// label+offset operands, and listings with labels that still assemble to the same bytes.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>

#include "asm/assembler.h"
#include "debug/disassembler.h"
#include "debug/symbols.h"

namespace fs = std::filesystem;

namespace {

AsmResult AssembleText(const std::string& text) {
  return Assemble("main.s", [&](const std::string& path, std::string& out) {
    if (path != "main.s") return false;
    out = text;
    return true;
  });
}

std::string Errors(const AsmResult& r) {
  std::string s;
  for (const AsmError& e : r.errors) s += FormatAsmError(e) + "\n";
  return s;
}

std::string ReadText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// The labels of an assembler listing, found from its source column: a label-only line
// takes the address of the next line that has one. Locals are named owner.local.
std::vector<Symbol> LabelsOfListing(const std::string& listing) {
  const std::regex label(R"(^\s*(\.?[A-Za-z_][A-Za-z0-9_]*):)");
  std::vector<Symbol> out;
  std::vector<std::string> pending;
  std::string owner;
  std::istringstream in(listing);
  std::string line;
  while (std::getline(in, line)) {
    std::string source = line.size() > 33 ? line.substr(33) : std::string();
    std::smatch m;
    if (std::regex_search(source, m, label)) {
      std::string name = m[1];
      if (name[0] == '.') name = owner + name;
      else owner = name;
      pending.push_back(name);
    }
    if (line.size() >= 5 && std::isxdigit(static_cast<unsigned char>(line[0])) && !pending.empty()) {
      const uint32_t address = static_cast<uint32_t>(std::stoul(line.substr(0, 5), nullptr, 16));
      for (const std::string& name : pending) out.push_back({address, name});
      pending.clear();
    }
  }
  return out;
}

int RunCommand(const std::string& command) {
  int status = std::system(command.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

struct TempDir {
  fs::path path;
  TempDir() {
    char name[] = "/tmp/zantivar_asm_symbols_XXXXXX";
    path = mkdtemp(name);
  }
  ~TempDir() { fs::remove_all(path); }
};

TEST(AsmSymbols, DemoWritesEveryLabelAndItsDataSymbolsSortedByAddress) {
  TempDir dir;
  const std::string source = std::string(ZANTIVAR_SOURCE_DIR) + "/cartridges/demo.s";
  const fs::path image = dir.path / "demo.min", listing = dir.path / "demo.lst", symbols = dir.path / "demo.sym";
  ASSERT_EQ(RunCommand(std::string(ZANTIVAR_ASM) + " " + source + " -o " + image.string() + " --listing " + listing.string() +
                " --symbols " + symbols.string()),
            0);
  const std::string text = ReadText(symbols);

  // The code labels: every label of the listing's source column, in address order (a
  // stable sort: labels at one address in the order the source gives them), six hex
  // digits and the name. The data symbols: the lines that end in " data".
  std::vector<Symbol> expected = LabelsOfListing(ReadText(listing));
  std::stable_sort(expected.begin(), expected.end(), [](const Symbol& a, const Symbol& b) { return a.address < b.address; });
  ASSERT_GT(expected.size(), 30u);
  std::string want;
  for (const Symbol& s : expected) {
    char head[16];
    std::snprintf(head, sizeof head, "%06X ", s.address);
    want += head + s.name + "\n";
  }
  std::string code, data;
  uint32_t lastAddress = 0;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    const uint32_t address = static_cast<uint32_t>(std::stoul(line.substr(0, 6), nullptr, 16));
    EXPECT_GE(address, lastAddress) << line;  // one order over both kinds
    lastAddress = address;
    const bool isData = line.size() > 5 && line.compare(line.size() - 5, 5, " data") == 0;
    (isData ? data : code) += line + "\n";
  }
  EXPECT_EQ(code, want);

  // The equates that name RAM (the variables, the tile map, the bitmap) are data symbols;
  // the constants and the I/O offsets for [BR:ll] are not in the file at all.
  EXPECT_EQ(data,
            "001000 BITMAP data\n"
            "001360 TILE_MAP data\n"
            "001F00 FRAME data\n"
            "001F01 HELD data\n"
            "001F02 PREVIOUS data\n"
            "001F03 CONTRAST data\n"
            "001F04 CURSOR_X data\n"
            "001F05 CURSOR_Y data\n"
            "001F06 BAND_X data\n");
  for (const char* equate : {"IO_PAGE", "KEYS", "MAP_WIDTH", "T_CURSOR"})
    EXPECT_EQ(text.find(std::string(" ") + equate), std::string::npos) << equate;
  EXPECT_NE(text.find("00009A start\n"), std::string::npos);
  EXPECT_NE(text.find(" main.wait_done\n"), std::string::npos);
  EXPECT_NE(text.find(" puthex\n"), std::string::npos);  // from an included file
}

TEST(AsmSymbols, LabelsEquatesAndQualifiedNames) {
  AsmResult r = AssembleText(
      "K = 3\n"
      "    .org $9A\n"
      "first: NOP\n"
      ".loop: JRS .loop\n"
      "second:\n"
      ".loop: JRS first.loop\n"   // another routine's local
      ".x = 5\n"                   // a local equate: second.x
      "    .db .x, second.x\n"
      "first.late: NOP\n"          // a local of first, defined from outside it
      "    JRS .loop\n"              // still second's scope
      "end:\n");
  ASSERT_TRUE(r.ok) << Errors(r);
  const std::vector<Symbol> want = {{0x9A, "first"},       {0x9B, "first.loop"}, {0x9D, "second"},
                                    {0x9D, "second.loop"}, {0xA1, "first.late"}, {0xA4, "end"}};
  ASSERT_EQ(r.labels.size(), want.size());
  for (std::size_t i = 0; i < want.size(); ++i) {
    EXPECT_EQ(r.labels[i].name, want[i].name);
    EXPECT_EQ(r.labels[i].address, want[i].address) << want[i].name;
  }
  const std::vector<uint8_t> code(r.image.begin() + 0x9A, r.image.end());
  EXPECT_EQ(code, (std::vector<uint8_t>{0xFF, 0xF1, 0xFF, 0xF1, 0xFD, 5, 5, 0xFF, 0xF1, 0xFA}));
}

TEST(AsmSymbols, BadNamesAreErrors) {
  const std::pair<const char*, const char*> cases[] = {
      {"first: NOP\nfirst.a: NOP\nfirst.a: NOP\n", "main.s:3:1: error: duplicate label 'first.a'"},
      {"NZ.loop: NOP\n", "main.s:1:1: error: 'NZ' is a register or condition name, not a label"},
      {"bad$ = 3\n", "main.s:1:1: error: bad name 'bad$'"},
      {"  JRS nowhere.loop\n", "main.s:1:7: error: undefined label 'nowhere.loop'"},
  };
  for (const auto& [source, message] : cases) {
    AsmResult r = AssembleText(source);
    ASSERT_FALSE(r.ok) << source;
    EXPECT_EQ(FormatAsmError(r.errors[0]), message) << source;
    EXPECT_TRUE(r.labels.empty());
  }
}

// A program whose labels exercise the listing: locals of two routines, a branch into the
// other routine's local, an absolute address and a word that name labels, a label that
// falls inside what would decode as an instruction, and a label at the very end.
const char* const Program =
    "    .org $9A\n"
    "start:\n"
    "    LD HL,#table\n"
    "    LD A,[inside+2]\n"
    "    CARL worker\n"
    ".again:\n"
    "    JRS .again\n"
    "worker:\n"
    "    LD B,#3\n"
    ".loop:\n"
    "    DJR NZ,.loop\n"
    "    JRS start.again\n"
    "    RET\n"
    "table:\n"
    "    .db $B0\n"            // LD A,#nn would take the next byte...
    "inside:\n"                 // ...but a label starts here
    "    .db $01, $02, $03\n"
    "end:\n";

std::string Listing(const AsmResult& r, uint32_t from, uint32_t count) {
  const SymbolTable table(r.labels);
  return DisassembleListing(r.image, from, count, &table);
}

TEST(AsmSymbols, ListingShowsLabelsAndAssemblesToTheSameBytes) {
  AsmResult r = AssembleText(Program);
  ASSERT_TRUE(r.ok) << Errors(r);
  const std::string listing = Listing(r, 0x9A, 0);
  for (const char* line : {"\nstart:\n", "\n.again:\n", "\nworker:\n", "\n.loop:\n", "\ntable:\n", "\ninside:\n", "\nend:\n",
                           "    LD HL,#table ", "    LD A,[inside+$2] ", "    CARL worker ", "    JRS .again ",
                           "    DJR NZ,.loop ", "    JRS start.again ", "    .db $B0 "})
    EXPECT_NE(listing.find(line), std::string::npos) << line << "\n" << listing;
  AsmResult back = AssembleText(listing);
  ASSERT_TRUE(back.ok) << listing << Errors(back);
  EXPECT_EQ(back.image, r.image);
  EXPECT_EQ(FormatSymbolFile(back.labels), FormatSymbolFile(r.labels));
}

TEST(AsmSymbols, PartialListingsNameWhatTheyDoNotShow) {
  AsmResult r = AssembleText(Program);
  ASSERT_TRUE(r.ok) << Errors(r);
  // From inside worker (after its label) and from the middle of an instruction: labels
  // outside the listing come first as NAME = address, locals of routines not shown are
  // written owner.local.
  for (const auto& [from, count] : std::vector<std::pair<uint32_t, uint32_t>>{{0xA7, 3}, {0xA8, 2}, {0x9B, 4}, {0xAA, 0}}) {
    const std::string listing = Listing(r, from, count);
    AsmResult back = AssembleText(listing);
    ASSERT_TRUE(back.ok) << listing << Errors(back);
    ASSERT_GT(back.image.size(), from) << listing;
    const std::size_t end = back.image.size();
    EXPECT_EQ(std::vector<uint8_t>(back.image.begin() + from, back.image.end()),
              std::vector<uint8_t>(r.image.begin() + from, r.image.begin() + static_cast<long>(end)))
        << listing;
  }
  EXPECT_EQ(Listing(r, 0xA8, 2),
            "start.again = $000A4\n"
            "    .org $000A8\n"
            "worker.loop:\n"
            "    DJR NZ,worker.loop         ; 000A8  F5 FF\n"
            "    JRS start.again            ; 000AA  F1 F9\n");
}

TEST(AsmSymbols, DemoRoundTripsWithItsLabels) {
  const std::string source = std::string(ZANTIVAR_SOURCE_DIR) + "/cartridges/demo.s";
  AsmResult r = Assemble(source);
  ASSERT_TRUE(r.ok) << Errors(r);
  const std::string listing = Listing(r, 0, 0);
  EXPECT_NE(listing.find("\nmain:\n.wait_done:\n    LD A,[BR:$8A]"), std::string::npos);
  EXPECT_NE(listing.find("    CARL puthex "), std::string::npos);
  EXPECT_NE(listing.find("    JRL .wait_done "), std::string::npos);
  AsmResult back = AssembleText(listing);
  ASSERT_TRUE(back.ok) << Errors(back);
  EXPECT_EQ(back.image, r.image);
  EXPECT_EQ(FormatSymbolFile(back.labels), FormatSymbolFile(r.labels));
}

TEST(AsmSymbols, DisassemblerReadsTheFileBesideTheImage) {
  TempDir dir;
  const std::string source = std::string(ZANTIVAR_SOURCE_DIR) + "/cartridges/demo.s";
  const fs::path image = dir.path / "demo.min", out = dir.path / "out.s";
  ASSERT_EQ(RunCommand(std::string(ZANTIVAR_ASM) + " " + source + " -o " + image.string() + " --symbols " +
                (dir.path / "demo.sym").string()),
            0);
  const std::string list = std::string(ZANTIVAR_ASM) + " --disassemble " + image.string() + " --from 0xC9 --count 3 > ";
  ASSERT_EQ(RunCommand(list + out.string()), 0);
  EXPECT_EQ(ReadText(out),
            "    .org $000C9\n"
            "main:\n"
            ".wait_done:\n"
            "    LD A,[BR:$8A]              ; 000C9  44 8A\n"
            "    AND A,#$10                 ; 000CB  22 10\n"
            "    JRS Z,.wait_done           ; 000CD  E6 FB\n");
  // A bad symbol file is an error that names it; one that is named but missing too.
  std::ofstream(dir.path / "demo.sym") << "00C9 main\nnonsense\n";
  EXPECT_EQ(RunCommand(list + out.string() + " 2>" + (dir.path / "err").string()), 1);
  EXPECT_EQ(ReadText(dir.path / "err"), "zantivar-asm: " + (dir.path / "demo.sym").string() +
                                            ":2: error: expected a hex address at the start of the line\n");
  EXPECT_EQ(RunCommand(list + out.string() + " --symbols " + (dir.path / "none.sym").string() + " 2>/dev/null"), 1);
  // With no file beside it, the listing has plain addresses.
  fs::remove(dir.path / "demo.sym");
  ASSERT_EQ(RunCommand(list + out.string()), 0);
  EXPECT_NE(ReadText(out).find("JRS Z,$000C9"), std::string::npos);
}

TEST(AsmSymbols, ALocalBeforeAnyGlobalIsWrittenOnlyWhereNoRoutineIsInForce) {
  // ".early" (a local with no owner) at the start, then a routine that branches to it:
  // inside the routine ".early" would mean the routine's own local, so the listing writes
  // the address there instead.
  const SymbolTable table({{0x9A, ".early"}, {0x9D, "routine"}});
  std::vector<uint8_t> image(0xA0, 0);
  const uint8_t code[] = {0xFF, 0xF1, 0xFE, 0xF1, 0xFC};  // NOP; JRS $9A; JRS $9A
  std::copy(std::begin(code), std::end(code), image.begin() + 0x9A);
  image.resize(0x9F);
  const std::string listing = DisassembleListing(image, 0x9A, 0, &table);
  EXPECT_NE(listing.find(".early:\n    NOP"), std::string::npos) << listing;
  EXPECT_NE(listing.find("    JRS .early "), std::string::npos) << listing;
  EXPECT_NE(listing.find("routine:\n    JRS $0009A "), std::string::npos) << listing;
  AsmResult back = AssembleText(listing);
  ASSERT_TRUE(back.ok) << listing << Errors(back);
  EXPECT_EQ(back.image, image);
}

}  // namespace
