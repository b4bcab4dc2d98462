// SPDX-License-Identifier: MIT
// The symbol table and its file.
#include "debug/symbols.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <set>

#include "files/files.h"

namespace {

// Reads, checks, stores and writes labels, and answers lookups by name and by address.
// ReadSymbolsFor picks a path and loads the text, ParseSymbolFile turns it into a list of checked,
// unique names, and the SymbolTable constructor splits that list into code and data and sorts
// each. The address lookups are binary searches that rely on that sorting, while Find uses a
// separate name map. FormatSymbolFile writes lines in the form the parser accepts.
bool IsIdentStart(char c) { return std::isalpha(static_cast<unsigned char>(c)) || c == '_'; }
bool IsIdentChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

bool IsIdentifier(std::string_view s) {
  if (s.empty() || !IsIdentStart(s[0])) return false;
  return std::all_of(s.begin(), s.end(), IsIdentChar);
}

// Text from a file for a message on a terminal: control bytes (an escape sequence, a NUL
// that would cut the message) and DEL shown as \xNN.
std::string Printable(std::string_view text) {
  std::string out;
  for (char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    // The byte is unsigned here, so bytes from 0x80 up, such as UTF-8 text, pass through
    // unchanged. An escape byte becomes the four characters \x1b.
    if (byte < 0x20 || byte == 0x7F) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\x%02x", byte);
      out += escaped;
    } else {
      out += c;
    }
  }
  return out;
}

bool SameWordIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (std::toupper(static_cast<unsigned char>(a[i])) != std::toupper(static_cast<unsigned char>(b[i]))) return false;
  }
  return true;
}

}  // namespace

// Case is ignored, so "nz" is refused as a label just like "NZ", although label lookups themselves
// respect case.
bool IsReservedWord(std::string_view word) {
  static constexpr std::string_view Words[] = {"A",  "B",  "L",  "H",  "BA", "HL", "IX", "IY", "SP", "BR", "SC",
                                               "EP", "XP", "YP", "NB", "IP", "ALL", "ALE", "PC", "C",  "NC", "Z",
                                               "NZ", "LT", "LE", "GT", "GE", "V",  "NV", "P",  "M"};
  for (std::string_view w : Words) {
    if (SameWordIgnoringCase(word, w)) return true;
  }
  return false;
}

bool IsLocalName(std::string_view name) { return name.find('.') != std::string_view::npos; }

// Splits at the first dot: "main.loop" gives "main", and both "main" and ".loop" give an empty
// view. The result points into the caller's text.
std::string_view OwnerOf(std::string_view name) {
  std::size_t dot = name.find('.');
  return dot == std::string_view::npos ? std::string_view() : name.substr(0, dot);
}

std::string_view LocalPartOf(std::string_view name) {
  std::size_t dot = name.find('.');
  return dot == std::string_view::npos ? name : name.substr(dot);
}

// A second dot fails, since "a.b.c" leaves "b.c" as the local part and a dot is no identifier
// character. The local part may start with a digit or be a reserved word: "main.1" and "main.A"
// pass, "A.loop" does not.
bool IsSymbolName(std::string_view name) {
  std::size_t dot = name.find('.');
  if (dot == std::string_view::npos) return IsIdentifier(name) && !IsReservedWord(name);
  std::string_view owner = name.substr(0, dot);
  std::string_view local = name.substr(dot + 1);
  // The local part follows the assembler's rule for ".name": identifier characters.
  if (local.empty() || !std::all_of(local.begin(), local.end(), IsIdentChar)) return false;
  return owner.empty() || (IsIdentifier(owner) && !IsReservedWord(owner));
}

SymbolTable::SymbolTable(std::vector<Symbol> symbols) {
  for (Symbol& s : symbols) {
    // The name is copied into the map before the symbol is moved away below. emplace keeps the
    // first address if a name comes twice.
    byName_.emplace(s.name, s.address);
    (s.kind == SymbolKind::Data ? data_ : symbols_).push_back(std::move(s));
  }
  auto byAddress = [](const Symbol& a, const Symbol& b) { return a.address < b.address; };
  std::stable_sort(symbols_.begin(), symbols_.end(), byAddress);
  std::stable_sort(data_.begin(), data_.end(), byAddress);
  // Runs parallel to symbols_, so it has to be filled after the sort; any later reordering would
  // make its indexes wrong.
  scopeIndex_.resize(symbols_.size());
  int32_t global = -1;
  // For main, main.a, next the indexes become 0, 0, 2. Locals ahead of the first global get -1.
  for (std::size_t i = 0; i < symbols_.size(); ++i) {
    if (!IsLocalName(symbols_[i].name)) global = static_cast<int32_t>(i);
    scopeIndex_[i] = global;
  }
}

