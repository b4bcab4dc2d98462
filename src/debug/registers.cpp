// SPDX-License-Identifier: MIT
// Registers by name, numbers, addresses and conditions.
#include "debug/registers.h"

#include <cctype>
#include <cstdio>

#include "bus/memory.h"
#include "cpu/operands.h"

namespace {

// Connects the debugger's text with the CPU state: register names, numbers, addresses and
// conditions. One table gives each register its name and largest value, while ReadRegister and
// WriteRegister hold the matching rules for where it lives in the state. ParseCondition combines
// the name, address and number parsers into a Condition, which Holds later evaluates against the
// machine and Text writes out again. Parsers report failure as an empty optional, and those that
// take an error string also fill it with the reason.
struct RegisterEntry {
  const char* name;
  CpuRegister reg;
  // Serves both as the mask for writes and as the limit for condition values, so it must have all
  // its low bits set.
  uint32_t max;
};

// The rows must stand in the order of the CpuRegister values, because EntryOf uses the value as an
// index.
constexpr RegisterEntry Registers[] = {
    {"A", CpuRegister::A, 0xFF},       {"B", CpuRegister::B, 0xFF},     {"L", CpuRegister::L, 0xFF},
    {"H", CpuRegister::H, 0xFF},       {"BA", CpuRegister::BA, 0xFFFF}, {"HL", CpuRegister::HL, 0xFFFF},
    {"IX", CpuRegister::IX, 0xFFFF},   {"IY", CpuRegister::IY, 0xFFFF}, {"SP", CpuRegister::SP, 0xFFFF},
    {"PC", CpuRegister::PC, 0xFFFFF},  {"BR", CpuRegister::BR, 0xFF},   {"SC", CpuRegister::SC, 0xFF},
    {"EP", CpuRegister::EP, 0xFF},     {"XP", CpuRegister::XP, 0xFF},   {"YP", CpuRegister::YP, 0xFF},
    {"Z", CpuRegister::Z, 1},          {"C", CpuRegister::C, 1},        {"V", CpuRegister::V, 1},
    {"N", CpuRegister::N, 1},
};

const RegisterEntry& EntryOf(CpuRegister reg) { return Registers[static_cast<int>(reg)]; }

bool SameIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (std::toupper(static_cast<unsigned char>(a[i])) != std::toupper(static_cast<unsigned char>(b[i]))) return false;
  }
  return true;
}

// Meant for the four flags only: any other register would fall to the default and be taken for N.
uint32_t FlagBit(CpuRegister reg) {
  switch (reg) {
    case CpuRegister::Z: return FlagZ;
    case CpuRegister::C: return FlagC;
    case CpuRegister::V: return FlagV;
    default: return FlagN;
  }
}

// The result is a view into the caller's characters, so they must outlive it. Blank text becomes
// an empty view.
std::string_view Trim(std::string_view s) {
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
  return s;
}

std::optional<uint32_t> Digits(std::string_view s, int base) {
  // The length limit keeps v far from overflowing 64 bits. Ten decimal digits can still exceed 32
  // bits, so 4294967296 gets through here and is refused after the loop. Leading zeros count
  // towards the limit.
  if (s.empty() || s.size() > (base == 16 ? 8u : 10u)) return std::nullopt;
  uint64_t v = 0;
  for (char ch : s) {
    int c = std::tolower(static_cast<unsigned char>(ch));
    // 99 stands for a character that is no digit and fails in either base; a letter such as 'a'
    // becomes 10, which fails only in base 10.
    int d = std::isdigit(c) ? c - '0' : (c >= 'a' && c <= 'f') ? c - 'a' + 10 : 99;
    if (d >= base) return std::nullopt;
    v = v * static_cast<uint64_t>(base) + static_cast<uint64_t>(d);
  }
  if (v > 0xFFFFFFFFull) return std::nullopt;
  return static_cast<uint32_t>(v);
}

bool IsHexPrefixed(std::string_view s) { return s.rfind("0x", 0) == 0 || s.rfind("0X", 0) == 0 || s.rfind('$', 0) == 0; }

// Call this only after IsHexPrefixed has said yes, since it reads s[0] unchecked. A bare "$"
// leaves an empty view, which Digits refuses.
std::string_view HexDigitsOf(std::string_view s) { return s.substr(s[0] == '$' ? 1 : 2); }

}  // namespace

std::optional<CpuRegister> FindRegister(std::string_view name) {
  for (const RegisterEntry& e : Registers) {
    if (SameIgnoringCase(name, e.name)) return e.reg;
  }
  return std::nullopt;
}

