// The assembler and disassembler: every table encoding round-trips, the syntax's pieces
// work, and errors name the file, line and column.
#include <gtest/gtest.h>

#include <map>

#include "asm/assembler.h"
#include "cpu/instruction_table.h"

namespace {

// Sources held in memory, by path.
struct Files {
  // The lookup compares whole path strings, so a test has to store a file under exactly the path
  // that the source names.
  std::map<std::string, std::string> contents;
  // The returned function holds a pointer to this object, so the Files must outlive every call of
  // it. AssembleText meets this because its own copy lives until Assemble returns.
  AsmFileReader Reader() const {
    return [this](const std::string& path, std::string& out) {
      auto it = contents.find(path);
      if (it == contents.end()) return false;
      out = it->second;
      return true;
    };
  }
};

// The set is taken by value: the text goes in as main.s without touching the caller's files, so
// one set can serve several calls, as in the test of multiplying includes.
AsmResult AssembleText(const std::string& text, Files files = {}) {
  files.contents["main.s"] = text;
  return Assemble("main.s", files.Reader());
}

// The start is clamped to the image's end, so an image shorter than from gives an empty vector and
// a failed comparison, not an iterator out of range.
std::vector<uint8_t> Tail(const std::vector<uint8_t>& image, std::size_t from) {
  return std::vector<uint8_t>(image.begin() + static_cast<long>(std::min(from, image.size())), image.end());
}

std::string Errors(const AsmResult& r) {
  std::string s;
  for (const AsmError& e : r.errors) s += FormatAsmError(e) + "\n";
  return s;
}

TEST(Assembler, EveryEncodingDisassemblesAndAssemblesBackToItself) {
  const uint32_t base = 0x4000;
  // Operand bytes chosen so that every displacement, address and branch form is exercised.
  const std::vector<std::vector<uint8_t>> operandSets = {{0x12, 0x34}, {0x80, 0xFF}, {0x7F, 0x00}, {0xFF, 0x7F}, {0xFE, 0xFF}};
  int checked = 0;
  for (const InstructionInfo& info : InstructionTable) {
    // Entries without a syntax have no text to assemble; the next test covers such bytes as .db
    // data.
    if (!info.syntax) continue;
    for (const std::vector<uint8_t>& operands : operandSets) {
      std::vector<uint8_t> image(base, 0);
      if (info.prefix) image.push_back(info.prefix);
      image.push_back(info.opcode);
      // The prefix, if there is one, and the opcode are already in the image, so i starts at 1 or
      // 2 and the subtraction brings the first operand back to index 0. For a prefixed instruction
      // of length 4, i runs over 2 and 3 and picks operands 0 and 1.
      for (std::size_t i = image.size() - base; i < info.length; ++i) image.push_back(operands[(i - (info.prefix ? 2 : 1)) % 2]);
      DisassembledLine line = DisassembleOne(image, base);
      ASSERT_EQ(line.length, info.length) << info.syntax;
      // The origin must equal base: a relative branch is written as its target, so assembling it
      // at another address would give another displacement.
      AsmResult r = AssembleText("  .org $4000\n  " + line.text + "\n");
      ASSERT_TRUE(r.ok) << info.syntax << " -> " << line.text << "\n" << Errors(r);
      // Comparing bytes ties each text to its own encoding: if two opcodes disassembled to the
      // same text, at least one of them would fail here.
      EXPECT_EQ(Tail(r.image, base), Tail(image, base)) << info.syntax << " -> " << line.text;
      ++checked;
    }
  }
  // Guards against a loop that skips nearly everything: at five operand sets per entry, more than
  // 500 entries must have a syntax.
  EXPECT_GT(checked, 500 * 5);
}

TEST(Assembler, UnimplementedBytesListAsDataThatAssemblesBack) {
  // The last 0xCE is a prefix with nothing after it, so the decoder runs out of image in the
  // middle of an instruction.
  std::vector<uint8_t> image = {0x7C, 0xCE, 0x64, 0xCF, 0x10, 0xFF, 0xCE};
  // The count of 0 lists up to the end of the image, which the comparison of whole images below
  // relies on.
  std::string listing = DisassembleListing(image, 0, 0);
  AsmResult r = AssembleText(listing);
  ASSERT_TRUE(r.ok) << listing << Errors(r);
  EXPECT_EQ(r.image, image);
  EXPECT_NE(listing.find(".db $CE,$64"), std::string::npos) << listing;
}

TEST(Assembler, ExpressionsNumbersAndLabels) {
  struct Case {
    const char* expression;
    int64_t value;
  };
  const Case cases[] = {
      {"1+2*3", 7},       {"(1+2)*3", 9},   {"$FF & %1010", 10}, {"0x10 | 1", 17}, {"5 ^ 1", 4},
      {"1 << 4", 16},     {"$80 >> 3", 16}, {"~0 & $FF", 255},   {"-1 & $FF", 255}, {"'A'", 65},
      {"'\\n'", 10},      {"100/7", 14},    {"here - $9A", 4},   {"K * 2", 6},      {".local - here", 1},
  };
  for (const Case& c : cases) {
    // Four bytes at $9A put here at $9E and .local at $9F, so "here - $9A" is 4 and ".local -
    // here" is 1. The .dw fills $9F and $A0, which makes the image $A1 bytes long.
    std::string src = "K = 3\n .org $9A\n .db 0,0,0,0\nhere: .db 0\n.local: .dw " + std::string(c.expression) + "\n";
    AsmResult r = AssembleText(src);
    ASSERT_TRUE(r.ok) << c.expression << "\n" << Errors(r);
    ASSERT_EQ(r.image.size(), 0xA1u);
    EXPECT_EQ(r.image[0x9F] | (r.image[0xA0] << 8), c.value & 0xFFFF) << c.expression;
  }
}

// Operands are split at the commas outside brackets, strings and characters: a comma, a
// bracket or a quote inside a character or a string is part of the value.
TEST(Assembler, CommasBracketsAndQuotesInsideCharactersAndStrings) {
  struct Case {
    const char* line;
    // Left empty, it stands for the bytes of the plain image, so the opcode need not be spelled
    // out.
    std::vector<uint8_t> bytes;
  };
  const Case cases[] = {
      {"LD A,#','", {}},  // the bytes of LD A,#$2C, below
      {".db ',', '\\'', '(', 1", {0x2C, 0x27, 0x28, 0x01}},
      {".db \"a,b\", ')'", {0x61, 0x2C, 0x62, 0x29}},
      {".db \"it's\", 2", {0x69, 0x74, 0x27, 0x73, 0x02}},
      {".db '\"', 3", {0x22, 0x03}},
      {".db \";[\", 4 ; a comment", {0x3B, 0x5B, 0x04}},
      {".dw ']' + 1, 5", {0x5E, 0x00, 0x05, 0x00}},
  };
  AsmResult plain = AssembleText("  .org $10\n  LD A,#$2C\n");
  ASSERT_TRUE(plain.ok) << Errors(plain);
  for (const Case& c : cases) {
    AsmResult r = AssembleText("  .org $10\n  " + std::string(c.line) + "\n");
    ASSERT_TRUE(r.ok) << c.line << "\n" << Errors(r);
    EXPECT_EQ(Tail(r.image, 0x10), c.bytes.empty() ? Tail(plain.image, 0x10) : c.bytes) << c.line;
  }
}

TEST(Assembler, DirectivesIncludeAndIncbin) {
  Files files;
  files.contents["lib/defs.s"] = "VALUE .equ $42\n";
  files.contents["lib/blob.bin"] = std::string("\x01\x02\x03", 3);
  AsmResult r = AssembleText(
      ".include \"lib/defs.s\"\n"
      "  .org $10\n"
      "  .db VALUE, \"ok\"\n"
      "  .dw $1234, later\n"
      "  .fill 2, $EE\n"
      "  .incbin \"lib/blob.bin\"\n"
      ".equ AFTER, later + 1\n"
      "later: .db AFTER\n",
      files);
  ASSERT_TRUE(r.ok) << Errors(r);
  // The .dw and AFTER both use later before its line defines it. The data in front takes 3 + 4 + 2
  // + 3 = 12 bytes, so later is $10 + 12 = $1C and AFTER is $1D.
  std::vector<uint8_t> want = {0x42, 'o', 'k', 0x34, 0x12, 0x1C, 0x00, 0xEE, 0xEE, 1, 2, 3, 0x1D};
  EXPECT_EQ(Tail(r.image, 0x10), want);
  // The image starts at address 0, so the 16 bytes below the origin count towards its size.
  EXPECT_EQ(r.image.size(), 0x10 + want.size());
  EXPECT_NE(r.listing.find("00010  42 6F 6B"), std::string::npos) << r.listing;
}

TEST(Assembler, ErrorsNameFileLineColumnAndReason) {
  struct Case {
    const char* source;
    const char* expected;
  };
  // A branch distance counts from the displacement byte: x is at 0, the JRS opcode at 200 and its
  // displacement at 201, hence -201. Columns count from 1, so two leading spaces put a mnemonic in
  // column 3.
  const Case cases[] = {
      {"  NOP\n  FROB A\n", "main.s:2:3: error: unknown mnemonic 'FROB'"},
      {"  LD A,#300\n", "main.s:1:9: error: byte out of range: 300"},
      {"  .org 0\nx: .fill 200\n  JRS x\n", "main.s:3:7: error: branch out of range: distance -201"},
      {"  JRL nowhere\n", "main.s:1:7: error: undefined label 'nowhere'"},
      {"lbl: NOP\nlbl: NOP\n", "main.s:2:1: error: duplicate label 'lbl'"},
      {"  LD A,[IX+200]\n", "main.s:1:11: error: displacement out of range: 200"},
      {"  ADD Q,B\n", "main.s:1:7: error: no form of ADD takes the operands 'Q,B'"},
      {"  .db 1/0\n", "main.s:1:9: error: division by zero"},
      {"  .include \"missing.s\"\n", "main.s:1:3: error: cannot read 'missing.s'"},
      {"  .org $100000\n", "main.s:1:8: error: address out of range: $100000"},
  };
  for (const Case& c : cases) {
    AsmResult r = AssembleText(c.source);
    EXPECT_FALSE(r.ok) << c.source;
    EXPECT_TRUE(r.image.empty());
    ASSERT_FALSE(r.errors.empty()) << c.source;
    // Only the first error is compared, and only as far as the expected text goes, so more detail
    // or follow-on errors do not fail a case.
    EXPECT_EQ(FormatAsmError(r.errors[0]).substr(0, std::string(c.expected).size()), c.expected) << c.source;
  }
}

TEST(Assembler, IncludeCycleEndsWithAnError) {
  Files files;
  // The reader finds loop.s each time it is asked, so the recursion ends only at the nesting
  // limit.
  files.contents["loop.s"] = ".include \"loop.s\"\n";
  AsmResult r = AssembleText(".include \"loop.s\"\n", files);
  ASSERT_FALSE(r.ok);
  EXPECT_NE(Errors(r).find("nested too deeply"), std::string::npos) << Errors(r);
}

// Includes that multiply: each of fifteen levels includes the next one four times, 4^15
// copies in all, and a file that includes itself three times fails only at depth 17.
TEST(Assembler, IncludesThatMultiplyEndWithAnError) {
  Files files;
  // The levels are a.s to o.s, and o.s includes p.s. Counting a.s as one, that is sixteen deep,
  // just short of depth 17, so the length of the source is the limit that has to stop it.
  for (char level = 'a'; level < 'a' + 15; ++level) {
    const std::string next = std::string(".include \"") + static_cast<char>(level + 1) + ".s\"\n";
    files.contents[std::string(1, level) + ".s"] = next + next + next + next;
  }
  files.contents["p.s"] = "  .db 1\n";
  AsmResult wide = AssembleText(".include \"a.s\"\n", files);
  ASSERT_FALSE(wide.ok);
  EXPECT_NE(Errors(wide).find("source too long"), std::string::npos) << Errors(wide);

  files.contents["self.s"] = ".include \"self.s\"\n.include \"self.s\"\n.include \"self.s\"\n";
  AsmResult self = AssembleText(".include \"self.s\"\n", files);
  ASSERT_FALSE(self.ok);
  EXPECT_NE(Errors(self).find("nested too deeply"), std::string::npos) << Errors(self);
}

TEST(Assembler, SixteenBitBranchReachesBothEdges) {
  // From the low displacement byte at $8001: 32767 forward and 32768 back are the limits.
  AsmResult fwd = AssembleText("  .org $8000\n  JRL $10000\n");
  ASSERT_TRUE(fwd.ok) << Errors(fwd);
  // The stored word is the distance less one, low byte first: $10000 - $8001 = $7FFF is stored as
  // $7FFE.
  EXPECT_EQ(Tail(fwd.image, 0x8000), (std::vector<uint8_t>{0xF3, 0xFE, 0x7F}));
  AsmResult back = AssembleText("  .org $8000\n  JRL $0001\n");
  ASSERT_TRUE(back.ok) << Errors(back);
  // Here the distance is $0001 - $8001 = -$8000; less one, it wraps in 16 bits to $7FFF.
  EXPECT_EQ(Tail(back.image, 0x8000), (std::vector<uint8_t>{0xF3, 0xFF, 0x7F}));
  EXPECT_FALSE(AssembleText("  .org $8000\n  JRL $0000\n").ok);
}

}  // namespace
