// SPDX-License-Identifier: MIT
// Fuzzes the settings file through the real file operations on a temporary directory:
// the first byte of the input chooses what stands at the settings path (a plain file, a
// file behind a byte-order mark, a symbolic link to a file or a chain of them, a dangling
// link, a FIFO, a directory), the rest is the file's text. The file is read, written
// back and read again. The values read the second time equal those written, they are in
// their ranges, and every line of the file that is not one of our keys is still there, in
// its order; links stay links and their target takes the text; a FIFO or a directory is
// never read, waited for or replaced; no temporary file is ever left behind.
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "display/frame_buffer.h"
#include "display/shading.h"
#include "bus/keys.h"
#include "files/files.h"
#include "machine/platform.h"
#include "shell/session/desktop_session.h"
#include "shell/input/key_map.h"
#include "shell/settings/play.h"
#include "shell/session/rumble.h"
#include "shell/settings/settings.h"
#include "sound/tone.h"

namespace {

const char* const OurKeys[] = {"left",     "right",          "up",   "down",   "a",  "b", "c",
                               "power",    "shake",          "soundemu", "rumblestrength", "zoom", "greyemu",
                               "fastforwardlimit", "rewindseconds", "recent1", "recent2", "recent3", "recent4",
                               "recent5", "recent6", "recent7", "recent8", "pause", "frameadvance", "fastforward",
                               "fastforwardtoggle", "rewind", "savestate1", "savestate2", "savestate3",
                               "savestate4", "savestate5", "savestate6", "savestate7", "savestate8", "savestate9",
                               "loadstate1", "loadstate2", "loadstate3", "loadstate4", "loadstate5", "loadstate6",
                               "loadstate7", "loadstate8", "loadstate9", "screenshot"};

struct Values {
  uint16_t keys[KeyCount];
  int sound, rumble, zoom, grey;
  int fastForward, rewind;
  std::vector<std::string> texts;  // the recent cartridges, then the hotkeys
  bool operator==(const Values&) const = default;
};

Values Snapshot() {
  Values v{};
  for (int i = 0; i < KeyCount; ++i) v.keys[i] = KeyMap[i];
  v.sound = DesktopSession().SoundEnabled.load();
  v.rumble = DesktopShake().Strength.load();
  v.zoom = DesktopSession().screen().ZoomDivisor.load();
  v.grey = DesktopSession().screen().GreyEmulation.load();
  v.fastForward = DesktopSession().FastForwardLimit.load();
  v.rewind = RewindSecondsSetting.load();
  v.texts.assign(RecentCartridges, RecentCartridges + RecentCount);
  v.texts.insert(v.texts.end(), HotkeyKeys, HotkeyKeys + HotkeyCount);
  return v;
}

// The file's lines without their line ends, split as the settings reader splits them.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t begin = 0;
  while (begin < text.size()) {
    // A line ends at LF, at CRLF, or at a CR alone.
    std::size_t end = text.find_first_of("\r\n", begin);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(begin, end - begin));
    if (end < text.size()) end += text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n' ? 2 : 1;
    begin = end;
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
  std::string text;
  if (!ReadWholeFile(path, TextFileMaxBytes, text)) std::abort();
  return text;
}

constexpr std::string_view ByteOrderMark = "\xEF\xBB\xBF";

bool StartsWithByteOrderMark(const std::string& text) {
  return text.compare(0, ByteOrderMark.size(), ByteOrderMark) == 0;
}

std::string WithoutByteOrderMark(const std::string& text) {
  return StartsWithByteOrderMark(text) ? text.substr(ByteOrderMark.size()) : text;
}

