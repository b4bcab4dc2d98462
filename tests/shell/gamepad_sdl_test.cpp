// SPDX-License-Identifier: MIT
// The game pads on SDL, driven through SDL's virtual joysticks: what each input holds in
// KeyState, the dead zone, several pads, the keyboard beside them, pads plugged in and
// pulled out, the poll interval, and the mappings file.
#include "shell/input/sdl/gamepad_sdl.h"

#include <SDL.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "bus/keys.h"
#include "shell/session/desktop_session.h"
#include "shell/input/key_map.h"

namespace {

namespace fs = std::filesystem;

// A virtual pad of SDL's: attached on creation, pulled out by Detach or on destruction.
class VirtualPad {
 public:
  // type: SDL_JOYSTICK_TYPE_GAMECONTROLLER for a pad SDL lays out by itself; any other
  // type is a joystick that SDL knows only through a mapping.
  explicit VirtualPad(const char* name, SDL_JoystickType type = SDL_JOYSTICK_TYPE_GAMECONTROLLER) {
    SDL_VirtualJoystickDesc desc{};
    desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
    desc.type = Uint16(type);
    desc.naxes = SDL_CONTROLLER_AXIS_MAX;
    desc.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
    desc.name = name;
    const int index = SDL_JoystickAttachVirtualEx(&desc);
    EXPECT_GE(index, 0) << SDL_GetError();
    guid_ = SDL_JoystickGetDeviceGUID(index);
    joystick_ = SDL_JoystickOpen(index);
    EXPECT_NE(joystick_, nullptr) << SDL_GetError();
    // Triggers rest at the low end of a raw axis.
    Axis(SDL_CONTROLLER_AXIS_TRIGGERLEFT, SDL_JOYSTICK_AXIS_MIN);
    Axis(SDL_CONTROLLER_AXIS_TRIGGERRIGHT, SDL_JOYSTICK_AXIS_MIN);
  }
  ~VirtualPad() { Detach(); }

  void Button(int button, bool down) { SDL_JoystickSetVirtualButton(joystick_, button, down ? 1 : 0); }
  void Axis(int axis, int16_t value) { SDL_JoystickSetVirtualAxis(joystick_, axis, value); }

  void Detach() {
    if (joystick_ == nullptr) return;
    const SDL_JoystickID id = SDL_JoystickInstanceID(joystick_);
    for (int index = 0; index < SDL_NumJoysticks(); ++index)
      if (SDL_JoystickGetDeviceInstanceID(index) == id) SDL_JoystickDetachVirtual(index);
    SDL_JoystickClose(joystick_);
    joystick_ = nullptr;
  }

  // The GUID as a mapping names it: SDL puts a checksum of the name into bytes 2 and 3 of
  // a virtual pad's GUID, which a mapping must leave out to match.
  std::string MappingGuid() const {
    SDL_JoystickGUID guid = guid_;
    guid.data[2] = guid.data[3] = 0;
    char text[33];
    SDL_JoystickGetGUIDString(guid, text, sizeof text);
    return text;
  }

 private:
  SDL_Joystick* joystick_ = nullptr;
  SDL_JoystickGUID guid_{};
};

class GamepadSdlTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    // Virtual pads need the joystick subsystem, also before the module opens its own.
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_JOYSTICK), 0) << SDL_GetError();
    std::copy(std::begin(PadLayout), std::end(PadLayout), savedLayout_);
    std::copy(std::begin(DefaultPadLayout), std::end(DefaultPadLayout), PadLayout);
    ReleaseKeyboard();
    SetPadButtons(0);
    char pattern[] = "/tmp/zantivar-gamepad-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    directory_ = pattern;
  }
  void TearDown() override {
    pads.reset();
    ReleaseKeyboard();
    SetPadButtons(0);
    std::copy(std::begin(savedLayout_), std::end(savedLayout_), PadLayout);
    SDL_QuitSubSystem(SDL_INIT_JOYSTICK);
    fs::remove_all(directory_);
  }

  void Start(const std::string& mappings = "") {
    pads = std::make_unique<SdlGamepads>(mappings.empty() ? directory_ + "/none.txt" : mappings);
    ASSERT_TRUE(pads->Active());
  }

  // One poll as the window makes it: the pads read, their buttons into KeyState.
  void Poll() {
    pads->Poll();
    SetPadButtons(PadButtonsHeld(pads->Held()));
  }

  // The nine KeyState flags as '0' and '1' in KeyIndex order, after one poll.
  std::string HeldAfterPoll() {
    Poll();
    std::string held;
    for (auto& flag : DesktopSession().machine().KeyState) held += char('0' + flag.load());
    return held;
  }

  std::string directory_;
  std::unique_ptr<SdlGamepads> pads;

 private:
  PadInputSet savedLayout_[KeyCount];
};