std::vector<Symbol> SymbolTable::AllSymbols() const {
  std::vector<Symbol> all = symbols_;
  all.insert(all.end(), data_.begin(), data_.end());
  return all;
}

// Only the nearest data symbol below is tried, the last one if several share its address. With a
// symbol at 0x1500, address 0x1503 is matched at reach 3 but not at reach 2.
const Symbol* SymbolTable::DataAtOrBelow(uint32_t address, uint32_t reach) const {
  auto hi = std::upper_bound(data_.begin(), data_.end(), address, [](uint32_t a, const Symbol& s) { return a < s.address; });
  if (hi == data_.begin()) return nullptr;
  const Symbol& s = *std::prev(hi);
  // The subtraction can't wrap, because the search has already put s at or below address.
  return address - s.address <= reach ? &s : nullptr;
}

std::optional<uint32_t> SymbolTable::Find(std::string_view name) const {
  // The map's transparent comparison lets a string_view be looked up without building a string.
  auto it = byName_.find(name);
  if (it == byName_.end()) return std::nullopt;
  return it->second;
}

// The span points into symbols_, so it must not outlive the table or an assignment to it. An
// address without labels gives an empty span.
std::span<const Symbol> SymbolTable::At(uint32_t address) const {
  auto lo = std::lower_bound(symbols_.begin(), symbols_.end(), address,
                             [](const Symbol& s, uint32_t a) { return s.address < a; });
  auto hi = std::upper_bound(lo, symbols_.end(), address, [](uint32_t a, const Symbol& s) { return a < s.address; });
  return {symbols_.data() + (lo - symbols_.begin()), static_cast<std::size_t>(hi - lo)};
}

std::optional<uint32_t> SymbolTable::AddressAtOrBelow(uint32_t address, uint32_t limit) const {
  auto hi = std::upper_bound(symbols_.begin(), symbols_.end(), address,
                             [](uint32_t a, const Symbol& s) { return a < s.address; });
  if (hi == symbols_.begin()) return std::nullopt;
  uint32_t found = std::prev(hi)->address;
  // Testing the nearest address is enough: if it is under the limit, so are all those before it.
  if (found < limit) return std::nullopt;
  return found;
}

std::string_view SymbolTable::ScopeAt(uint32_t address) const {
  auto hi = std::upper_bound(symbols_.begin(), symbols_.end(), address,
                             [](uint32_t a, const Symbol& s) { return a < s.address; });
  // The last global at or below the address; among several at one address, the last.
  if (hi == symbols_.begin()) return {};
  // hi is one past the last symbol at or below the address, hence the -1. The entry there already
  // names the global, even when that symbol is a local.
  const int32_t global = scopeIndex_[static_cast<std::size_t>(hi - symbols_.begin()) - 1];
  return global < 0 ? std::string_view() : std::string_view(symbols_[static_cast<std::size_t>(global)].name);
}

// upper_bound passes over all the symbols at the address itself, so the result is strictly greater
// and a caller can step from one labelled address to the next.
std::optional<uint32_t> SymbolTable::NextAddressAbove(uint32_t address) const {
  auto hi = std::upper_bound(symbols_.begin(), symbols_.end(), address,
                             [](uint32_t a, const Symbol& s) { return a < s.address; });
  if (hi == symbols_.end()) return std::nullopt;
  return hi->address;
}

std::string FormatSymbolFile(std::vector<Symbol> symbols) {
  std::stable_sort(symbols.begin(), symbols.end(), [](const Symbol& a, const Symbol& b) { return a.address < b.address; });
  std::string out;
  for (const Symbol& s : symbols) {
    char address[16];
    // The mask keeps the field at six digits, the most ParseSymbolFile takes: 0x1204 is written as
    // "001204 ". The sort above uses the unmasked address.
    std::snprintf(address, sizeof address, "%06X ", s.address & 0xFFFFFF);
    out += address;
    out += s.name;
    if (s.kind == SymbolKind::Data) out += " data";
    out += '\n';
  }
  return out;
}