void Fail(const char* why) {
  std::fprintf(stderr, "%s\n", why);
  std::abort();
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

// What stands at the settings path.
enum class Place { File, ByteOrderMark, Link, LinkChain, Dangling, Fifo, Directory, Count };

// The names the directory may hold after a round, for the place.
std::vector<std::string> Expected(Place place) {
  switch (place) {
    case Place::Link:
    case Place::Dangling: return {"ZantivarEmu.ini", "target.ini"};
    case Place::LinkChain: return {"ZantivarEmu.ini", "middle", "sub"};
    default: return {"ZantivarEmu.ini"};
  }
}

void Clear(const std::string& dir) {
  std::error_code ignored;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) std::filesystem::remove_all(entry.path(), ignored);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  SetMessageOperation([](const std::string&, const std::string&) {});
  const Place place = static_cast<Place>(data[0] % static_cast<int>(Place::Count));
  const std::string dir = Directory();
  const std::string path = dir + "/ZantivarEmu.ini";
  const std::string original(reinterpret_cast<const char*>(data) + 1, size - 1);
  Clear(dir);
  // Where the text lives, and what the reader sees of it.
  std::string file = path, seen = original;
  switch (place) {
    case Place::File: break;
    case Place::ByteOrderMark: seen = "\xEF\xBB\xBF" + original; break;
    case Place::Link:
      file = dir + "/target.ini";
      if (symlink("target.ini", path.c_str()) != 0) std::abort();
      break;
    case Place::LinkChain:
      file = dir + "/sub/target.ini";
      if (mkdir((dir + "/sub").c_str(), 0755) != 0 || symlink("middle", path.c_str()) != 0 ||
          symlink("sub/target.ini", (dir + "/middle").c_str()) != 0)
        std::abort();
      break;
    case Place::Dangling:
      file = dir + "/target.ini";
      seen.clear();
      if (symlink("target.ini", path.c_str()) != 0) std::abort();
      break;
    case Place::Fifo:
      if (mkfifo(path.c_str(), 0644) != 0) std::abort();
      break;
    case Place::Directory:
      if (mkdir(path.c_str(), 0755) != 0) std::abort();
      break;
    case Place::Count: std::abort();
  }
  const bool plain = place != Place::Fifo && place != Place::Directory;
  if (plain && place != Place::Dangling && !WriteFileAtomically(file, seen)) std::abort();

  ReadSettings(path);
  const Values first = Snapshot();
  if (first.sound > 1 || first.grey > 1 || first.rumble < 0 || first.rumble > 3 ||
      (first.zoom != 1 && first.zoom != 2) || first.fastForward < 0 || first.rewind < 0)
    Fail("a setting out of its range");
  if (WriteSettings(path) != plain) Fail(plain ? "the write failed" : "a FIFO or a directory was written");

  // Nothing but what was there (and a dangling link's new target): no temporary file.
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) names.push_back(entry.path().filename().string());
  std::vector<std::string> expected = Expected(place);
  std::sort(names.begin(), names.end());
  std::sort(expected.begin(), expected.end());
  if (names != expected) Fail("the directory holds other files than before");
  if (place == Place::LinkChain) {
    std::vector<std::string> inside;
    for (const auto& entry : std::filesystem::directory_iterator(dir + "/sub")) inside.push_back(entry.path().filename().string());
    if (inside != std::vector<std::string>{"target.ini"}) Fail("the link's directory holds other files");
  }
  struct stat st {};
  if (lstat(path.c_str(), &st) != 0) Fail("the settings path is gone");
  const bool isLink = place == Place::Link || place == Place::LinkChain || place == Place::Dangling;
  if (isLink != S_ISLNK(st.st_mode)) Fail("a link was replaced, or a file became one");
  if (place == Place::Fifo && !S_ISFIFO(st.st_mode)) Fail("the FIFO was replaced");
  if (place == Place::Directory && !S_ISDIR(st.st_mode)) Fail("the directory was replaced");
  if (!plain) return 0;

  // A byte-order mark at the start belongs to the file, not to its first line: the writer
  // keeps it there, before whatever lines it adds (the input itself may begin with one).
  const std::string written = ReadFile(file);
  if (StartsWithByteOrderMark(seen) && !StartsWithByteOrderMark(written)) Fail("the byte-order mark was lost");
  if (!StartsWithByteOrderMark(seen) && StartsWithByteOrderMark(written)) Fail("a byte-order mark was added");
  ReadSettings(path);
  if (!(Snapshot() == first)) Fail("the values read back differ from those written");
  // Every other line survives, in its order (the writer only adds lines and changes values).
  const std::vector<std::string> after = Lines(WithoutByteOrderMark(written));
  std::size_t at = 0;
  for (const std::string& line : Lines(WithoutByteOrderMark(seen))) {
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
