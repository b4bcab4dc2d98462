// SPDX-License-Identifier: MIT
// The disassembler: the table's syntax with the operand bytes filled in, and the labels.
#include "debug/disassembler.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

#include "cpu/instruction_table.h"

namespace {

std::string HexByte(uint32_t v) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "$%02X", v & 0xFF);
  return buf;
}
std::string HexWord(uint32_t v) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "$%04X", v & 0xFFFF);
  return buf;
}
// Addresses are cut to 20 bits and take five digits, so 0x12345 prints as $12345 and a bit above
// the twentieth is dropped.
std::string HexAddress(uint32_t v) {
  char buf[12];
  std::snprintf(buf, sizeof buf, "$%05X", v & 0xFFFFF);
  return buf;
}

// Labels are looked for at most this far below an address they name with an offset.
constexpr uint32_t MaxLabelOffset = 0xFF;

// A local label with no owner (".x", from before any global label) can be written only
// where no global label is in force: elsewhere ".x" would mean another routine's local.
bool Writable(std::string_view name, std::string_view scope) {
  return !(IsLocalName(name) && OwnerOf(name).empty() && !scope.empty());
}

// Keeps a reference to the DisassemblyNames it is given, so that object has to outlive it; Decode
// meets this by holding its Namer as a local.
class Namer {
 public:
  explicit Namer(const DisassemblyNames& names) : names_(names) {}

  // A name for value: the label at value, or (allowOffset) label+offset for one at most
  // MaxLabelOffset below; only labels at or below `highest` (what the operand can hold).
  bool Name(uint32_t value, bool allowOffset, uint32_t highest, std::string& text) const {
    const SymbolTable* table = names_.symbols;
    if (!table || table->empty()) return false;
    std::optional<uint32_t> at;
    if (allowOffset) {
      // The second argument is the lowest address accepted: for 0x1234 it is 0x1135. The test
      // keeps the unsigned subtraction from wrapping for values below 0xFF, where the search goes
      // down to 0.
      at = table->AddressAtOrBelow(value, value > MaxLabelOffset ? value - MaxLabelOffset : 0);
    } else if (!table->At(value).empty()) {
      at = value;
    }
    if (!at || *at > highest) return false;
    std::span<const Symbol> here = table->At(*at);
    // A local of the routine in force reads best, then a global, then any other.
    const Symbol* pick = nullptr;
    // Higher ranks win, and because the comparison below is strict, the first of two equally
    // ranked symbols stays picked.
    auto better = [&](const Symbol& s) {
      if (IsLocalName(s.name) && OwnerOf(s.name) == names_.scope) return 2;
      return IsLocalName(s.name) ? 0 : 1;
    };
    for (const Symbol& s : here) {
      if (Writable(s.name, names_.scope) && (!pick || better(s) > better(*pick))) pick = &s;
    }
    // Just the nearest labelled address is tried. When none of its names can be written here, the
    // value stays a number, even if a label further down would be in reach.
    if (!pick) return false;
    text = NameInScope(pick->name, names_.scope);
    if (value > *at) {
      char buf[16];
      std::snprintf(buf, sizeof buf, "+$%X", value - *at);
      text += buf;
    }
    // The full name is recorded, not the shortened text, because DisassembleListing compares this
    // set with the symbols' full names.
    if (names_.used) names_.used->insert(pick->name);
    return true;
  }

  // A memory operand's name: a data symbol (at most MaxLabelOffset below value with
  // allowOffset, else at value) when no code label lies nearer, else what Name gives.
  bool NameMemory(uint32_t value, bool allowOffset, std::string& text) const {
    const SymbolTable* table = names_.symbols;
    const Symbol* data = table ? table->DataAtOrBelow(value, allowOffset ? MaxLabelOffset : 0) : nullptr;
    if (!data || !Writable(data->name, names_.scope)) return Name(value, allowOffset, 0xFFFF, text);
    // A code label above the data symbol and at most value is nearer.
    const bool codeNearer = allowOffset ? table->AddressAtOrBelow(value, data->address + 1).has_value()
                                        : !table->At(value).empty();
    if (codeNearer) return Name(value, allowOffset, 0xFFFF, text);
    text = NameInScope(data->name, names_.scope);
    if (value > data->address) {
      char buf[16];
      std::snprintf(buf, sizeof buf, "+$%X", value - data->address);
      text += buf;
    }
    if (names_.used) names_.used->insert(data->name);
    return true;
  }

