// SPDX-License-Identifier: MIT
// The assembler and the disassembler for cartridge images, both driven by the CPU's
// instruction table. Plain C++; the zantivar-asm program wraps them.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "debug/disassembler.h"
#include "debug/symbols.h"
#include "files/path_clash.h"

struct AsmError {
  std::string file;
  int line = 0;    // 1-based
  int column = 0;  // 1-based
  std::string message;
};

// "file:line:column: error: message"
std::string FormatAsmError(const AsmError& error);

// Reads a whole regular file of at most 16 MiB; false if it cannot be read (a directory,
// a FIFO, a device, a larger file). A reader that fails because the file is larger leaves
// ReaderTooLarge in contents, so that the error says so. Tests replace it with an
// in-memory map. The sum of all the files one assembly reads is held to 16 MiB as well.
using AsmFileReader = std::function<bool(const std::string& path, std::string& contents)>;
inline constexpr const char* ReaderTooLarge = "larger than 16 MiB";
bool ReadFileFromDisk(const std::string& path, std::string& contents);

struct AsmResult {
  bool ok = false;
  std::vector<uint8_t> image;   // file offset N = address N; gaps are 0
  std::vector<AsmError> errors;
  std::string listing;          // addresses, bytes and source side by side
  std::vector<Symbol> labels;   // every label (no equates) as defined, locals as owner.local
  // Every file the assembly read, once each, in the order first read: "the source",
  // ".include" or ".incbin", and the path as resolved.
  std::vector<NamedFile> inputs;
  // The equates whose values are addresses in RAM or the I/O block, as data symbols, in
  // the order defined.
  std::vector<Symbol> data;
};

// Assembles the source file at path (and what it includes) into an address-space image.
AsmResult Assemble(const std::string& path, const AsmFileReader& reader = ReadFileFromDisk);

// The disassembler (DisassembleOne, DisassembleListing) is in debug/disassembler.h.
