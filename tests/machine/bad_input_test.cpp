// SPDX-License-Identifier: MIT
// The bad-input table: cartridge paths and settings files that are not what they should
// be, key codes that no button holds and a shape mask with nothing inside. Each row
// states what the program does with it.
// Rows held elsewhere: a missing path, a directory, a FIFO with no writer, /dev/zero and
// an empty image (CartridgeTest.PathsThatCannotBeOpenedChangeNothing and
// ShortEmptyAndOverlongImages); a key given twice, a read-only directory and a key code
// above 16 bits (SettingsTest).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "cpu/cpu.h"
#include "files/file_test_util.h"
#include "display/frame_buffer.h"
#include "display/shading.h"
#include "machine/cartridge.h"
#include "bus/keys.h"
#include "bus/memory.h"
#include "machine/platform.h"
#include "session/play_session.h"
#include "shell/session/desktop_session.h"
#include "shell/input/key_map.h"
#include "shell/session/rumble.h"
#include "shell/settings/settings.h"
#include "shell/window/window_shape.h"
#include "sound/tone.h"

namespace fs = std::filesystem;

namespace {

std::vector<std::string> Messages;
void CaptureMessage(const std::string& text, const std::string&) { Messages.push_back(text); }

std::string FileText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

void PutFile(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

double SecondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

class BadInputTest : public ::testing::Test {
 protected:
  void SetUp() override {
    previous_ = SetMessageOperation(CaptureMessage);
    Messages.clear();
    char pattern[] = "/tmp/zantivar-bad-input-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
    std::copy(std::begin(KeyMap), std::end(KeyMap), savedKeys_);
  }
  void TearDown() override {
    SetMessageOperation(previous_);
    std::copy(std::begin(savedKeys_), std::end(savedKeys_), KeyMap);
    for (auto& flag : DesktopSession().machine().KeyState) flag = 0;
    ::chmod(dir_.c_str(), 0700);
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
  std::string dir_;
  // The cartridge rows' session, a fresh one for each test; the settings and the key
  // events work on the desktop program's.
  PlaySession session;
  Machine& m = session.machine();

 private:
  MessageOperation previous_ = nullptr;
  uint16_t savedKeys_[KeyCount];
};

// ---- Cartridge paths ----

// An image whose byte N is N's low byte times 7 plus 3, from offset 0x9A a few steps.
std::string Image(std::size_t size) {
  std::string bytes(size, '\0');
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>(i * 7 + 3);
  return bytes;
}

TEST_F(BadInputTest, CartridgePathsThatLoad) {
  struct Row {
    const char* what;
    std::string name;
    std::size_t size;  // bytes of Image(); a 100 MiB file is sparse past its first 2 MiB
  };
  const Row rows[] = {
      {"a 100 MiB file: its first MiB is the image, the rest is ignored", "big.min", 100u << 20},
      {"a name with spaces, non-ASCII letters and a newline", "my cart \xC3\xA9\xC3\xBC\xE6\x97\xA5\nline two.min",
       0x3000},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    const std::string path = dir_ + "/" + row.name;
    {
      std::ofstream out(path, std::ios::binary);
      const std::string head = Image(std::min<std::size_t>(row.size, 2u << 20));
      out.write(head.data(), static_cast<std::streamsize>(head.size()));
    }
    ASSERT_EQ(::truncate(path.c_str(), static_cast<off_t>(row.size)), 0);
    std::memset(m.EmuMemory, 0xEE, sizeof m.EmuMemory);
    Messages.clear();
    const auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(session.LoadCartridge(path));
    EXPECT_LT(SecondsSince(start), 2.0);  // only the first MiB is read
    EXPECT_TRUE(Messages.empty());
    EXPECT_TRUE(session.Running);
    EXPECT_EQ(m.Cpu.PC, 0x9Au);
    for (uint32_t a : {0x0000u, 0x009Au, 0x0FFFu, 0x2100u, 0x2FFFu, 0xFFFFFu}) {
      const uint8_t want = a < row.size ? static_cast<uint8_t>(a * 7 + 3) : 0;
      EXPECT_EQ(m.EmuMemory[a], want) << std::hex << a;
    }
    EXPECT_EQ(m.EmuMemory[0x1000], 0);  // RAM cleared after the read
  }
}

// Root opens files whatever their mode, so the load runs in a child that has given up
// root; the child exits with 0 when the load failed with the one message and nothing ran.
TEST_F(BadInputTest, CartridgeWithoutReadPermissionIsNotOpened) {
  const std::string path = dir_ + "/locked.min";
  PutFile(path, Image(0x3000));
  ASSERT_EQ(::chmod(path.c_str(), 0), 0);
  ASSERT_EQ(::chmod(dir_.c_str(), 0755), 0);
  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(77);
    if (::access(path.c_str(), R_OK) == 0) ::_exit(78);  // the mode is not enforced here
    Messages.clear();
    const bool loaded = session.LoadCartridge(path);
    ::_exit(!loaded && Messages.size() == 1 && Messages[0] == "Cant open file!" && !session.Running ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  if (WEXITSTATUS(status) == 77) GTEST_SKIP() << "cannot give up root to test a file mode";
  if (WEXITSTATUS(status) == 78) GTEST_SKIP() << "the file system grants reads whatever the mode";
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

// ---- Settings files ----

struct Options {
  uint16_t keys[KeyCount];
  int sound, rumble, zoom, grey;
  bool operator==(const Options&) const = default;
};

Options Current() {
  Options o{};
  std::copy(std::begin(KeyMap), std::end(KeyMap), o.keys);
  o.sound = DesktopSession().SoundEnabled;
  o.rumble = DesktopShake().Strength;
  o.zoom = DesktopSession().screen().ZoomDivisor;
  o.grey = DesktopSession().screen().GreyEmulation;
  return o;
}

const Options Defaults{{37, 39, 38, 40, 90, 88, 67, 27, 83}, 1, 1, 2, 1};

TEST_F(BadInputTest, SettingsFilesThatReadAndWrite) {
  std::mt19937 random(14);
  std::string noise(64 << 10, '\0');
  for (char& c : noise) c = static_cast<char>(random());
  const std::string padding = std::string(10 << 20, ';') + "\n";
  const std::string longLine = "; " + std::string(1 << 20, 'x') + "\n";

  struct Row {
    const char* what;
    std::string file;
    Options expected;
    std::string head, alsoKept;  // the file still starts with head and holds alsoKept after it
  };
  Options custom = Defaults;
  custom.keys[KeyLeft] = 65;
  custom.zoom = 1;
  const Row rows[] = {
      {"binary noise: every default", noise, Defaults, noise, ""},
      {"10 MiB long", padding + "[Keys]\nLeft=65\n[General]\nZoom=2\n", custom, padding, ""},
      {"a 1 MiB comment line", longLine + "[Keys]\nLeft=65\n" + longLine + "[General]\nZoom=2\n", custom,
       longLine, longLine},
      {"a 1 MiB value: a million digits are no number", "[Keys]\nLeft=" + std::string(1 << 20, '7') + "\n",
       Defaults, "[Keys]\nLeft=37\n", ""},
  };
  const std::string path = dir_ + "/ZantivarEmu.ini";
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    PutFile(path, row.file);
    const auto start = std::chrono::steady_clock::now();
    ReadSettings(path);
    EXPECT_TRUE(Current() == row.expected);
    Messages.clear();
    ASSERT_TRUE(WriteSettings(path));
    EXPECT_TRUE(Messages.empty());
    EXPECT_LT(SecondsSince(start), 10.0);
    const std::string after = FileText(path);
    EXPECT_EQ(after.compare(0, row.head.size(), row.head), 0);
    if (!row.alsoKept.empty()) {
      EXPECT_NE(after.find(row.alsoKept, row.head.size()), std::string::npos);
    }
    ReadSettings(path);
    EXPECT_TRUE(Current() == row.expected);
  }
}

TEST_F(BadInputTest, SettingsPathThatIsADirectory) {
  const std::string path = dir_ + "/ZantivarEmu.ini";
  ASSERT_EQ(::mkdir(path.c_str(), 0755), 0);
  for (auto& code : KeyMap) code = 1;
  ReadSettings(path);
  EXPECT_TRUE(Current() == Defaults);
  Messages.clear();
  EXPECT_FALSE(WriteSettings(path));
  EXPECT_EQ(Messages, std::vector<std::string>{"Unable to write to " + path});
  EXPECT_TRUE(fs::is_directory(path));
  EXPECT_TRUE(fs::is_empty(path));
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 1);  // no file left over
}

// A settings file that is not a plain file of text: read and written as the program
// does at start and at close, in a child with a time-out so that a read that blocks
// fails the row instead of hanging the test. The child answers with a bit for each check
// that failed: 1 the values read, 2 the write's result, 4 the message.
TEST_F(BadInputTest, SettingsFilesThatAreNotPlainText) {
  const std::string path = dir_ + "/ZantivarEmu.ini";
  const std::string target = dir_ + "/real.ini";
  const std::string bom = "\xEF\xBB\xBF";
  Options custom = Defaults;
  custom.keys[KeyLeft] = 65;
  struct Row {
    const char* what;
    std::function<void()> make;
    Options expected;   // read at start
    bool written;       // the write at close succeeds (else "Unable to write to <path>")
    std::string check;  // the file looked at afterwards
    std::string kind;   // what is there: "fifo", "link", "file"
    std::string text;   // and, for a file, what it starts with
  };
  const Row rows[] = {
      {"a FIFO: defaults at once, the write refused, the FIFO left",
       [&] { ::mkfifo(path.c_str(), 0644); }, Defaults, false, path, "fifo", ""},
      {"a link to /dev/zero: defaults, no endless read, the link left",
       [&] { ::symlink("/dev/zero", path.c_str()); }, Defaults, false, path, "link", ""},
      {"a byte-order mark before [Keys]: the section found, the mark kept, no second [Keys]",
       [&] { PutFile(path, bom + "[Keys]\nLeft=65\n"); }, custom, true, path, "file",
       bom + "[Keys]\nLeft=65\nRight=39\nUp=38\nDown=40\nA=90\nB=88\nC=67\nPower=27\nShake=83\n"},
      {"a symbolic link: written through to its target, the link kept",
       [&] {
         PutFile(target, "[Keys]\nLeft=65\n");
         ::symlink("real.ini", path.c_str());
       },
       custom, true, target, "file", ""},
      {"larger than 16 MiB: defaults, the write refused with the cap named, the file kept",
       [&] { PutFile(path, std::string((16 << 20) + 1, ';')); }, Defaults, false, path, "file", ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    fs::remove(path);
    fs::remove(target);
    row.make();
    const int status = file_test::RunWithTimeout([&] {
      Messages.clear();
      ReadSettings(path);
      int failed = Current() == row.expected ? 0 : 1;
      if (WriteSettings(path) != row.written) failed |= 2;
      const std::string tooLarge = std::string(row.what).rfind("larger", 0) == 0
                                       ? ": it is larger than 16 MiB (16777216 bytes)"
                                       : "";
      const std::vector<std::string> message =
          row.written ? std::vector<std::string>{} : std::vector<std::string>{"Unable to write to " + path + tooLarge};
      if (Messages != message) failed |= 4;
      return failed;
    });
    EXPECT_EQ(status, 0) << "-1: did not return within the time-out";
    EXPECT_EQ(file_test::KindAt(row.check), row.kind);
    if (!row.text.empty()) {
      EXPECT_EQ(FileText(row.check).substr(0, row.text.size()), row.text);
    }
    if (row.check == target) {
      EXPECT_EQ(file_test::KindAt(path), "link");
      EXPECT_NE(FileText(target).find("Left=65\n"), std::string::npos);
      EXPECT_NE(FileText(target).find("[General]"), std::string::npos);
    }
  }
  fs::remove(path);
  std::vector<std::string> left;  // no temporary file left over
  for (const auto& entry : fs::directory_iterator(dir_)) left.push_back(entry.path().filename().string());
  EXPECT_EQ(left, std::vector<std::string>{});
}

// ---- Key codes ----

TEST_F(BadInputTest, KeyCodesNoButtonHolds) {
  struct Row {
    const char* what;
    const char* stored;
    uint16_t left;
  };
  // Beyond 32 bits a value is no number; within them the low 16 bits are the code.
  const Row rows[] = {
      {"2^32 in decimal", "4294967296", 37},   {"2^32 in hexadecimal", "0x100000000", 37},
      {"-2^31", "-2147483648", 0},             {"2^32 - 1 in hexadecimal", "$FFFFFFFF", 0xFFFF},
      {"a huge negative", "-99999999999", 37},
  };
  const std::string path = dir_ + "/ZantivarEmu.ini";
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    PutFile(path, std::string("[Keys]\nLeft=") + row.stored + "\n");
    ReadSettings(path);
    EXPECT_EQ(KeyMap[KeyLeft], row.left);
  }

  // Events with codes that no entry holds change no flag; 0 and 0xFFFF are codes like any.
  Machine& desktop = DesktopSession().machine();
  std::copy(std::begin(DefaultKeyMap), std::end(DefaultKeyMap), KeyMap);
  for (uint16_t code : {uint16_t{0}, uint16_t{0xFFFF}, uint16_t{0x7FFF}}) {
    HandleKeyDown(code);
    for (const auto& flag : desktop.KeyState) EXPECT_EQ(flag, 0) << code;
  }
  KeyMap[KeyA] = 0xFFFF;
  KeyMap[KeyShake] = 0;
  HandleKeyDown(0xFFFF);
  HandleKeyDown(0);
  EXPECT_EQ(desktop.KeyState[KeyA], 1);
  EXPECT_EQ(desktop.KeyState[KeyShake], 1);
  EXPECT_EQ(ReadKeyRegister(desktop), 0xFF & ~0x01);  // A held, active low
  HandleKeyUp(0xFFFF);
  HandleKeyUp(0);
  EXPECT_EQ(ReadKeyRegister(desktop), 0xFF);
}

// ---- Shape masks ----

// A mask with no inside pixel gives a region with nothing in it at both sizes (the window
// then shows nothing, rather than its whole rectangle); no picture gives no region.
TEST_F(BadInputTest, ShapeMaskWithNoInsidePixel) {
  for (uint32_t colour : {0x000000u, 0xF0F0F0u, 0x00F000u}) {
    const std::vector<uint32_t> mask(FrameWidth * FrameHeight, colour);
    for (int zoom : {1, 2}) {
      SCOPED_TRACE(testing::Message() << std::hex << colour << " at zoom " << zoom);
      const std::vector<uint32_t> scaled = ScaleShapeMask(mask.data(), zoom);
      ASSERT_EQ(scaled.size(), static_cast<std::size_t>((FrameWidth / zoom) * (FrameHeight / zoom)));
      auto region = BuildShapeRegion(scaled.data(), FrameWidth / zoom, FrameHeight / zoom, FrameWidth / zoom,
                                     ShapeKeyColour, ShapeTolerance);
      ASSERT_TRUE(region.has_value());
      EXPECT_TRUE(region->rects.empty());
    }
  }
  EXPECT_FALSE(BuildShapeRegion(nullptr, 250, 300, 250, ShapeKeyColour, ShapeTolerance).has_value());
}

}  // namespace