 private:
  const DisassemblyNames& names_;
};

}  // namespace

std::string NameInScope(std::string_view name, std::string_view scope) {
  if (IsLocalName(name) && OwnerOf(name) == scope) return std::string(LocalPartOf(name));
  return std::string(name);
}

// Splits at commas outside quotes and brackets, so "a,(b,c)" gives "a" and "(b,c)". Blank text
// gives no operands, but an empty piece beside a comma is kept as an empty string. Spaces stay in
// the pieces.
std::vector<std::string> SplitOperands(std::string_view text) {
  std::vector<std::string> out;
  if (std::all_of(text.begin(), text.end(), [](char c) { return std::isspace(static_cast<unsigned char>(c)); }))
    return out;
  std::string cur;
  int depth = 0;
  bool dq = false, sq = false;  // in a "string" or a 'c'haracter
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (dq || sq) {
      cur += c;
      // A backslash takes the next character along with it, so an escaped quote does not end the
      // string.
      if (c == '\\' && i + 1 < text.size()) cur += text[++i];
      else if (c == (dq ? '"' : '\'')) dq = sq = false;
      continue;
    }
    if (c == '"') dq = true;
    else if (c == '\'') sq = true;
    else if (c == '(' || c == '[') ++depth;
    else if (c == ')' || c == ']') --depth;
    else if (c == ',' && depth == 0) {
      out.push_back(std::move(cur));
      cur.clear();
      continue;
    }
    cur += c;
  }
  out.push_back(std::move(cur));
  return out;
}

// The syntax must not be null; Decode tests for that first. The mnemonic ends at the first space,
// and with no space there are no operands. Pieces are matched exactly, so one that differs even by
// a space stays a Literal and is printed as it stands.
void ParseInstructionSyntax(const char* syntax, std::string& mnemonic, std::vector<SyntaxOperand>& operands) {
  std::string s = syntax;
  std::size_t space = s.find(' ');
  mnemonic = s.substr(0, space);
  operands.clear();
  if (space == std::string::npos) return;
  for (const std::string& op : SplitOperands(std::string_view(s).substr(space + 1))) {
    SyntaxOperand p{OperandSlot::Literal, op};
    if (op == "#nn") p.slot = OperandSlot::Imm8;
    else if (op == "#mmnn") p.slot = OperandSlot::Imm16;
    else if (op == "rr") p.slot = OperandSlot::Rel8;
    else if (op == "qqrr") p.slot = OperandSlot::Rel16;
    else if (op == "[BR:ll]") p.slot = OperandSlot::Br;
    else if (op == "[nnnn]") p.slot = OperandSlot::Abs;
    else if (op == "[IX+dd]") p.slot = OperandSlot::IxDisp;
    else if (op == "[IY+dd]") p.slot = OperandSlot::IyDisp;
    else if (op == "[kk]") p.slot = OperandSlot::Vector;
    operands.push_back(p);
  }
}

