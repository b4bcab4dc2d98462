// Fuzzes the settings file: any bytes as the file are read, written back and read again.
// The values read the second time equal those written, they are in their ranges, and
// every line of the file that is not one of our keys is still there, in its order.
#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "display/frame_buffer.h"
#include "display/shading.h"
#include "bus/keys.h"
#include "shell/rumble.h"
#include "shell/settings.h"
#include "sound/tone.h"

namespace {

const char* const OurKeys[] = {"left",     "right",          "up",   "down",   "a",  "b", "c",
                               "power",    "shake",          "soundemu", "rumblestrength", "zoom", "greyemu"};

struct Values {
  uint16_t keys[KeyCount];
  int sound, rumble, zoom, grey;
  bool operator==(const Values&) const = default;
};

Values Snapshot() {
  Values v{};
  for (int i = 0; i < KeyCount; ++i) v.keys[i] = KeyMap[i];
  v.sound = SoundEnabled.load();
  v.rumble = RumbleStrength.load();
  v.zoom = ZoomDivisor.load();
  v.grey = GreyEmulation.load();
  return v;
}

// The file's lines without their line ends, split as the settings reader splits them.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t begin = 0;
  while (begin < text.size()) {
    std::size_t newline = text.find('\n', begin);
    std::size_t end = newline == std::string::npos ? text.size() : newline;
    std::string line = text.substr(begin, end - begin);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
    begin = newline == std::string::npos ? text.size() : newline + 1;
  }
  return lines;
}

std::string Trimmed(const std::string& s) {
  std::size_t b = s.find_first_not_of(" \t"), e = s.find_last_not_of(" \t");
  return b == std::string::npos ? std::string() : s.substr(b, e - b + 1);
}

// A line that sets one of our keys, in whatever section: the writer may change it.
bool IsOurKey(const std::string& line) {
  std::size_t equals = line.find('=');
  if (equals == std::string::npos) return false;
  std::string name = Trimmed(line.substr(0, equals));
  for (char& c : name) c = c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
  for (const char* key : OurKeys)
    if (name == key) return true;
  return false;
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

std::string Directory() {
  static const std::string dir = [] {
    std::string base = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
    std::string tmpl = base + "/zantivar-settings-fuzz-XXXXXX";
    if (!mkdtemp(tmpl.data())) std::abort();
    return tmpl;
  }();
  return dir;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  const std::string path = Directory() + "/ZantivarEmu.ini";
  const std::string original(reinterpret_cast<const char*>(data), size);
  {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(original.data(), static_cast<std::streamsize>(original.size()));
    if (!out) std::abort();
  }
  ReadSettings(path);
  const Values first = Snapshot();
  if (first.sound > 1 || first.grey > 1 || first.rumble < 0 || first.rumble > 3 ||
      (first.zoom != 1 && first.zoom != 2)) {
    std::fprintf(stderr, "a setting out of its range\n");
    std::abort();
  }
  if (!WriteSettings(path)) std::abort();
  ReadSettings(path);
  if (!(Snapshot() == first)) {
    std::fprintf(stderr, "the values read back differ from those written\n");
    std::abort();
  }
  // Every other line survives, in its order (the writer only adds lines and changes values).
  const std::vector<std::string> after = Lines(ReadFile(path));
  std::size_t at = 0;
  for (const std::string& line : Lines(original)) {
    if (IsOurKey(line)) continue;
    while (at < after.size() && after[at] != line) ++at;
    if (at == after.size()) {
      std::fprintf(stderr, "line lost: \"%s\"\n", line.c_str());
      std::abort();
    }
    ++at;
  }
  return 0;
}
