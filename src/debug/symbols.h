// SPDX-License-Identifier: MIT
// The labels of a cartridge by address, and the symbol file that holds them beside the
// image (".sym"), written and read back. One "ADDRESS NAME" line per code label, the
// address in six hex digits, sorted by address; a local label is named owner.local. A data
// symbol (an equate that names an address in RAM or the I/O block) is written
// "ADDRESS NAME data"; a file without any reads as code labels only.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// Reads the line of text that starts at `at` into line, without its LF or CRLF, and moves
// `at` past it; false once the text is read. The one line reader of the debugger's text
// files (the symbol file, the listing).
inline bool NextTextLine(std::string_view text, std::size_t& at, std::string_view& line) {
  if (at >= text.size()) return false;
  std::size_t end = text.find('\n', at);
  if (end == std::string_view::npos) end = text.size();
  line = text.substr(at, end - at);
  at = end + 1;
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  return true;
}

// A code label (a place in the program) or a data symbol (a name for a variable or an
// I/O register: shown in memory operands, never as a branch target or a routine).
enum class SymbolKind : uint8_t { Code, Data };

struct Symbol {
  uint32_t address = 0;
  std::string name;  // "label", "owner.local", or ".local" for a local before any global
  SymbolKind kind = SymbolKind::Code;
};

// The owner part of a name ("" for a global and for ".local"), and whether it is local.
bool IsLocalName(std::string_view name);
std::string_view OwnerOf(std::string_view name);
// The part after the owner: ".local" for a local name, the whole name for a global.
std::string_view LocalPartOf(std::string_view name);

// A register or condition name of the instruction syntax (A, HL, NZ, ...): never a label.
bool IsReservedWord(std::string_view word);

// A name the assembler can define and refer to: an identifier, ".identifier", or
// "owner.identifier" whose owner is not a reserved word.
bool IsSymbolName(std::string_view name);

class SymbolTable {
 public:
  SymbolTable() = default;
  // Sorts by address; symbols at one address keep their order.
  explicit SymbolTable(std::vector<Symbol> symbols);

  // The code labels; every lookup below but Find and the Data ones is over these alone.
  const std::vector<Symbol>& symbols() const { return symbols_; }
  // The data symbols, sorted by address.
  const std::vector<Symbol>& data() const { return data_; }
  // Both, code labels first: what a symbol file of the table holds.
  std::vector<Symbol> AllSymbols() const;
  bool empty() const { return symbols_.empty() && data_.empty(); }

  // The address of a name (case as written), code label or data symbol, if the table holds it.
  std::optional<uint32_t> Find(std::string_view name) const;

  // The data symbol at or below address, at most `reach` below; null if none.
  const Symbol* DataAtOrBelow(uint32_t address, uint32_t reach = 0) const;

  // The symbols at exactly this address, in their order.
  std::span<const Symbol> At(uint32_t address) const;

  // The highest address at or below `address` that has symbols (with `limit` the lowest
  // address considered); nullopt if there is none.
  std::optional<uint32_t> AddressAtOrBelow(uint32_t address, uint32_t limit = 0) const;

  // The global label in force at an address: the last global at or below it ("" if none).
  std::string_view ScopeAt(uint32_t address) const;

  // The first address above `address` that has symbols, if any.
  std::optional<uint32_t> NextAddressAbove(uint32_t address) const;

 private:
  std::vector<Symbol> symbols_;
  std::vector<Symbol> data_;
  std::map<std::string, uint32_t, std::less<>> byName_;
  // For each symbol, the index of the last global at or before it (-1: none), so that
  // ScopeAt is one sorted search however many locals stand between.
  std::vector<int32_t> scopeIndex_;
};

// The symbol file's text: one "AAAAAA NAME" line each ("AAAAAA NAME data" for a data
// symbol), sorted by address (a stable sort: symbols at one address stay in the order given).
std::string FormatSymbolFile(std::vector<Symbol> symbols);

struct SymbolFileError {
  int line = 0;  // 1-based
  std::string message;
};

// Reads a symbol file's text. Blank lines and lines starting with ';' or '#' are skipped;
// a line is "ADDRESS NAME" (a code label) or "ADDRESS NAME data" (a data symbol).
// On the first bad line returns false with its number and why.
bool ParseSymbolFile(std::string_view text, SymbolTable& table, SymbolFileError& error);

// The largest symbol file read: far beyond the labels a 1 MiB image can hold.
constexpr std::size_t SymbolFileMaxBytes = 16u << 20;

// The symbol file that goes with an image: its name with the extension replaced by .sym
// (or .sym added when it has none).
std::string SymbolFileBeside(const std::string& imagePath);

// The labels for an image: the file named (namedPath), or else the one beside the image,
// which may be missing. Missing: no file beside it (table left empty, not an error).
// Failed: why says "PATH:LINE: error: MESSAGE" or "cannot read 'PATH': REASON".
enum class SymbolsRead { Read, Missing, Failed };
SymbolsRead ReadSymbolsFor(const std::string& imagePath, const std::string& namedPath, SymbolTable& table,
                           std::string& why);