namespace {

// The instruction at address, from bytes whose first one is at base.
DisassembledLine Decode(std::span<const uint8_t> bytes, uint32_t base, uint32_t address, const DisassemblyNames& names) {
  DisassembledLine out;
  out.address = address;
  // Held in 64 bits so that base plus size cannot wrap around.
  const uint64_t end = static_cast<uint64_t>(base) + bytes.size();
  // Gives -1 outside the bytes, which lets the checks below tell a missing byte from a real 0xFF.
  auto at = [&](uint32_t a) -> int { return a >= base && a < end ? bytes[a - base] : -1; };
  auto dataLine = [&](uint32_t n) {
    out.length = n;
    out.text = ".db ";
    for (uint32_t i = 0; i < n; ++i) {
      if (i) out.text += ',';
      out.text += HexByte(static_cast<uint32_t>(at(address + i)));
    }
    return out;
  };
  // A length of 0 tells the caller that there is no byte at this address; DisassembleListing ends
  // on it.
  if (at(address) < 0) return dataLine(0);
  uint8_t first = static_cast<uint8_t>(at(address));
  uint8_t prefix = 0, opcode = first;
  uint32_t head = 1;
  // These two bytes are prefixes: the opcode is the byte after, and operands then start two bytes
  // in instead of one. A prefix that is the last byte available becomes a lone .db.
  if (first == 0xCE || first == 0xCF) {
    if (at(address + 1) < 0) return dataLine(1);
    prefix = first;
    opcode = static_cast<uint8_t>(at(address + 1));
    head = 2;
  }
  const InstructionInfo& info = LookupInstruction(prefix, opcode);
  if (!info.syntax) return dataLine(head);
  // An instruction cut off by the end is written as data: three bytes long at 0xFE with the end at
  // 0x100, it gives a .db of two bytes.
  if (address + info.length > end) return dataLine(static_cast<uint32_t>(end - address));
  std::string mnemonic;
  std::vector<SyntaxOperand> patterns;
  ParseInstructionSyntax(info.syntax, mnemonic, patterns);
  const Namer namer(names);
  uint32_t pos = address + head;
  std::string text = mnemonic;
  for (std::size_t i = 0; i < patterns.size(); ++i) {
    text += i ? "," : " ";
    const SyntaxOperand& p = patterns[i];
    // Both bytes are read before the slot is known. Past the end they come from -1, but a slot
    // uses just the bytes that belong to it, and the length check above has shown those to exist.
    uint32_t b0 = static_cast<uint32_t>(at(pos));
    uint32_t word = b0 | (static_cast<uint32_t>(at(pos + 1)) << 8);
    std::string name;
    switch (p.slot) {
      case OperandSlot::Literal: text += p.literal; break;
      case OperandSlot::Imm8: text += "#" + HexByte(b0); pos += 1; break;
      case OperandSlot::Imm16:
        // An immediate is named only when a symbol lies exactly at its value, while the [nnnn]
        // operand below also accepts a label plus an offset.
        text += "#" + (namer.NameMemory(word, false, name) ? name : HexWord(word));
        pos += 2;
        break;
      case OperandSlot::Br: text += "[BR:" + HexByte(b0) + "]"; pos += 1; break;
      case OperandSlot::Vector: text += "[" + HexByte(b0) + "]"; pos += 1; break;
      case OperandSlot::Abs:
        text += "[" + (namer.NameMemory(word, true, name) ? name : HexWord(word)) + "]";
        pos += 2;
        break;
      case OperandSlot::IxDisp:
      case OperandSlot::IyDisp: {
        // The byte is signed and printed as sign and magnitude: 0xFE becomes -$02. Negating as an
        // int also lets 0x80 come out as -$80.
        int d = static_cast<int8_t>(b0);
        text += std::string(p.slot == OperandSlot::IxDisp ? "[IX" : "[IY") + (d < 0 ? "-" : "+") +
                HexByte(static_cast<uint32_t>(d < 0 ? -d : d)) + "]";
        pos += 1;
        break;
      }
      case OperandSlot::Rel8:
      case OperandSlot::Rel16: {
        uint32_t target;
        if (p.slot == OperandSlot::Rel8) {
          // The displacement counts from its own byte, so the target must be computed before pos
          // moves on. With pos at 0x101, 0x05 leads to 0x106 and 0xFE to 0x0FF.
          target = pos + static_cast<uint32_t>(static_cast<int32_t>(static_cast<int8_t>(b0)));
          pos += 1;
        } else {
          // The 16-bit displacement counts from its second byte, one past pos, hence the added 1.
          // With pos at 0x101 and word 0xFFFC, sv is 0xFFFD and the target is 0x0FE.
          uint32_t sv = word + 1;
          target = (sv & 0x8000) ? pos + sv - 0x10000 : pos + sv;
          pos += 2;
        }
        // Wraps the target within the 20-bit address space, so a branch back past 0 lands near
        // 0xFFFFF.
        target &= 0xFFFFF;
        text += namer.Name(target, true, 0xFFFFF, name) ? name : HexAddress(target);
        break;
      }
    }
  }
  out.length = info.length;
  out.text = text;
  return out;
}

}  // namespace

