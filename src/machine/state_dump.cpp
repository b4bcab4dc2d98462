// The JSON state dump of the machine.
#include "machine/state_dump.h"

#include <cstdio>
#include <mutex>
#include <utility>

#include "bus/memory.h"
#include "cpu/cpu.h"
#include "display/frame_buffer.h"
#include "display/lcd.h"
#include "machine/frame_driver.h"

namespace {

// Builds a JSON text of the running machine by appending to one string, with byte ranges as hex
// and numbers in decimal. MachineStateJson reads the globals directly and takes the shaded picture
// from LcdColours, which unpacks the frame buffer's colours into bytes. Names and hex digits need
// no escaping, so the pieces are joined as they are. Nothing here takes a lock for the machine's
// globals, so the machine must stand still during the call.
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

std::vector<uint8_t> LcdColours(int zoom) {
  std::vector<uint8_t> rgb(static_cast<std::size_t>(LcdWidth) * LcdHeight * 3, 0);
  std::vector<uint32_t> picture(static_cast<std::size_t>(LcdWidth) * LcdHeight);
  // The zero-filled result keeps its full size, so the dump's colour string has the same length
  // with or without a picture.
  if (!ReadLcdPicture(picture.data(), zoom)) return rgb;
  std::size_t at = 0;
  for (uint32_t c : picture) {
    // Red sits in bits 16-23, so 0x00112233 becomes the bytes 11 22 33.
    rgb[at++] = static_cast<uint8_t>(c >> 16);
    rgb[at++] = static_cast<uint8_t>(c >> 8);
    rgb[at++] = static_cast<uint8_t>(c);
  }
  return rgb;
}

std::string MachineStateJson(uint64_t frames, int zoom) {
  const std::vector<uint8_t> colours = LcdColours(zoom);
  std::string json = "{\"frames\":" + std::to_string(frames) + ",\"cpu\":{";
  const std::pair<const char*, uint32_t> registers[] = {
      {"BA", Cpu.BA}, {"HL", Cpu.HL}, {"IX", Cpu.IX}, {"IY", Cpu.IY},          {"BR", Cpu.BR},
      {"SC", Cpu.SC}, {"SP", Cpu.SP}, {"PC", Cpu.PC}, {"CpuEnabled", Cpu.CpuEnabled},
  };
  bool first = true;
  for (const auto& [name, value] : registers) {
    AppendMember(json, first, name, value);
    first = false;
  }
  json += "},\"LcdContrast\":" + std::to_string(LcdContrast);
  json += ",\"LcdCommandLatch\":" + std::to_string(LcdCommandLatch);
  json += ",\"TimerSliceCount\":" + std::to_string(TimerSliceCount);
  json += ",\"ram\":\"";
  AppendHex(json, EmuMemory + RamStart, CartridgeStart - RamStart);
  json += "\",\"lcd_pixels\":\"";
  AppendHex(json, LcdPixels, sizeof LcdPixels);
  json += "\",\"lcd_colours\":\"";
  AppendHex(json, colours.data(), colours.size());
  json += "\",\"unimplemented\":{";
  // A new object starts here, so its first member again goes without a comma.
  first = true;
  for (uint32_t code = 0; code < 0x10000; ++code) {
    if (UnimplementedCounts[code] == 0) continue;
    char name[8];
    // One-byte codes get two digits and longer ones four: 0x42 is named "42" and 0x1234 "1234".
    std::snprintf(name, sizeof name, code < 0x100 ? "%02X" : "%04X", code);
    AppendMember(json, first, name, UnimplementedCounts[code]);
    first = false;
  }
  json += "}}\n";
  return json;
}
