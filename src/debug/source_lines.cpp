// SPDX-License-Identifier: MIT
// The listing's source lines.
#include "debug/source_lines.h"

#include <algorithm>
#include <cctype>

#include "debug/symbols.h"

namespace {

// The listing's columns: five hex digits, two blanks, up to eight "XX " groups (then
// "..." for more) padded to 26 characters, then the source.
constexpr std::size_t BytesColumn = 7;
// Column 33, from 7 + 26. Eight byte groups end at column 31, so a "..." after them runs to 34,
// one past this.
constexpr std::size_t SourceColumn = BytesColumn + 26;

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
}

}  // namespace

// The stable sort keeps listing order among lines at one address, so the erase keeps the earliest
// of them. At's binary search depends on this order.
SourceLines::SourceLines(std::vector<SourceLine> lines) : lines_(std::move(lines)) {
  std::stable_sort(lines_.begin(), lines_.end(), [](const SourceLine& a, const SourceLine& b) { return a.address < b.address; });
  lines_.erase(std::unique(lines_.begin(), lines_.end(),
                           [](const SourceLine& a, const SourceLine& b) { return a.address == b.address; }),
               lines_.end());
}

// The first line not below the address is a match only if it is equal, so an address in the middle
// of an instruction gives null.
const SourceLine* SourceLines::At(uint32_t address) const {
  auto it = std::lower_bound(lines_.begin(), lines_.end(), address,
                             [](const SourceLine& l, uint32_t a) { return l.address < a; });
  return it != lines_.end() && it->address == address ? &*it : nullptr;
}

SourceLines ParseListing(std::string_view text) {
  std::vector<SourceLine> out;
  int number = 0;
  std::size_t at = 0;
  std::string_view line;
  while (NextTextLine(text, at, line)) {
    // Counted before any line is skipped, so the stored number is the position in the listing
    // itself.
    ++number;
    if (line.size() < BytesColumn || line[5] != ' ' || line[6] != ' ') continue;
    uint32_t address = 0;
    bool hex = true;
    for (std::size_t i = 0; i < 5 && hex; ++i) {
      const int d = HexDigit(line[i]);
      hex = d >= 0;
      // A bad digit adds -1 as a huge unsigned value, which does no harm because the line is
      // dropped once hex is false.
      address = address * 16 + static_cast<uint32_t>(d);
    }
    if (!hex) continue;
    std::size_t pos = BytesColumn;
    uint32_t length = 0;
    // A group counts only with its trailing blank. "01204  A9 03" followed by padding gives length
    // 2, as the padding ends the loop.
    while (length < 8 && pos + 3 <= line.size() && HexDigit(line[pos]) >= 0 && HexDigit(line[pos + 1]) >= 0 &&
           line[pos + 2] == ' ') {
      ++length;
      pos += 3;
    }
    if (length == 0) continue;  // a .org line: an address, no bytes
    if (line.substr(pos, 3) == "...") pos += 3;
    // The later of the two columns is taken so that the last dot of a "..." after eight groups is
    // not read as source.
    std::string_view source = line.size() > std::max(pos, SourceColumn) ? line.substr(std::max(pos, SourceColumn)) : "";
    while (!source.empty() && std::isspace(static_cast<unsigned char>(source.back()))) source.remove_suffix(1);
    while (!source.empty() && std::isspace(static_cast<unsigned char>(source.front()))) source.remove_prefix(1);
    out.push_back({address, length, number, std::string(source)});
  }
  return SourceLines(std::move(out));
}

std::string ListingBeside(const std::string& imagePath) {
  const std::string sym = SymbolFileBeside(imagePath);
  // SymbolFileBeside returns a name ending in ".sym" on both its paths, so four characters can be
  // cut: "game.bin" gives "game.sym", then "game.lst".
  return sym.substr(0, sym.size() - 4) + ".lst";
}
