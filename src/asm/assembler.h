// The assembler and the disassembler for cartridge images, both driven by the CPU's
// instruction table. Plain C++; the zantivar-asm program wraps them.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

struct AsmError {
  std::string file;
  int line = 0;    // 1-based
  int column = 0;  // 1-based
  std::string message;
};

// "file:line:column: error: message"
std::string FormatAsmError(const AsmError& error);

// Reads a whole file; false if it cannot be read. Tests replace it with an in-memory map.
using AsmFileReader = std::function<bool(const std::string& path, std::string& contents)>;
bool ReadFileFromDisk(const std::string& path, std::string& contents);

struct AsmResult {
  bool ok = false;
  std::vector<uint8_t> image;   // file offset N = address N; gaps are 0
  std::vector<AsmError> errors;
  std::string listing;          // addresses, bytes and source side by side
};

// Assembles the source file at path (and what it includes) into an address-space image.
AsmResult Assemble(const std::string& path, const AsmFileReader& reader = ReadFileFromDisk);

// One decoded instruction (or a .db line for bytes that are not an instruction).
struct DisassembledLine {
  uint32_t address = 0;
  uint32_t length = 0;
  std::string text;  // in the assembler's syntax, targets as absolute addresses
};

DisassembledLine DisassembleOne(const std::vector<uint8_t>& image, uint32_t address);

// A listing of count instructions from address `from` (0 for up to the image's end),
// starting with a .org line, that assembles back to the same bytes.
std::string DisassembleListing(const std::vector<uint8_t>& image, uint32_t from, uint32_t count);
