// SPDX-License-Identifier: MIT
// The disassembler over the CPU's instruction table, with the cartridge's labels: an
// instruction's bytes, its text in the assembler's syntax and the labels at and in it.
// Plain C++.
#pragma once

#include <cstdint>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "debug/symbols.h"

// The operand shapes of the instruction table's syntax (#nn, #mmnn, rr, qqrr, [BR:ll],
// [nnnn], [IX+dd], [IY+dd], [kk]); every other operand is literal text.
enum class OperandSlot { Literal, Imm8, Imm16, Rel8, Rel16, Br, Abs, IxDisp, IyDisp, Vector };

struct SyntaxOperand {
  OperandSlot slot = OperandSlot::Literal;
  std::string literal;  // for Literal: as the table writes it
};

// Splits operand text at the commas outside brackets, parentheses, "strings" and
// 'c'haracters (a backslash in those takes the next character as it is): the table's
// syntax and the assembler's source alike. The pieces are not trimmed; blank text has none.
std::vector<std::string> SplitOperands(std::string_view text);

// Splits a table syntax "MNEMONIC a,b" into its mnemonic and operand shapes.
void ParseInstructionSyntax(const char* syntax, std::string& mnemonic, std::vector<SyntaxOperand>& operands);

// One decoded instruction, or a .db line for bytes that are not one.
struct DisassembledLine {
  uint32_t address = 0;
  uint32_t length = 0;
  std::string text;  // in the assembler's syntax
};

// Where the names of addresses come from. With no table, targets are absolute addresses.
struct DisassemblyNames {
  const SymbolTable* symbols = nullptr;
  // The global label in force: its locals are written .local, other locals owner.local.
  std::string_view scope;
  // When set, collects every name the text refers to.
  std::set<std::string>* used = nullptr;
};

// Decodes the instruction at address of an address-space image (offset N = address N).
// With symbols, branch targets and [nnnn] addresses read label+offset when a label lies at
// most 255 bytes below, and #mmnn reads a label that it equals. [nnnn] and #mmnn take a
// data symbol the same way when no code label is nearer; a branch target never does.
DisassembledLine DisassembleOne(std::span<const uint8_t> image, uint32_t address, const DisassemblyNames& names = {});

// The same for bytes held apart from an image: bytes[0] is the byte at address.
DisassembledLine DisassembleBytes(std::span<const uint8_t> bytes, uint32_t address, const DisassemblyNames& names = {});

// A listing of count instructions from address `from` (0 for up to the image's end),
// starting with a .org line, that assembles back to the same bytes. With symbols it shows
// a "label:" line before each labelled instruction (bytes up to a label that would fall
// inside an instruction come out as .db, so the listing keeps step with the labels), and
// names the labels it refers to but does not show at its top as NAME = address.
std::string DisassembleListing(std::span<const uint8_t> image, uint32_t from, uint32_t count,
                               const SymbolTable* symbols = nullptr);

// The name of a symbol as written where `scope` is the global label in force.
std::string NameInScope(std::string_view name, std::string_view scope);
