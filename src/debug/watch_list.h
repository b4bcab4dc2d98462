// SPDX-License-Identifier: MIT
// The debugger's watch list: expressions of registers, labels and memory ("[CONTRAST]",
// "HL+2", "word [$1F10]") and their values after each stop.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cpu/cpu.h"
#include "debug/registers.h"
#include "debug/symbols.h"

// Reads a byte of the address space as the CPU would (no side effects).
using ByteReader = std::function<uint8_t(uint32_t address)>;

// An expression: numbers, registers and flags, labels and data symbols (their addresses),
// "[x]" (the byte at x), "word [x]" (the 16-bit value at x and x+1, low byte first), "+",
// "-" and parentheses.
class Expression {
 public:
  uint32_t Evaluate(const CpuState& cpu, const ByteReader& read) const;
  uint32_t Evaluate(const Machine& m) const;

  // Whether the whole expression is a memory reference ("[x]", "word [x]"): a value can
  // then be stored there. Address() is where, width() how many bytes (1 or 2).
  bool NamesMemory() const { return !nodes_.empty() && (nodes_.back().kind == Kind::Byte || nodes_.back().kind == Kind::Word); }
  uint32_t Address(const CpuState& cpu, const ByteReader& read) const;
  int width() const { return !nodes_.empty() && nodes_.back().kind == Kind::Word ? 2 : 1; }
  // The hex digits its values are written with: 2 for a byte, 4 for a word or a 16-bit
  // register, 5 for an address or PC.
  int digits() const { return digits_; }

 private:
  friend class ExpressionParser;
  enum class Kind : uint8_t { Number, Register, Byte, Word, Add, Subtract, Negate };
  struct Node {
    Kind kind = Kind::Number;
    uint32_t value = 0;
    CpuRegister reg = CpuRegister::A;
    int left = -1, right = -1;  // operands, by index
  };
  uint32_t Value(int node, const CpuState& cpu, const ByteReader& read) const;

  std::vector<Node> nodes_;  // the root last
  int digits_ = 2;
};

// Parses text; on failure why says what is wrong.
std::optional<Expression> ParseExpression(std::string_view text, const SymbolTable* symbols, std::string& why);

// One entry of the list as the views show it.
struct WatchEntry {
  int id = 0;
  std::string text;                       // as given
  std::optional<Expression> expression;   // none when a load took away a name it used
  std::string error;                      // why there is no expression
  std::optional<uint32_t> value;          // when last looked at
  std::optional<uint32_t> atStop;         // at the last stop
  std::optional<uint32_t> previous;       // at the stop before the last one
  bool namesMemory = false;
  uint32_t address = 0;                   // where it names memory, when last looked at

  bool changed() const { return value && previous && *value != *previous; }
};

class WatchList {
 public:
  // Adds text; its id (from 1, not reused), or 0 with why when it does not parse.
  int Add(std::string_view text, const SymbolTable* symbols, std::string& why);
  bool Remove(int id);
  // The values now; at a stop (atStop) the last stop's become the previous ones. A watch
  // added while stopped takes its first value as that stop's.
  void Refresh(const Machine& m, bool atStop);
  // Parses every text again with other symbols (after a load).
  void Reparse(const SymbolTable* symbols);
  // Stores value where watch id names memory (RAM or an I/O register, as the CPU would);
  // false with why when it does not or the value does not fit.
  bool Store(int id, uint32_t value, Machine& m, std::string& why);
  const std::vector<WatchEntry>& entries() const { return entries_; }
  bool empty() const { return entries_.empty(); }

 private:
  std::vector<WatchEntry> entries_;
  int nextId_ = 1;
};

// "[CONTRAST] = $1F (31)", with " (was $1E)" when it changed since the stop before.
std::string FormatWatch(const WatchEntry& entry);