DisassembledLine DisassembleOne(std::span<const uint8_t> image, uint32_t address, const DisassemblyNames& names) {
  return Decode(image, 0, address, names);
}

// The first byte of the span is the one at address, whereas DisassembleOne indexes a whole image
// from 0.
DisassembledLine DisassembleBytes(std::span<const uint8_t> bytes, uint32_t address, const DisassemblyNames& names) {
  return Decode(bytes, address, address, names);
}

// A count of 0 lists to the end of the image. The body is built first, because the definitions
// that go above it depend on which names its operands used and which labels it showed.
std::string DisassembleListing(std::span<const uint8_t> image, uint32_t from, uint32_t count, const SymbolTable* symbols) {
  std::string body;
  std::set<std::string> used, shown;
  std::string scope;
  auto labelLines = [&](uint32_t address) {
    if (!symbols) return;
    for (const Symbol& s : symbols->At(address)) {
      if (!Writable(s.name, scope)) continue;
      body += NameInScope(s.name, scope) + ":\n";
      shown.insert(s.name);
      // A global label opens a new scope at once, so locals after it, even at the same address,
      // are judged and shortened against it.
      if (!IsLocalName(s.name)) scope = s.name;
    }
  };
  uint32_t address = from;
  bool reachedEnd = true;
  for (uint32_t n = 0; address < image.size(); ++n) {
    if (count != 0 && n >= count) {
      reachedEnd = false;
      break;
    }
    labelLines(address);
    DisassembledLine line = DisassembleOne(image, address, {symbols, scope, &used});
    if (line.length == 0) break;
    if (symbols) {
      // A label inside the instruction: the bytes before it are data.
      std::optional<uint32_t> next = symbols->NextAddressAbove(address);
      if (next && *next < address + line.length) {
        // Decoding again with the image cut at the label makes the instruction incomplete, so it
        // turns into .db. For three bytes at 0x200 and a label at 0x201, one byte is written, and
        // the next round starts at 0x201 and prints the label.
        DisassemblyNames none;
        line = DisassembleOne(image.first(*next), address, none);
      }
    }
    std::string hex;
    for (uint32_t i = 0; i < line.length; ++i) {
      char buf[4];
      std::snprintf(buf, sizeof buf, "%02X", image[address + i]);
      if (i) hex += ' ';
      hex += buf;
    }
    std::string text = "    " + line.text;
    // Pads short lines to 30 columns so the comments line up; longer text is never cut.
    text.resize(std::max<std::size_t>(text.size(), 30), ' ');
    char addr[8];
    std::snprintf(addr, sizeof addr, "%05X", address);
    body += text + " ; " + addr + "  " + hex + "\n";
    address += line.length;
  }
  // Labels just past the last byte (the end of the code) still belong to the listing.
  if (reachedEnd && address == image.size()) labelLines(address);

  std::string head;
  if (symbols) {
    for (const Symbol& s : symbols->AllSymbols()) {
      // Names used by operands but not defined as labels in the body, such as a target before
      // from, get an equate so that the listing defines them.
      if (used.count(s.name) && !shown.count(s.name)) head += s.name + " = " + HexAddress(s.address) + "\n";
    }
  }
  return head + "    .org " + HexAddress(from) + "\n" + body;
}
