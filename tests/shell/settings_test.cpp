// SPDX-License-Identifier: MIT
// The settings file: defaults, value forms, the profile file's rules, failing and
// interrupted writes.
#include "shell/settings/settings.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <vector>

#include "display/frame_buffer.h"
#include "display/shading.h"
#include "bus/keys.h"
#include "machine/platform.h"
#include "shell/session/desktop_session.h"
#include "shell/input/gamepad.h"
#include "shell/input/key_map.h"
#include "shell/settings/play.h"
#include "shell/session/rumble.h"
#include "sound/tone.h"

namespace {

namespace fs = std::filesystem;

// The pads' section, which the program adds after the two of the key map and the options.
const std::string GamepadSection =
    "[Gamepad]\nLeft=dpleft,leftx-\nRight=dpright,leftx+\nUp=dpup,lefty-\nDown=dpdown,lefty+\n"
    "A=a\nB=b\nC=x,y\nPower=start\nShake=back\n";

// The play features' two sections, after the pads'.
const std::string PlaySection =
    "[Play]\nFastForwardLimit=0\nRewindSeconds=10\nRecent1=\nRecent2=\nRecent3=\nRecent4=\nRecent5=\n"
    "Recent6=\nRecent7=\nRecent8=\n";
const std::string HotkeysSection =
    "[Hotkeys]\nPause=Ctrl+P\nFrameAdvance=Ctrl+N\nFastForward=Tab\nFastForwardToggle=Shift+Tab\n"
    "Rewind=QuoteLeft\nSaveState1=Shift+F1\nSaveState2=Shift+F2\nSaveState3=Shift+F3\nSaveState4=Shift+F4\n"
    "SaveState5=Shift+F5\nSaveState6=Shift+F6\nSaveState7=Shift+F7\nSaveState8=Shift+F8\nSaveState9=Shift+F9\n"
    "LoadState1=F1\nLoadState2=F2\nLoadState3=F3\nLoadState4=F4\nLoadState5=F5\nLoadState6=F6\nLoadState7=F7\n"
    "LoadState8=F8\nLoadState9=F9\nScreenshot=F12\nFullScreen=Alt+Return\nFullScreenAlternative=F11\n"
    "OpenCartridge=Ctrl+O\nReset=Ctrl+R\nExit=Ctrl+Q\nUndoSaveState=Shift+F10\nUndoLoadState=F10\nReloadCartridge=Ctrl+Shift+R\nRecordMovie=Ctrl+Shift+M\nPlayMovie=Ctrl+M\nStopMovie=Ctrl+Alt+M\n";
// The window's options, after the hotkeys.
const std::string InterfaceSection =
    "[Interface]\nOnScreenMessages=1\nPauseWhenInactive=0\nFullScreenLcdOnly=0\nStartHintShown=0\n"
    "CartridgeFolder=\n";
// The exit state's option and the window's place, after those.
const std::string AutoStateAndWindowSections = "[AutoState]\nSaveOnExit=0\n[Window]\nPosition=\n";
// The debugger's section, after those.
const std::string DebuggerSection = "[Debugger]\nReloadOnChange=0\nWindowGeometry=\n";
// Every section the program adds after the two of the key map and the options.
const std::string AddedSections = GamepadSection + PlaySection + HotkeysSection + InterfaceSection + AutoStateAndWindowSections + DebuggerSection;

// Built from the constants above, so it must stay below them: globals of one file are initialized
// from top to bottom. Zoom=1 here is the text for a ZoomDivisor of 2.
const std::string DefaultFile =
    "[Keys]\nLeft=37\nRight=39\nUp=38\nDown=40\nA=90\nB=88\nC=67\nPower=27\nShake=83\n"
    "[General]\nSoundEmu=1\nRumbleStrength=1\nZoom=1\nGreyEmu=1\n" + AddedSections;

std::string WithCr(std::string text) {
  for (char& c : text) c = c == '\n' ? '\r' : c;
  return text;
}

// Expects text with plain line feeds; a line that already ends in CR LF would get a second CR.
std::string WithCrlf(const std::string& text) {
  std::string out;
  for (char c : text) out += c == '\n' ? std::string("\r\n") : std::string(1, c);
  return out;
}

// Binary mode lets the tests compare line ends byte for byte.
std::string FileText(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

// Replaces what the file held. The stream is a temporary and closes at the end of the statement,
// so the text is in the file before the next step reads it.
void PutFile(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

// Sets every setting to a value that no default has, so that a read must overwrite it.
void ScrambleSettings() {
  for (auto& code : KeyMap) code = 0x1234;
  DesktopSession().SoundEnabled = 7;
  DesktopShake().Strength = 9;
  DesktopSession().screen().ZoomDivisor = 5;
  DesktopSession().screen().GreyEmulation = 7;
  for (auto& inputs : PadLayout) inputs = PadBit(PadGuide);
}

// Messages shown during a test, in order.
std::vector<std::string> Messages;
// Keeps the text alone; the second argument plays no part in these tests.
void CaptureMessage(const std::string& text, const std::string&) { Messages.push_back(text); }

class SettingsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::copy(std::begin(KeyMap), std::end(KeyMap), savedKeys_);
    std::copy(std::begin(PadLayout), std::end(PadLayout), savedPads_);
    Screen& screen = DesktopSession().screen();
    savedOptions_ = {DesktopSession().SoundEnabled, DesktopShake().Strength, screen.ZoomDivisor, screen.GreyEmulation};
    char pattern[] = "/tmp/zantivar-settings-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    directory_ = pattern;
    path_ = directory_ + "/ZantivarEmu.ini";
    Messages.clear();
    previousMessage_ = SetMessageOperation(CaptureMessage);
  }
  void TearDown() override {
    SetMessageOperation(previousMessage_);
    SettingsBeforeReplace = nullptr;
    SetExecutableDirectory("");
    std::copy(std::begin(savedKeys_), std::end(savedKeys_), KeyMap);
    std::copy(std::begin(savedPads_), std::end(savedPads_), PadLayout);
    DesktopSession().SoundEnabled = uint8_t(savedOptions_[0]);
    DesktopShake().Strength = savedOptions_[1];
    DesktopSession().screen().ZoomDivisor = savedOptions_[2];
    DesktopSession().screen().GreyEmulation = uint8_t(savedOptions_[3]);
    chmod(directory_.c_str(), 0700);
    fs::remove_all(directory_);
  }

  std::string directory_, path_;

 private:
  uint16_t savedKeys_[KeyCount];
  PadInputSet savedPads_[KeyCount];
  std::array<int32_t, 4> savedOptions_;
  MessageOperation previousMessage_ = nullptr;
};

TEST_F(SettingsTest, NoFileGivesDefaultsAndWritesTheDefaultFile) {
  ScrambleSettings();
  ReadSettings(path_);
  for (int i = 0; i < KeyCount; ++i) EXPECT_EQ(KeyMap[i], DefaultKeyMap[i]) << KeyNames[i];
  EXPECT_EQ(DesktopSession().SoundEnabled, 1);
  EXPECT_EQ(DesktopShake().Strength, 1);
  EXPECT_EQ(DesktopSession().screen().ZoomDivisor, 2);
  EXPECT_EQ(DesktopSession().screen().GreyEmulation, 1);
  for (int i = 0; i < KeyCount; ++i) EXPECT_EQ(PadLayout[i], DefaultPadLayout[i]) << KeyNames[i];

  EXPECT_TRUE(WriteSettings(path_));
  EXPECT_EQ(FileText(path_), DefaultFile);
  EXPECT_TRUE(Messages.empty());
}

TEST_F(SettingsTest, ValuesReadAndWriteBackByTheirMapping) {
  struct Case {
    const char* section;
    const char* key;
    const char* text;
    std::function<int32_t()> variable;
    int32_t expected;
    const char* writtenBack;
  };
  auto left = [] { return int32_t(KeyMap[KeyLeft]); };
  auto rumble = [] { return int32_t(DesktopShake().Strength); };
  auto zoom = [] { return int32_t(DesktopSession().screen().ZoomDivisor); };
  auto sound = [] { return int32_t(DesktopSession().SoundEnabled); };
  auto grey = [] { return int32_t(DesktopSession().screen().GreyEmulation); };
  auto padLeft = [] { return int32_t(PadLayout[KeyLeft]); };
  auto padPower = [] { return int32_t(PadLayout[KeyPower]); };
  auto fastForward = [] { return int32_t(DesktopSession().FastForwardLimit); };
  auto rewind = [] { return int32_t(RewindSecondsSetting); };
  const int32_t defaultLeft = int32_t(DefaultPadLayout[KeyLeft]);
  const Case cases[] = {
      {"Keys", "Left", "65573", left, 37, "37"},  // the low 16 bits
      {"Keys", "Left", "0x41", left, 65, "65"},
      {"Keys", "Left", "0X41", left, 65, "65"},
      {"Keys", "Left", "$41", left, 65, "65"},
      {"Keys", "Left", "abc", left, 37, "37"},
      {"Keys", "Left", "0x", left, 37, "37"},
      {"Keys", "Left", "", left, 37, "37"},
      {"Keys", "Left", "  66\t", left, 66, "  66\t"},  // the blanks stay
      {"Keys", "Left", "-1", left, 0xFFFF, "65535"},
      {"Keys", "Left", "0xFFFFFFFF", left, 0xFFFF, "65535"},
      {"General", "RumbleStrength", "5", rumble, 1, "1"},
      {"General", "RumbleStrength", "-1", rumble, 3, "3"},
      {"General", "RumbleStrength", "0", rumble, 0, "0"},
      {"General", "RumbleStrength", "x", rumble, 1, "1"},
      {"General", "Zoom", "0", zoom, 1, "2"},
      {"General", "Zoom", "7", zoom, 1, "2"},
      {"General", "Zoom", "2", zoom, 1, "2"},
      {"General", "Zoom", "1", zoom, 2, "1"},
      {"General", "Zoom", "$1", zoom, 2, "1"},
      {"General", "SoundEmu", "2", sound, 1, "1"},
      {"General", "SoundEmu", "0", sound, 0, "0"},
      {"General", "SoundEmu", "off", sound, 1, "1"},
      {"General", "GreyEmu", "0", grey, 0, "0"},
      {"General", "GreyEmu", "-3", grey, 1, "1"},
      {"Gamepad", "Left", "dpright", padLeft, int32_t(PadBit(PadDpRight)), "dpright"},
      {"Gamepad", "Left", " LeftX+ ,\tA ", padLeft, int32_t(PadBit(PadA) | PadBit(PadLeftXPlus)),
       " a,leftx+ "},  // any case, blanks around the names, written in input order
      {"Gamepad", "Left", "a,a", padLeft, int32_t(PadBit(PadA)), "a"},
      {"Gamepad", "Left", "lefttrigger,righty-", padLeft,
       int32_t(PadBit(PadRightYMinus) | PadBit(PadLeftTrigger)), "righty-,lefttrigger"},
      {"Gamepad", "Left", "bogus", padLeft, defaultLeft, "dpleft,leftx-"},
      {"Gamepad", "Left", "dpleft,bogus", padLeft, defaultLeft, "dpleft,leftx-"},
      {"Gamepad", "Left", "leftx", padLeft, defaultLeft, "dpleft,leftx-"},  // an axis needs its half
      {"Gamepad", "Left", "a,,b", padLeft, defaultLeft, "dpleft,leftx-"},
      {"Gamepad", "Left", "", padLeft, defaultLeft, "dpleft,leftx-"},
      {"Gamepad", "Left", "37", padLeft, defaultLeft, "dpleft,leftx-"},
      {"Gamepad", "Power", "guide", padPower, int32_t(PadBit(PadGuide)), "guide"},
      {"Play", "FastForwardLimit", "24", fastForward, 24, "24"},
      {"Play", "FastForwardLimit", "$10", fastForward, 16, "16"},
      {"Play", "FastForwardLimit", "-2", fastForward, 0, "0"},  // no count: the default
      {"Play", "FastForwardLimit", "fast", fastForward, 0, "0"},
      {"Play", "RewindSeconds", "0", rewind, 0, "0"},
      {"Play", "RewindSeconds", "60", rewind, 60, "60"},
      {"Play", "RewindSeconds", "-1", rewind, 10, "10"},
      {"Play", "RewindSeconds", "", rewind, 10, "10"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.key << "=" << c.text);
    PutFile(path_, std::string("[") + c.section + "]\n" + c.key + "=" + c.text + "\n");
    ScrambleSettings();
    ReadSettings(path_);
    EXPECT_EQ(c.variable(), c.expected);
    ASSERT_TRUE(WriteSettings(path_));
    std::string text = FileText(path_);
    EXPECT_NE(text.find(std::string("\n") + c.key + "=" + c.writtenBack + "\n"), std::string::npos)
        << text;
  }
}

// The recent cartridges and the hotkeys are text: read as they stand (without the blanks
// around them), written back the same; a missing key takes the table's default.
TEST_F(SettingsTest, TextSettingsKeepTheirTextAndALineBreakIsNeverWritten) {
  PutFile(path_, "[Play]\nRecent1=/home/u/my games/Zed=1.min\nRecent3= /tmp/b.min \n"
                 "Recent5=/tmp/carriage\rinside.min\n[Hotkeys]\nPause=F5\nRewind=\n");
  for (std::string& r : RecentCartridges) r = "stale";
  for (std::string& k : HotkeyKeys) k = "stale";
  ReadSettings(path_);
  EXPECT_EQ(RecentCartridges[0], "/home/u/my games/Zed=1.min");
  EXPECT_EQ(RecentCartridges[1], "");
  EXPECT_EQ(RecentCartridges[2], "/tmp/b.min");
  EXPECT_EQ(RecentCartridges[4], "/tmp/carriage") << "a CR alone ends the line";
  EXPECT_EQ(HotkeyKeys[HotkeyPause], "F5");
  EXPECT_EQ(HotkeyKeys[HotkeyRewind], "");  // no key for it
  EXPECT_EQ(HotkeyKeys[HotkeyFrameAdvance], "Ctrl+N");
  EXPECT_EQ(HotkeyKeys[HotkeySaveState1 + 8], "Shift+F9");
  EXPECT_EQ(HotkeyKeys[HotkeyLoadState1], "F1");
  EXPECT_EQ(HotkeyKeys[HotkeyScreenshot], "F12");

  RecentCartridges[1] = "/tmp/two\nlines.min";
  RecentCartridges[3] = "/tmp/carriage\rreturn.min";
  ASSERT_TRUE(WriteSettings(path_));
  const std::string text = FileText(path_);
  // Keys already in the file keep their places (and the blanks around their values).
  EXPECT_NE(text.find("[Play]\nRecent1=/home/u/my games/Zed=1.min\nRecent3= /tmp/b.min \nRecent5=/tmp/carriage\r"
                      "inside.min\nFastForwardLimit=0\nRewindSeconds=10\nRecent2=\nRecent4=\n"),
            std::string::npos)
      << text;
  EXPECT_EQ(text.find("lines.min"), std::string::npos);
  EXPECT_EQ(text.find("return.min"), std::string::npos);
  EXPECT_NE(text.find("[Hotkeys]\nPause=F5\nRewind=\nFrameAdvance=Ctrl+N\n"), std::string::npos) << text;
}

// Two copies of the program with one settings file: each write keeps what the other copy
// wrote meanwhile, unless this run changed the same value; the recent lists join.
TEST_F(SettingsTest, AWriteKeepsWhatAnotherCopyChangedSinceTheRead) {
  for (std::string& r : RecentCartridges) r.clear();
  PutFile(path_, DefaultFile);
  ReadSettings(path_);
  // The other copy, started at the same time, closes first: sound off, a hotkey, A on Q,
  // one cartridge opened.
  std::string other = DefaultFile;
  auto set = [&](const std::string& from, const std::string& to) {
    const size_t at = other.find(from);
    ASSERT_NE(at, std::string::npos) << from;
    other.replace(at, from.size(), to);
  };
  set("SoundEmu=1", "SoundEmu=0");
  set("Pause=Ctrl+P", "Pause=F5");
  set("A=90", "A=81");
  set("Recent1=\n", "Recent1=/games/theirs.min\n");
  PutFile(path_, other);
  // This one changed the zoom and its own A, and opened a cartridge.
  DesktopSession().screen().ZoomDivisor = 1;
  KeyMap[KeyA] = 0x41;
  RememberRecent("/games/mine.min");
  ASSERT_TRUE(WriteSettings(path_));
  std::string text = FileText(path_);
  for (const char* kept : {"\nSoundEmu=0\n", "\nPause=F5\n", "\nZoom=2\n", "\nA=65\n",
                           "\nRecent1=/games/mine.min\nRecent2=/games/theirs.min\nRecent3=\n"})
    EXPECT_NE(text.find(kept), std::string::npos) << kept << " in " << text;
  EXPECT_EQ(DesktopSession().SoundEnabled, 1) << "the running copy's own value is not changed under it";

  // A later write of this run keeps it so: the sound was never this run's change.
  ASSERT_TRUE(WriteSettings(path_));
  EXPECT_EQ(FileText(path_), text);
  // Nor are this run's unchanged values written over the other's when it alone changed.
  PutFile(path_, DefaultFile);
  ReadSettings(path_);
  PutFile(path_, other);
  ASSERT_TRUE(WriteSettings(path_));
  EXPECT_EQ(FileText(path_), other);
  for (std::string& r : RecentCartridges) r.clear();
}

// A number must fill the whole text, and a sign is taken only before decimal digits. Hexadecimal
// covers 32 bits and wraps into the sign, so 0x80000000 is INT32_MIN, while $100000000 needs 33
// bits and gives no value. A leading zero does not mean octal: 041 is 41.
TEST_F(SettingsTest, IntegerForms) {
  struct Case {
    const char* text;
    std::optional<int32_t> value;
  };
  const Case cases[] = {
      {"0", 0},           {"+12", 12},          {"-12", -12},         {"2147483647", INT32_MAX},
      {"-2147483648", INT32_MIN},               {"2147483648", {}},   {"-2147483649", {}},
      {"0x1f", 31},       {"$Ff", 255},         {"0x80000000", INT32_MIN},
      {"$100000000", {}}, {"$", {}},            {"0x", {}},           {"0xG", {}},
      {"12a", {}},        {"-", {}},            {"- 1", {}},          {"-0x41", {}},
      {"041", 41},        {"1 2", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(ParseProfileInteger(c.text), c.value) << c.text;
}

TEST_F(SettingsTest, SettingsSurviveARestart) {
  const uint16_t keys[KeyCount] = {1, 2, 3, 0xFFFF, 0x41, 0x41, 0xBA, 0x70, 0x20};
  std::copy(std::begin(keys), std::end(keys), KeyMap);
  DesktopSession().SoundEnabled = 0;
  DesktopShake().Strength = 3;
  DesktopSession().screen().ZoomDivisor = 1;
  DesktopSession().screen().GreyEmulation = 0;
  const PadInputSet pads[KeyCount] = {
      PadBit(PadLeftShoulder), PadBit(PadRightShoulder), PadBit(PadRightYMinus),
      PadBit(PadRightYPlus) | PadBit(PadDpDown), PadBit(PadY), PadBit(PadX),
      PadBit(PadLeftTrigger) | PadBit(PadRightTrigger), PadBit(PadGuide), PadBit(PadTouchpad)};
  std::copy(std::begin(pads), std::end(pads), PadLayout);
  ASSERT_TRUE(WriteSettings(path_));
  ScrambleSettings();
  ReadSettings(path_);
  for (int i = 0; i < KeyCount; ++i) EXPECT_EQ(PadLayout[i], pads[i]) << KeyNames[i];
  for (int i = 0; i < KeyCount; ++i) EXPECT_EQ(KeyMap[i], keys[i]) << KeyNames[i];
  EXPECT_EQ(DesktopSession().SoundEnabled, 0);
  EXPECT_EQ(DesktopShake().Strength, 3);
  EXPECT_EQ(DesktopSession().screen().ZoomDivisor, 1);
  EXPECT_EQ(DesktopSession().screen().GreyEmulation, 0);
}

// The writer changes values only; whatever else the file holds stays byte for byte.
TEST_F(SettingsTest, WritingKeepsTheRestOfTheFile) {
  struct Case {
    const char* name;
    std::string before, after;
  };
  const Case cases[] = {
      {"comments, other sections, spacing, case and CRLF",
       "; Zantivar\r\n[Other]\r\nLeft=1\r\n\r\n[keys]\r\n  LEFT =  65 \r\nright=0x27\r\n"
       "; inside\r\n\r\n[ GENERAL ]\r\nzoom=2\r\nExtra = kept \r\n\r\n[Tail]\r\nx=y\r\n",
       "; Zantivar\r\n[Other]\r\nLeft=1\r\n\r\n[keys]\r\n  LEFT =  66 \r\nright=39\r\n"
       "; inside\r\nUp=38\r\nDown=40\r\nA=90\r\nB=88\r\nC=67\r\nPower=27\r\nShake=83\r\n\r\n"
       "[ GENERAL ]\r\nzoom=2\r\nExtra = kept \r\nSoundEmu=1\r\nRumbleStrength=1\r\n"
       "GreyEmu=1\r\n\r\n[Tail]\r\nx=y\r\n" + WithCrlf(AddedSections)},
      {"unterminated last line and a missing section", "[Keys]\nLeft=66",
       "[Keys]\nLeft=66\nRight=39\nUp=38\nDown=40\nA=90\nB=88\nC=67\nPower=27\nShake=83\n"
       "[General]\nSoundEmu=1\nRumbleStrength=1\nZoom=1\nGreyEmu=1\n" + AddedSections},
      {"the first of two sections and of two keys counts",
       "[General]\nZoom=2\nzoom=1\n[Keys]\nLeft=66\n[KEYS]\nLeft=5\n",
       "[General]\nZoom=2\nzoom=1\nSoundEmu=1\nRumbleStrength=1\nGreyEmu=1\n[Keys]\nLeft=66\n"
       "Right=39\nUp=38\nDown=40\nA=90\nB=88\nC=67\nPower=27\nShake=83\n[KEYS]\nLeft=5\n" +
           AddedSections},
      // A CR alone ends a line (before: a last line ending in a CR was taken as unterminated).
      {"a last line that ends in a CR, a header and another key",
       "[General]\nZoom=2\n[Keys]\r", "[General]\nZoom=2\nSoundEmu=1\nRumbleStrength=1\nGreyEmu=1\n"
       "[Keys]\rLeft=37\nRight=39\nUp=38\nDown=40\nA=90\nB=88\nC=67\nPower=27\nShake=83\n" +
           AddedSections},
      {"another key on a last line that ends in a CR", "[Other]\nx=y\r", "[Other]\nx=y\r[Keys]\nLeft=37\nRight=39\nUp=38\nDown=40\nA=90\nB=88\n"
       "C=67\nPower=27\nShake=83\n[General]\nSoundEmu=1\nRumbleStrength=1\nZoom=1\nGreyEmu=1\n" +
           AddedSections},
      // CR-only line ends are read as lines and written back as CRs (before: one line, and a
      // second set of sections appended after it that hid the user's values).
      {"CR line ends before an empty line that ends in an LF: the line added keeps it apart",
       "; mine\r[Keys]\rLeft=65\n\n[Tail]\r",
       "; mine\r[Keys]\rLeft=66\nRight=39\r\nUp=38\r\nDown=40\r\nA=90\r\nB=88\r\nC=67\r\nPower=27\r\nShake=83\r\n\n[Tail]\r" +
           WithCr("[General]\nSoundEmu=1\nRumbleStrength=1\nZoom=1\nGreyEmu=1\n" + AddedSections)},
      {"CR-only line ends", "; mine\r[Keys]\rLeft=65\rA=1\r\r[General]\rZoom=2\r",
       WithCr("; mine\n[Keys]\nLeft=66\nA=1\nRight=39\nUp=38\nDown=40\nB=88\nC=67\nPower=27\nShake=83\n\n"
              "[General]\nZoom=2\nSoundEmu=1\nRumbleStrength=1\nGreyEmu=1\n" + AddedSections)},
      {"a key with no value, keys before any section",
       "Left=1\n[Keys]\nLeft=\nRight\n",
       "Left=1\n[Keys]\nLeft=37\nRight\nRight=39\nUp=38\nDown=40\nA=90\nB=88\nC=67\nPower=27\n"
       "Shake=83\n[General]\nSoundEmu=1\nRumbleStrength=1\nZoom=1\nGreyEmu=1\n" + AddedSections},
      {"a pad section of the user's: its own lines stay, its values are replaced in place",
       "[gamepad]\n a = B \n; mine\nTurbo=rightshoulder\nPower=nothing\n\n[Tail]\nx=y\n",
       "[gamepad]\n a = b \n; mine\nTurbo=rightshoulder\nPower=start\nLeft=dpleft,leftx-\n"
       "Right=dpright,leftx+\nUp=dpup,lefty-\nDown=dpdown,lefty+\nB=b\nC=x,y\nShake=back\n\n"
       "[Tail]\nx=y\n[Keys]\nLeft=37\nRight=39\nUp=38\nDown=40\nA=90\nB=88\nC=67\nPower=27\n"
       "Shake=83\n[General]\nSoundEmu=1\nRumbleStrength=1\nZoom=1\nGreyEmu=1\n" +
           PlaySection + HotkeysSection + InterfaceSection + AutoStateAndWindowSections + DebuggerSection},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PutFile(path_, c.before);
    ASSERT_EQ(chmod(path_.c_str(), 0640), 0);
    ReadSettings(path_);
    if (KeyMap[KeyLeft] == 65) KeyMap[KeyLeft] = 66;  // one value that the write changes
    ASSERT_TRUE(WriteSettings(path_));
    EXPECT_EQ(FileText(path_), c.after);
    struct stat info {};
    ASSERT_EQ(stat(path_.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0640u);
    // A file in the writer's own form reads and writes unchanged.
    ReadSettings(path_);
    ASSERT_TRUE(WriteSettings(path_));
    EXPECT_EQ(FileText(path_), c.after);
  }
}

// Runs WriteSettings in the death-test child as an unprivileged user (root writes into
// read-only places), printing each message to stderr; exits with the number of messages,
// plus 100 when WriteSettings reported success.
[[noreturn]] void WriteUnprivileged(const std::string& path) {
  // Group before user, since the right to change the group goes with root. The code 99 keeps a
  // failed drop apart from the message counts.
  if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(99);
  SetMessageOperation([](const std::string& text, const std::string&) {
    Messages.push_back(text);
    // A death test compares its pattern with what the child prints to stderr, so this is how the
    // message reaches the parent.
    std::fprintf(stderr, "%s\n", text.c_str());
  });
  Messages.clear();
  bool written = WriteSettings(path);
  // Code 1 therefore means one message and a reported failure; a write that succeeded without a
  // message would exit with 100.
  _exit(int(Messages.size()) + (written ? 100 : 0));
}

// The expected message is used as a regular expression, in which the dot of ZantivarEmu.ini would
// match any character; here it becomes a backslash and a dot.
std::string Escaped(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (std::string_view(".[]()*+?{}|^$\\").find(c) != std::string_view::npos) out += '\\';
    out += c;
  }
  return out;
}

TEST_F(SettingsTest, ReadOnlyPlaceShowsThePathAndWritesNothing) {
  struct Case {
    const char* name;
    mode_t directoryMode, fileMode;
  };
  // A read-only folder refuses the new file that the writer makes first. In the second case the
  // folder would allow a replacement, because renaming over a file does not ask for write access
  // to it, so the writer has to respect the file's own mode.
  const Case cases[] = {{"read-only directory", 0555, 0644}, {"read-only file", 0777, 0444}};
  const std::string before = "[Keys]\nLeft=1\n";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PutFile(path_, before);
    ASSERT_EQ(chmod(path_.c_str(), c.fileMode), 0);
    ASSERT_EQ(chmod(directory_.c_str(), c.directoryMode), 0);
    EXPECT_EXIT(WriteUnprivileged(path_), ::testing::ExitedWithCode(1),
                "Unable to write to " + Escaped(path_));
    // Opened again so that the next case can set up its file and TearDown can clean up.
    chmod(directory_.c_str(), 0700);
    EXPECT_EQ(FileText(path_), before);
  }
}

// The directory turns read-only just before the new file replaces the old one: the write
// fails as a whole, and the file holds none of it (before: written key by key, the first
// key was in the file and the rest not).
TEST_F(SettingsTest, AFailedWriteLeavesTheWholeFileAsItWas) {
  PutFile(path_, "[Keys]\nLeft=1\nRight=2\nUp=3\n");
  ASSERT_EQ(chmod(path_.c_str(), 0666), 0);
  if (geteuid() == 0) {
    ASSERT_EQ(chown(directory_.c_str(), 65534, 65534), 0);
  }
  static std::string directory;
  directory = directory_;
  EXPECT_EXIT(
      {
        SettingsBeforeReplace = [](const std::string&) {
          chmod(directory.c_str(), 0555);
        };
        WriteUnprivileged(path_);
      },
      ::testing::ExitedWithCode(1), "Unable to write to " + Escaped(path_));
  EXPECT_EQ(FileText(path_), "[Keys]\nLeft=1\nRight=2\nUp=3\n");
}

// Every section is written in one replacement of the file (before: once per key of the key
// map, the options and the pads, and once more for the play features).
TEST_F(SettingsTest, EverySectionIsWrittenInOneReplacement) {
  static int replacements = 0;
  static std::string last;
  replacements = 0;
  SettingsBeforeReplace = [](const std::string& temporary) {
    ++replacements;
    last = FileText(temporary);
  };
  ReadSettings(path_);
  ASSERT_TRUE(WriteSettings(path_));
  SettingsBeforeReplace = nullptr;
  EXPECT_EQ(replacements, 1);
  EXPECT_EQ(last, DefaultFile) << "the one replacement holds every section";
}

// A file at the 16 MiB read cap stays readable: one that the settings would grow past the
// cap, or one already past it, is left as it is with one message that names the file and
// the cap, and the settings in memory stay as they are (before: written key by key past
// the cap, so that the next start read none of it and every close said "Unable to write").
TEST_F(SettingsTest, AFileAtTheReadCapIsNeverGrownPastIt) {
  const std::size_t cap = std::size_t{16} << 20;
  struct Case {
    const char* name;
    std::size_t size;
    const char* message;
  };
  const Case cases[] = {
      {"just under the cap, the settings would pass it", cap - 100, ": the settings file would be larger than 16 MiB (16777216 bytes)"},
      {"past the cap", cap + 1, ": it is larger than 16 MiB (16777216 bytes)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string before = "; " + std::string(c.size - 3, 'c') + "\n";
    PutFile(path_, before);
    ReadSettings(path_);
    KeyMap[KeyLeft] = 65;
    Messages.clear();
    EXPECT_FALSE(WriteSettings(path_));
    EXPECT_EQ(Messages, std::vector<std::string>{"Unable to write to " + path_ + c.message});
    EXPECT_TRUE(FileText(path_) == before);
    EXPECT_EQ(KeyMap[KeyLeft], 65);
  }
  // With room for the settings, the same file is written and reads back.
  PutFile(path_, "; " + std::string(cap - 4096, 'c') + "\n");
  KeyMap[KeyLeft] = 65;
  ASSERT_TRUE(WriteSettings(path_));
  EXPECT_LE(fs::file_size(path_), cap);
  KeyMap[KeyLeft] = 1;
  ReadSettings(path_);
  EXPECT_EQ(KeyMap[KeyLeft], 65);
}

// A crash after the new file is complete but before it replaces the old one leaves the
// old file whole.
TEST_F(SettingsTest, CrashBeforeTheRenameKeepsTheOldFile) {
  const std::string before = "; mine\n[Keys]\nLeft=65\n[General]\nZoom=2\n";
  PutFile(path_, before);
  KeyMap[KeyLeft] = 37;
  EXPECT_EXIT(
      {
        SettingsBeforeReplace = [](const std::string& temporary) {
          // The new file is whole at this point; the process dies here.
          _exit(FileText(temporary).find("Left=37") != std::string::npos ? 3 : 4);
        };
        WriteSettings(path_);
        _exit(0);
      },
      ::testing::ExitedWithCode(3), "");
  EXPECT_EQ(FileText(path_), before);
  ReadSettings(path_);
  EXPECT_EQ(KeyMap[KeyLeft], 65);
  EXPECT_EQ(DesktopSession().screen().ZoomDivisor, 1);
}

TEST_F(SettingsTest, FileLivesBesideTheExecutableNotTheCurrentDirectory) {
  fs::path cwd = fs::current_path();
  fs::current_path(directory_);
  std::string path = SettingsFilePath();
  // Put back at once, because TearDown removes the folder and the process should not be standing
  // in it.
  fs::current_path(cwd);
  // On Linux this link leads to the running program, which gives the expected folder without
  // asking the code under test.
  EXPECT_EQ(fs::path(path), fs::canonical("/proc/self/exe").parent_path() / "ZantivarEmu.ini");

  SetExecutableDirectory(directory_);
  EXPECT_EQ(SettingsFilePath(), directory_ + "/ZantivarEmu.ini");
  ScrambleSettings();
  ReadSettings(SettingsFilePath());
  ASSERT_TRUE(WriteSettings(SettingsFilePath()));
  // Read through the path held by the fixture, which shows that the write went to the folder just
  // set.
  EXPECT_EQ(FileText(path_), DefaultFile);
}

}  // namespace