const char* RegisterName(CpuRegister reg) { return EntryOf(reg).name; }

uint32_t RegisterMax(CpuRegister reg) { return EntryOf(reg).max; }

uint32_t ReadRegister(const CpuState& s, CpuRegister reg) {
  switch (reg) {
    case CpuRegister::A: return RegA(s);
    case CpuRegister::B: return RegB(s);
    case CpuRegister::L: return RegL(s);
    case CpuRegister::H: return RegH(s);
    case CpuRegister::BA: return s.BA & 0xFFFF;
    // The index fields also hold a page byte above their 16 bits: with s.HL at $012345, HL reads
    // $2345 and EP reads $01.
    case CpuRegister::HL: return s.HL & 0xFFFF;
    case CpuRegister::IX: return s.IX & 0xFFFF;
    case CpuRegister::IY: return s.IY & 0xFFFF;
    case CpuRegister::SP: return s.SP;
    case CpuRegister::PC: return s.PC;
    // BR is kept shifted up by eight bits: the register value $20 is stored as $2000, and
    // WriteRegister shifts it back up.
    case CpuRegister::BR: return s.BR >> 8;
    case CpuRegister::SC: return s.SC;
    case CpuRegister::EP: return (s.HL >> 16) & 0xFF;
    case CpuRegister::XP: return (s.IX >> 16) & 0xFF;
    case CpuRegister::YP: return (s.IY >> 16) & 0xFF;
    default: return (s.SC & FlagBit(reg)) ? 1 : 0;
  }
}

void WriteRegister(CpuState& s, CpuRegister reg, uint32_t value) {
  // Excess bits are dropped, not refused: $1FF written to A becomes $FF. For a flag only bit 0
  // counts, so writing 2 clears it.
  value &= RegisterMax(reg);
  switch (reg) {
    case CpuRegister::A: SetA(s, value); break;
    case CpuRegister::B: SetB(s, value); break;
    case CpuRegister::L: SetL(s, value); break;
    case CpuRegister::H: SetH(s, value); break;
    case CpuRegister::BA: s.BA = value; break;
    case CpuRegister::HL: SetLow16(s.HL, value); break;
    case CpuRegister::IX: SetLow16(s.IX, value); break;
    case CpuRegister::IY: SetLow16(s.IY, value); break;
    case CpuRegister::SP: s.SP = value; break;
    case CpuRegister::PC: s.PC = value; break;
    case CpuRegister::BR: s.BR = value << 8; break;
    case CpuRegister::SC: s.SC = value; break;
    case CpuRegister::EP: SetPage(s.HL, value); break;
    case CpuRegister::XP: SetPage(s.IX, value); break;
    case CpuRegister::YP: SetPage(s.IY, value); break;
    // Only the flag's own bit changes; the rest of SC is kept.
    default: s.SC = value ? (s.SC | FlagBit(reg)) : (s.SC & ~FlagBit(reg)); break;
  }
}

std::optional<uint32_t> ParseNumber(std::string_view text) {
  if (text.empty()) return std::nullopt;
  // The prefix alone decides the base: "$10" is 16 and "10" is 10.
  if (IsHexPrefixed(text)) return Digits(HexDigitsOf(text), 16);
  return Digits(text, 10);
}

std::optional<uint32_t> ParseAddress(std::string_view text, const SymbolTable* symbols, std::string& error) {
  if (text.empty()) {
    error = "missing address";
    return std::nullopt;
  }
  // Hex is settled before labels are looked at, so a malformed "$12G" is an error and is never
  // tried as a label. The size of the address is not checked against the address space here;
  // ParseCondition does that itself.
  if (IsHexPrefixed(text)) {
    std::optional<uint32_t> v = Digits(HexDigitsOf(text), 16);
    if (!v) error = "bad hex address '" + std::string(text) + "'";
    return v;
  }
  if (symbols) {
    if (std::optional<uint32_t> v = symbols->Find(text)) return v;
  }
  // The lookup has already failed, and this only chooses the message: bare digits get a hint about
  // the hex prefix, since they are not read as decimal.
  if (std::isdigit(static_cast<unsigned char>(text[0])))
    error = "write an address in hex as 0x" + std::string(text) + " or $" + std::string(text) + ", or give a label";
  else
    error = "no label '" + std::string(text) + "'";
  return std::nullopt;
}