// The table is assigned only after the last line has passed, so a failed parse leaves the caller's
// table as it was.
bool ParseSymbolFile(std::string_view text, SymbolTable& table, SymbolFileError& error) {
  std::vector<Symbol> symbols;
  std::set<std::string, std::less<>> names;
  int number = 0;
  // Returns false so that each check can report and leave in one statement; number is captured by
  // reference and holds the current line.
  auto fail = [&](std::string message) {
    error.line = number;
    error.message = std::move(message);
    return false;
  };
  std::size_t at = 0;
  std::string_view line;
  while (NextTextLine(text, at, line)) {
    ++number;
    std::size_t b = 0;
    while (b < line.size() && (line[b] == ' ' || line[b] == '\t')) ++b;
    std::size_t e = line.size();
    while (e > b && (line[e - 1] == ' ' || line[e - 1] == '\t')) --e;
    line = line.substr(b, e - b);
    if (line.empty() || line[0] == ';' || line[0] == '#') continue;

    std::size_t digits = 0;
    uint32_t address = 0;
    while (digits < line.size() && std::isxdigit(static_cast<unsigned char>(line[digits]))) {
      // Checked before a seventh digit is taken, so "0001204" is refused even though its value
      // would fit.
      if (digits == 6) return fail("address longer than six hex digits");
      char c = static_cast<char>(std::tolower(static_cast<unsigned char>(line[digits])));
      address = address * 16 + static_cast<uint32_t>(std::isdigit(static_cast<unsigned char>(c)) ? c - '0' : c - 'a' + 10);
      ++digits;
    }
    if (digits == 0) return fail("expected a hex address at the start of the line");
    std::size_t gap = digits;
    while (gap < line.size() && (line[gap] == ' ' || line[gap] == '\t')) ++gap;
    // No blank was found: "12G4" stopped at a character that isn't hex, while "1204" simply ended.
    if (gap == digits) return fail(gap < line.size() ? "expected a blank after the address" : "missing name after the address");
    std::string_view name = line.substr(gap);
    SymbolKind kind = SymbolKind::Code;
    // "NAME data": a data symbol. Anything else after a blank is part of a (bad) name.
    const std::size_t blank = name.find_first_of(" \t");
    if (blank != std::string_view::npos) {
      std::string_view after = name.substr(blank);
      while (!after.empty() && (after.front() == ' ' || after.front() == '\t')) after.remove_prefix(1);
      if (after == "data") {
        name = name.substr(0, blank);
        kind = SymbolKind::Data;
      }
    }
    // A blank left in the name fails here too, so "1204 loop code" reports the bad name 'loop
    // code'.
    if (!IsSymbolName(name)) return fail("bad name '" + Printable(name) + "'");
    // Code and data names share one set, compared with case, so Find has a single answer for each
    // name in a parsed file.
    if (!names.emplace(name).second) return fail("duplicate name '" + Printable(name) + "'");
    symbols.push_back({address, std::string(name), kind});
  }
  table = SymbolTable(std::move(symbols));
  return true;
}

std::string SymbolFileBeside(const std::string& imagePath) {
  std::size_t slash = imagePath.find_last_of('/');
  std::size_t dot = imagePath.find_last_of('.');
  // A dot counts as an extension only inside the file name and not as its first character:
  // "roms.d/game" gives "roms.d/game.sym" and "roms/.game" gives "roms/.game.sym", but
  // "roms/game.bin" gives "roms/game.sym".
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash) || dot == slash + 1 ||
      (slash == std::string::npos && dot == 0))
    return imagePath + ".sym";
  return imagePath.substr(0, dot) + ".sym";
}

SymbolsRead ReadSymbolsFor(const std::string& imagePath, const std::string& namedPath, SymbolTable& table,
                           std::string& why) {
  const bool named = !namedPath.empty();
  const std::string path = named ? namedPath : SymbolFileBeside(imagePath);
  std::string text;
  const FileResult read = ReadWholeFile(path, SymbolFileMaxBytes, text);
  if (!read) {
    // Absence is acceptable only for the guessed path; a file the user named must exist. Neither
    // why nor table is touched here.
    if (!named && read.error == FileError::NotFound) return SymbolsRead::Missing;
    why = "cannot read '" + Printable(path) + "': " + FileErrorText(read, SymbolFileMaxBytes);
    return SymbolsRead::Failed;
  }
  SymbolFileError error;
  if (!ParseSymbolFile(text, table, error)) {
    // The path is escaped here; the parser has already escaped the names it quotes in its message.
    why = Printable(path) + ":" + std::to_string(error.line) + ": error: " + error.message;
    return SymbolsRead::Failed;
  }
  return SymbolsRead::Read;
}
