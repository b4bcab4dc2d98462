// SPDX-License-Identifier: MIT
// The JSON state dump of the machine.
#include "machine/state_dump.h"

#include <cstdio>
#include <mutex>
#include <utility>

#include "bus/memory.h"
#include "cpu/cpu.h"
#include "display/frame_buffer.h"
#include "display/lcd.h"
#include "machine/frame.h"

namespace {

// Builds the dump by appending to one string: keys are written by hand, a helper places the commas
// between numeric members, and byte blocks become lower-case hex, two digits per byte. The colours
// are read from the screen before the text is begun; the rest comes straight from the machine's
// fields. Member names are not escaped, so they must hold no quotes or backslashes.
void AppendHex(std::string& out, const uint8_t* bytes, std::size_t count) {
  static const char Digits[] = "0123456789abcdef";
  out.reserve(out.size() + 2 * count);
  for (std::size_t i = 0; i < count; ++i) {
    out.push_back(Digits[bytes[i] >> 4]);
    out.push_back(Digits[bytes[i] & 0x0F]);
  }
}

// "name":value, after a comma unless it is the object's first member.
void AppendMember(std::string& json, bool first, const char* name, uint32_t value) {
  if (!first) json += ',';
  json += '"';
  json += name;
  json += "\":";
  json += std::to_string(value);
}

}  // namespace

std::vector<uint8_t> LcdColours(Screen& screen, int zoom) {
  std::vector<uint8_t> rgb(static_cast<std::size_t>(LcdWidth) * LcdHeight * 3, 0);
  std::vector<uint32_t> picture(static_cast<std::size_t>(LcdWidth) * LcdHeight);
  // The bytes are zero-filled beforehand, so a failed read still returns the full length of three
  // bytes per dot.
  if (!ReadLcdPicture(screen, picture.data(), zoom)) return rgb;
  std::size_t at = 0;
  for (uint32_t c : picture) {
    // The casts keep the low eight bits of each shift, so 0x00123456 is stored as 12 34 56.
    rgb[at++] = static_cast<uint8_t>(c >> 16);
    rgb[at++] = static_cast<uint8_t>(c >> 8);
    rgb[at++] = static_cast<uint8_t>(c);
  }
  return rgb;
}

std::string MachineStateJson(const Machine& m, Screen& screen, uint64_t frames, int zoom) {
  const std::vector<uint8_t> colours = LcdColours(screen, zoom);
  std::string json = "{\"frames\":" + std::to_string(frames) + ",\"cpu\":{";
  const std::pair<const char*, uint32_t> registers[] = {
      {"BA", m.Cpu.BA}, {"HL", m.Cpu.HL}, {"IX", m.Cpu.IX}, {"IY", m.Cpu.IY},          {"BR", m.Cpu.BR},
      {"SC", m.Cpu.SC}, {"SP", m.Cpu.SP}, {"PC", m.Cpu.PC}, {"CpuEnabled", m.Cpu.CpuEnabled},
  };
  bool first = true;
  for (const auto& [name, value] : registers) {
    AppendMember(json, first, name, value);
    first = false;
  }
  json += "},\"LcdContrast\":" + std::to_string(m.LcdContrast);
  json += ",\"LcdCommandLatch\":" + std::to_string(m.LcdCommandLatch);
  json += ",\"TimerSliceCount\":" + std::to_string(m.TimerSliceCount);
  json += ",\"ram\":\"";
  // This is the same range as a state file's memory chunk, so the I/O block is in it too.
  AppendHex(json, m.EmuMemory + RamStart, CartridgeStart - RamStart);
  json += "\",\"lcd_pixels\":\"";
  AppendHex(json, m.LcdPixels, sizeof m.LcdPixels);
  json += "\",\"lcd_colours\":\"";
  AppendHex(json, colours.data(), colours.size());
  json += "\",\"unimplemented\":{";
  first = true;
  for (uint32_t code = 0; code < 0x10000; ++code) {
    if (m.UnimplementedCounts[code] == 0) continue;
    char name[8];
    // Codes below 0x100 get two digits and the others four: 0x05 gives "05", 0x1234 gives "1234".
    std::snprintf(name, sizeof name, code < 0x100 ? "%02X" : "%04X", code);
    AppendMember(json, first, name, m.UnimplementedCounts[code]);
    first = false;
  }
  json += "}}\n";
  return json;
}