uint32_t ChangedRegisters(const CpuState& before, const CpuState& after) {
  uint32_t changed = 0;
  // N must remain the last register for the loop to cover them all. Bit r stands for the register
  // numbered r, and registers that share storage are each marked: a change of Z sets the bits of
  // both Z and SC.
  for (unsigned r = 0; r <= static_cast<unsigned>(CpuRegister::N); ++r) {
    const CpuRegister reg = static_cast<CpuRegister>(r);
    if (ReadRegister(before, reg) != ReadRegister(after, reg)) changed |= 1u << r;
  }
  return changed;
}

bool Condition::Holds(const Machine& m) const {
  const CpuState& s = m.Cpu;
  // The left side is read afresh on each call, and all the comparisons are unsigned.
  const uint32_t left = onByte ? ReadMemory(m, address) : ReadRegister(s, reg);
  switch (op) {
    case CompareOp::Equal: return left == value;
    case CompareOp::NotEqual: return left != value;
    case CompareOp::Less: return left < value;
    case CompareOp::LessEqual: return left <= value;
    case CompareOp::Greater: return left > value;
    case CompareOp::GreaterEqual: return left >= value;
  }
  return false;
}

std::string Condition::Text() const {
  // Indexed by CompareOp, so the order must follow that enum.
  static const char* const Ops[] = {"==", "!=", "<", "<=", ">", ">="};
  char buf[48];
  // The value is written in decimal and the address in hex, forms that ParseCondition reads back.
  // A label the address was given by is not shown.
  if (onByte)
    std::snprintf(buf, sizeof buf, "[$%05X]%s%u", address, Ops[static_cast<int>(op)], value);
  else
    std::snprintf(buf, sizeof buf, "%s%s%u", RegisterName(reg), Ops[static_cast<int>(op)], value);
  return buf;
}

std::optional<Condition> ParseCondition(std::string_view text, const SymbolTable* symbols, std::string& error) {
  text = Trim(text);
  // The two-character operators must come before "<" and ">". In "A<=5" both "<=" and "<" are
  // found at position 1, and the strict comparison below keeps the first one tried.
  static const std::pair<const char*, CompareOp> Ops[] = {
      {"==", CompareOp::Equal},     {"!=", CompareOp::NotEqual}, {"<=", CompareOp::LessEqual},
      {">=", CompareOp::GreaterEqual}, {"<", CompareOp::Less},     {">", CompareOp::Greater},
  };
  std::size_t at = std::string_view::npos, length = 0;
  Condition c;
  for (const auto& [word, op] : Ops) {
    std::size_t found = text.find(word);
    // The leftmost operator wins, whatever its place in the table.
    if (found != std::string_view::npos && found < at) {
      at = found;
      length = std::char_traits<char>::length(word);
      c.op = op;
    }
  }
  if (at == std::string_view::npos) {
    error = "expected a comparison (== != < <= > >=) in '" + std::string(text) + "'";
    return std::nullopt;
  }
  std::string_view left = Trim(text.substr(0, at));
  std::string_view right = Trim(text.substr(at + length));
  if (!left.empty() && left.front() == '[') {
    // A lone "[" fails here too, so the size() - 2 below cannot wrap.
    if (left.back() != ']') {
      error = "missing ']' in '" + std::string(left) + "'";
      return std::nullopt;
    }
    std::optional<uint32_t> address = ParseAddress(Trim(left.substr(1, left.size() - 2)), symbols, error);
    if (!address) return std::nullopt;
    if (*address > AddressMask) {
      error = "address out of range";
      return std::nullopt;
    }
    c.onByte = true;
    c.address = *address;
    std::string_view inner = Trim(left.substr(1, left.size() - 2));
    // The label is remembered only when the address was written as one; for a hex address
    // addressLabel is left alone.
    if (!IsHexPrefixed(inner)) c.addressLabel = std::string(inner);
  } else {
    std::optional<CpuRegister> reg = FindRegister(left);
    if (!reg) {
      error = "no register '" + std::string(left) + "'";
      return std::nullopt;
    }
    c.reg = *reg;
  }
  std::optional<uint32_t> value = ParseNumber(right);
  if (!value) {
    error = "bad number '" + std::string(right) + "'";
    return std::nullopt;
  }
  // The limit follows the left side, a byte or the chosen register, so "A==256" is refused instead
  // of becoming a condition that can never hold.
  const uint32_t max = c.onByte ? 0xFF : RegisterMax(c.reg);
  if (*value > max) {
    error = "value out of range: " + std::string(right);
    return std::nullopt;
  }
  c.value = *value;
  return c;
}
