// SPDX-License-Identifier: MIT
// The I/O register view.
#include "debug/io_registers.h"

#include <cctype>
#include <cstdio>

#include "bus/memory.h"
#include "debug/registers.h"
#include "machine/frame.h"

namespace {

// Builds a readable picture of the I/O registers from one static table. ReadIoRegisters walks the
// table, fetches each register's value and has Meaning put it into words, for which Meaning may
// also consult neighbouring registers or the LCD state in the machine. FormatIoRegisters works
// from the finished rows alone, so it prints the moment at which they were read. FindIoRegister
// searches the same table, and the pointer it returns stays valid because the table is never
// rebuilt.
std::string Hex(uint32_t v, int digits) {
  char buf[16];
  // digits is a minimum width: Hex(0x40, 4) gives "$0040", while a value needing more digits is
  // printed in full.
  std::snprintf(buf, sizeof buf, "$%0*X", digits, v);
  return buf;
}

bool SameIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    // The casts matter because toupper is undefined for negative values, which a plain char may
    // hold.
    if (std::toupper(static_cast<unsigned char>(a[i])) != std::toupper(static_cast<unsigned char>(b[i]))) return false;
  }
  return true;
}

// value is the byte already read for this row. Where a quantity spans several registers, the other
// bytes come straight from mem, and an address without a case yields an empty text.
std::string Meaning(const Machine& m, uint32_t address, uint8_t value) {
  const uint8_t* mem = m.EmuMemory;
  switch (address) {
    case RegTimer24Control:
    case RegTimer8Control: return value & 0x01 ? "running (bit 1 written clears the count)" : "stopped (bit 0 runs it, bit 1 clears it)";
    case RegTimer24Low:
    case RegTimer24Mid:
    case RegTimer24High: {
      // Each of the three rows shows the whole count, not its own byte: low $34, mid $12 and high
      // $01 make $011234, printed with its decimal form 70196.
      const uint32_t count = mem[RegTimer24Low] | mem[RegTimer24Mid] << 8 | mem[RegTimer24High] << 16;
      return "count " + Hex(count, 6) + " (" + std::to_string(count) + "), one step every 256 slices";
    }
    case RegTimer8: return "count " + std::to_string(value) + ", one step a slice";
    case RegKeys: {
      static const char* const Names[8] = {"A", "B", "C", "Up", "Down", "Left", "Right", "Power"};
      std::string held;
      for (int bit = 0; bit < 8; ++bit) {
        // A clear bit means a held key: $F6 has bits 0 and 3 clear, which gives "held: A, Up
        // (active low)".
        if (!(value & (1 << bit))) held += std::string(held.empty() ? "" : ", ") + Names[bit];
      }
      return held.empty() ? "none held (active low)" : "held: " + held + " (active low)";
    }
    case RegDisplayMode: {
      static constexpr int Widths[4] = {12, 16, 24, 24};
      std::string s = value & 0x08 ? "on" : "off";
      // Bits 4 and 5 pick the row width, and only in tile mode: $0A has index 0 and 12 cells, $1A
      // has index 1 and 16 cells.
      s += value & 0x02 ? ", tile mode, " + std::to_string(Widths[(value >> 4) & 3]) + " cells a row" : ", bitmap mode";
      if (value & 0x01) s += ", inverted";
      return s;
    }
    case RegDisplayEnable: return value & 0x01 ? "enabled" : "disabled: every dot clear";
    case RegTileBaseLow:
    case RegTileBaseHigh:
      // The mask drops the low three bits, so high $40 with low $07 still gives $4000. Both base
      // registers report this same joined address.
      return "tile graphics at " + Hex(((mem[RegTileBaseHigh] << 8) | mem[RegTileBaseLow]) & 0xFFF8, 4);
    case RegScrollY: return "source row " + std::to_string(value) + " on line 0";
    case RegScrollX: return "source column " + std::to_string(value) + " at the left edge";
    case RegDisplayStatus: return value & DisplayStatusLateHalf ? "the frame's lines are done" : "the lines are being drawn";
    case RegLcdCommand:
      return value == LcdCommandContrast ? "contrast: the data port reads and writes it" : "the data port reads $FF";
    case RegLcdData:
      // The contrast comes from the machine's own field and is shown only while the latch selects
      // it; the value passed in plays no part here.
      return m.LcdCommandLatch == LcdCommandContrast ? "contrast " + std::to_string(m.LcdContrast) + " of 63"
                                                     : "not the contrast (command " + Hex(static_cast<uint32_t>(m.LcdCommandLatch) & 0xFF, 2) + ")";
    default: return "";
  }
}

}  // namespace

const std::vector<IoRegister>& IoRegisters() {
  // The order of the entries is the order of the rows in the view.
  static const std::vector<IoRegister> registers = {
      {RegTimer24Control, "TIMER24_CTRL", "timers", true},
      {RegTimer24Low, "TIMER24_LOW", "timers", false},
      {RegTimer24Mid, "TIMER24_MID", "timers", true},
      {RegTimer24High, "TIMER24_HIGH", "timers", true},
      {RegTimer8Control, "TIMER8_CTRL", "timers", true},
      {RegTimer8, "TIMER8", "timers", false},
      {RegKeys, "KEYS", "keys", false},
      {RegDisplayMode, "DISPLAY_MODE", "display", true},
      {RegDisplayEnable, "DISPLAY_ENABLE", "display", true},
      {RegTileBaseLow, "TILE_BASE_LOW", "display", true},
      {RegTileBaseHigh, "TILE_BASE_HIGH", "display", true},
      {RegScrollY, "SCROLL_Y", "display", true},
      {RegScrollX, "SCROLL_X", "display", true},
      {RegDisplayStatus, "DISPLAY_STATUS", "display", true},
      {RegLcdCommand, "LCD_COMMAND", "LCD controller", true},
      {RegLcdData, "LCD_DATA", "LCD controller", true},
  };
  return registers;
}

const IoRegister* FindIoRegister(std::string_view text) {
  std::optional<uint32_t> address;
  // Only text marked as hex is taken as an address. If its digits do not parse, address stays
  // empty and the loop compares the text with the names instead, normally ending in null.
  if (!text.empty() && (text[0] == '$' || (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X'))))
    address = ParseNumber(text);
  for (const IoRegister& r : IoRegisters()) {
    if (address ? r.address == *address : SameIgnoringCase(text, r.name)) return &r;
  }
  return nullptr;
}

std::vector<IoRegisterRow> ReadIoRegisters(const Machine& m) {
  std::vector<IoRegisterRow> rows;
  for (const IoRegister& r : IoRegisters()) {
    IoRegisterRow row;
    row.reg = r;
    // The command register's row shows the low byte of the latch instead of a memory read, so it
    // agrees with the command that Meaning tests for the data port.
    row.value = r.address == RegLcdCommand ? static_cast<uint8_t>(m.LcdCommandLatch) : ReadMemory(m, r.address);
    row.meaning = Meaning(m, r.address, row.value);
    rows.push_back(std::move(row));
  }
  return rows;
}

std::string FormatIoRegisters(const std::vector<IoRegisterRow>& rows) {
  std::string out;
  for (const IoRegisterRow& row : rows) {
    char head[64];
    // The widths line up the columns for names and groups of up to 15 characters; with a
    // four-digit address the head is 44 characters, inside the buffer.
    std::snprintf(head, sizeof head, "$%04X  %-15s $%02X  %-15s ", row.reg.address, row.reg.name, row.value, row.reg.group);
    out += head + row.meaning + (row.reg.writable ? "" : " (read only)") + "\n";
  }
  return out;
}