TEST(GamepadNamesTest, InputNamesAreSdls) {
  for (int button = 0; button < SDL_CONTROLLER_BUTTON_MAX; ++button)
    EXPECT_STREQ(PadInputNames[button], SDL_GameControllerGetStringForButton(SDL_GameControllerButton(button)));
  for (int axis = 0; axis < 4; ++axis) {
    const std::string name = SDL_GameControllerGetStringForAxis(SDL_GameControllerAxis(axis));
    EXPECT_EQ(PadInputNames[PadLeftXMinus + 2 * axis], name + "-");
    EXPECT_EQ(PadInputNames[PadLeftXPlus + 2 * axis], name + "+");
  }
  EXPECT_STREQ(PadInputNames[PadLeftTrigger], SDL_GameControllerGetStringForAxis(SDL_CONTROLLER_AXIS_TRIGGERLEFT));
  EXPECT_STREQ(PadInputNames[PadRightTrigger], SDL_GameControllerGetStringForAxis(SDL_CONTROLLER_AXIS_TRIGGERRIGHT));
}

// Every default binding, pressed and let go on a pad: buttons and stick directions.
TEST_F(GamepadSdlTest, DefaultLayoutDrivesKeyState) {
  VirtualPad pad("Pad one");
  Start();
  EXPECT_EQ(HeldAfterPoll(), "000000000");  // at rest, triggers included
  struct Case {
    const char* what;
    int button;          // -1: an axis
    int axis;
    int16_t value;
    const char* held;
  };
  const Case cases[] = {
      {"d-pad left", SDL_CONTROLLER_BUTTON_DPAD_LEFT, 0, 0, "100000000"},
      {"d-pad right", SDL_CONTROLLER_BUTTON_DPAD_RIGHT, 0, 0, "010000000"},
      {"d-pad up", SDL_CONTROLLER_BUTTON_DPAD_UP, 0, 0, "001000000"},
      {"d-pad down", SDL_CONTROLLER_BUTTON_DPAD_DOWN, 0, 0, "000100000"},
      {"south", SDL_CONTROLLER_BUTTON_A, 0, 0, "000010000"},
      {"east", SDL_CONTROLLER_BUTTON_B, 0, 0, "000001000"},
      {"west", SDL_CONTROLLER_BUTTON_X, 0, 0, "000000100"},
      {"north", SDL_CONTROLLER_BUTTON_Y, 0, 0, "000000100"},
      {"start", SDL_CONTROLLER_BUTTON_START, 0, 0, "000000010"},
      {"back", SDL_CONTROLLER_BUTTON_BACK, 0, 0, "000000001"},
      {"guide: unbound", SDL_CONTROLLER_BUTTON_GUIDE, 0, 0, "000000000"},
      {"left shoulder: unbound", SDL_CONTROLLER_BUTTON_LEFTSHOULDER, 0, 0, "000000000"},
      {"left stick left", -1, SDL_CONTROLLER_AXIS_LEFTX, -32768, "100000000"},
      {"left stick right", -1, SDL_CONTROLLER_AXIS_LEFTX, 32767, "010000000"},
      {"left stick up", -1, SDL_CONTROLLER_AXIS_LEFTY, -32768, "001000000"},
      {"left stick down", -1, SDL_CONTROLLER_AXIS_LEFTY, 32767, "000100000"},
      {"right stick: unbound", -1, SDL_CONTROLLER_AXIS_RIGHTX, 32767, "000000000"},
      {"left trigger: unbound", -1, SDL_CONTROLLER_AXIS_TRIGGERLEFT, 32767, "000000000"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const bool trigger = c.axis >= SDL_CONTROLLER_AXIS_TRIGGERLEFT;
    if (c.button >= 0) pad.Button(c.button, true); else pad.Axis(c.axis, c.value);
    EXPECT_EQ(HeldAfterPoll(), c.held);
    if (c.button >= 0) pad.Button(c.button, false);
    else pad.Axis(c.axis, trigger ? SDL_JOYSTICK_AXIS_MIN : 0);
    EXPECT_EQ(HeldAfterPoll(), "000000000");
  }
}

TEST_F(GamepadSdlTest, StickDeadZoneHysteresisAndDiagonals) {
  VirtualPad pad("Pad one");
  Start();
  struct Step {
    int16_t x, y;
    const char* held;
  };
  const Step steps[] = {
      {16000, 0, "000000000"},   // inside the dead zone
      {16384, 0, "010000000"},   // half way: Right
      {14400, 0, "010000000"},   // back a little: still Right
      {14000, 0, "000000000"},   // below the release point
      {15000, 0, "000000000"},   // between the two, coming from rest: nothing
      {23170, -23170, "011000000"},   // up and right at 45 degrees
      {-23170, 23170, "100100000"},   // down and left
      {-23170, -23170, "101000000"},  // up and left
      {-23170, -15000, "101000000"},  // Up still held above its release point
      {-23170, -14000, "100000000"},
      {0, 0, "000000000"},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(testing::Message() << step.x << "," << step.y);
    pad.Axis(SDL_CONTROLLER_AXIS_LEFTX, step.x);
    pad.Axis(SDL_CONTROLLER_AXIS_LEFTY, step.y);
    EXPECT_EQ(HeldAfterPoll(), step.held);
  }
}

TEST_F(GamepadSdlTest, TwoPadsDriveTheHandheldTogether) {
  VirtualPad one("Pad one"), two("Pad two");
  Start();
  EXPECT_EQ(pads->Count(), 2);
  struct Step {
    const char* what;
    std::function<void()> act;
    const char* held;
  };
  const Step steps[] = {
      {"one holds south", [&] { one.Button(SDL_CONTROLLER_BUTTON_A, true); }, "000010000"},
      {"two holds east", [&] { two.Button(SDL_CONTROLLER_BUTTON_B, true); }, "000011000"},
      {"two holds south as well", [&] { two.Button(SDL_CONTROLLER_BUTTON_A, true); }, "000011000"},
      {"one lets go of south: two still holds it",
       [&] { one.Button(SDL_CONTROLLER_BUTTON_A, false); }, "000011000"},
      {"two's stick left, one's d-pad left", [&] {
         two.Axis(SDL_CONTROLLER_AXIS_LEFTX, -32768);
         one.Button(SDL_CONTROLLER_BUTTON_DPAD_LEFT, true);
       }, "100011000"},
      {"two lets go of all", [&] {
         two.Axis(SDL_CONTROLLER_AXIS_LEFTX, 0);
         two.Button(SDL_CONTROLLER_BUTTON_A, false);
         two.Button(SDL_CONTROLLER_BUTTON_B, false);
       }, "100000000"},
      {"one lets go", [&] { one.Button(SDL_CONTROLLER_BUTTON_DPAD_LEFT, false); }, "000000000"},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    step.act();
    EXPECT_EQ(HeldAfterPoll(), step.held);
  }
}

TEST_F(GamepadSdlTest, KeyboardAndPadHoldAButtonEachOnTheirOwn) {
  VirtualPad pad("Pad one");
  Start();
  HandleKeyDown(0x5A);  // Z: A
  pad.Button(SDL_CONTROLLER_BUTTON_A, true);
  EXPECT_EQ(HeldAfterPoll(), "000010000");
  pad.Button(SDL_CONTROLLER_BUTTON_A, false);
  EXPECT_EQ(HeldAfterPoll(), "000010000");  // the key still holds it
  pad.Button(SDL_CONTROLLER_BUTTON_A, true);
  EXPECT_EQ(HeldAfterPoll(), "000010000");
  HandleKeyUp(0x5A);
  EXPECT_EQ(HeldAfterPoll(), "000010000");  // the pad still holds it
  ReleaseKeyboard();                        // a window losing the keys leaves the pad alone
  EXPECT_EQ(HeldAfterPoll(), "000010000");
  pad.Button(SDL_CONTROLLER_BUTTON_A, false);
  EXPECT_EQ(HeldAfterPoll(), "000000000");
}

// Pads plugged in and pulled out while the program runs are taken and let go at once, and
// a button held on a pad pulled out is let go with it.
TEST_F(GamepadSdlTest, PadsPluggedInAndPulledOutWhileHeld) {
  Start();
  const int others = pads->Count();  // a real pad on the machine counts as well
  EXPECT_EQ(HeldAfterPoll(), "000000000");
  if (others == 0) {
    EXPECT_EQ(pads->PollInterval(), PadPollIdleMilliseconds);
  }

  auto pad = std::make_unique<VirtualPad>("Plugged in");
  pad->Button(SDL_CONTROLLER_BUTTON_START, true);
  EXPECT_EQ(HeldAfterPoll(), "000000010");  // held as it arrives
  EXPECT_EQ(pads->Count(), others + 1);
  EXPECT_EQ(pads->PollInterval(), PadPollConnectedMilliseconds);

  pad->Axis(SDL_CONTROLLER_AXIS_LEFTY, 32767);
  EXPECT_EQ(HeldAfterPoll(), "000100010");
  pad->Detach();
  EXPECT_EQ(HeldAfterPoll(), "000000000");
  EXPECT_EQ(pads->Count(), others);
  if (others == 0) {
    EXPECT_EQ(pads->PollInterval(), PadPollIdleMilliseconds);
  }

  VirtualPad again("Plugged in again");
  again.Button(SDL_CONTROLLER_BUTTON_BACK, true);
  EXPECT_EQ(HeldAfterPoll(), "000000001");
  EXPECT_EQ(pads->Count(), others + 1);
}

TEST_F(GamepadSdlTest, PadsConnectedBeforeTheStartAreTaken) {
  VirtualPad pad("Already there");
  pad.Button(SDL_CONTROLLER_BUTTON_B, true);
  Start();
  EXPECT_GE(pads->Count(), 1);
  EXPECT_EQ(pads->PollInterval(), PadPollConnectedMilliseconds);
  EXPECT_EQ(HeldAfterPoll(), "000001000");
}

// A press is reported once, at the poll that sees it go down, on whichever pad.
TEST_F(GamepadSdlTest, PressesAreReportedAtThePollTheyHappen) {
  VirtualPad one("Pad one"), two("Pad two");
  Start();
  pads->Poll();
  EXPECT_EQ(pads->Pressed(), 0u);
  one.Button(SDL_CONTROLLER_BUTTON_Y, true);
  pads->Poll();
  EXPECT_EQ(pads->Pressed(), PadBit(PadY));
  pads->Poll();
  EXPECT_EQ(pads->Pressed(), 0u);
  EXPECT_EQ(pads->Held(), PadBit(PadY));
  two.Button(SDL_CONTROLLER_BUTTON_Y, true);  // already held by the other pad: still a press
  two.Axis(SDL_CONTROLLER_AXIS_RIGHTX, -20000);
  pads->Poll();
  EXPECT_EQ(pads->Pressed(), PadBit(PadY) | PadBit(PadRightXMinus));
  EXPECT_EQ(FirstPadInput(pads->Pressed()), PadY);
}

TEST_F(GamepadSdlTest, RemappedLayoutTakesEffectAtTheNextPoll) {
  VirtualPad pad("Pad one");
  Start();
  pad.Button(SDL_CONTROLLER_BUTTON_LEFTSHOULDER, true);
  EXPECT_EQ(HeldAfterPoll(), "000000000");
  PadLayout[KeyShake] = PadBit(PadLeftShoulder);
  EXPECT_EQ(HeldAfterPoll(), "000000001");
  PadLayout[KeyShake] = DefaultPadLayout[KeyShake];
  EXPECT_EQ(HeldAfterPoll(), "000000000");
}

// A joystick SDL has no layout for is no pad, until gamecontrollerdb.txt gives it one.
TEST_F(GamepadSdlTest, MappingsFileMakesAnUnknownJoystickAPad) {
  VirtualPad stick("Odd stick", SDL_JOYSTICK_TYPE_UNKNOWN);
  Start();
  const int known = pads->Count();
  pads.reset();

  const std::string file = directory_ + "/gamecontrollerdb.txt";
  std::ofstream(file) << "# mine\n"
                      << stick.MappingGuid() << ",Odd stick,a:b1,b:b0,start:b2,leftx:a0,platform:Linux,\n";
  Start(file);
  EXPECT_EQ(pads->Count(), known + 1);
  stick.Button(1, true);  // its raw button 1 is the south button
  EXPECT_EQ(HeldAfterPoll(), "000010000");
  stick.Button(1, false);
  stick.Button(0, true);
  EXPECT_EQ(HeldAfterPoll(), "000001000");
}

// Whatever sits where the mappings file would be, the start goes on and finds the pads.
TEST_F(GamepadSdlTest, MappingsFileThatIsNoFileOrNoMappings) {
  VirtualPad pad("Pad one");
  const std::string fifo = directory_ + "/fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const std::string garbage = directory_ + "/garbage";
  std::ofstream(garbage) << std::string(4096, '\xff') << "\n,,,\nnot,a:mapping\n";
  // A FIFO with no writer would hold the start for ever: the child that tries it is killed
  // by its alarm instead of hanging the test.
  EXPECT_EXIT(
      {
        alarm(10);
        SdlGamepads fifoPads(fifo);
        _exit(fifoPads.Active() && fifoPads.Count() >= 1 ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
  for (const std::string& path : {garbage, directory_, directory_ + "/missing"}) {
    SCOPED_TRACE(path);
    Start(path);
    EXPECT_GE(pads->Count(), 1);
    pad.Button(SDL_CONTROLLER_BUTTON_A, true);
    EXPECT_EQ(HeldAfterPoll(), "000010000");
    pad.Button(SDL_CONTROLLER_BUTTON_A, false);
    EXPECT_EQ(HeldAfterPoll(), "000000000");
    pads.reset();
  }
}

// The module quits only its own subsystem: the sound, which shares SDL, keeps its own.
TEST_F(GamepadSdlTest, ClosingLeavesTheSoundsSubsystemRunning) {
  SDL_SetHint(SDL_HINT_AUDIODRIVER, "dummy");
  ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_AUDIO), 0) << SDL_GetError();
  Start();
  EXPECT_NE(SDL_WasInit(SDL_INIT_GAMECONTROLLER), 0u);
  pads.reset();
  EXPECT_NE(SDL_WasInit(SDL_INIT_AUDIO), 0u);
  EXPECT_NE(SDL_WasInit(SDL_INIT_JOYSTICK), 0u);  // the test's own
  EXPECT_EQ(SDL_WasInit(SDL_INIT_GAMECONTROLLER), 0u);
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

}  // namespace
