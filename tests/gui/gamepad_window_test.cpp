// SPDX-License-Identifier: MIT
// Game pads through the windows, offscreen, with SDL's virtual joysticks: the main window's
// polling into KeyState, the pads held back while a secondary window shows, rebinding in
// the key window, the layout kept in the settings file, the mappings file beside it, and
// the time from a press to KeyState.
#include "shell/window/qt/Unit1.h"
#include "shell/window/qt/Unit3.h"
#include "shell/window/qt/hotkeys_window_qt.h"

#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QLabel>
#include <QTableWidget>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>

#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "bus/keys.h"
#include "session/play_session.h"
#include "shell/session/desktop_session.h"
#include "machine/platform.h"
#include "shell/input/gamepad.h"
#include "shell/input/sdl/gamepad_sdl.h"
#include "shell/input/key_map.h"
#include "shell/settings/play.h"
#include "gui/recorded_messages.h"

namespace {

using Clock = std::chrono::steady_clock;

// A virtual pad of SDL's, laid out as a game controller unless told otherwise.
class VirtualPad {
 public:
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
    SDL_JoystickSetVirtualAxis(joystick_, SDL_CONTROLLER_AXIS_TRIGGERLEFT, SDL_JOYSTICK_AXIS_MIN);
    SDL_JoystickSetVirtualAxis(joystick_, SDL_CONTROLLER_AXIS_TRIGGERRIGHT, SDL_JOYSTICK_AXIS_MIN);
  }
  ~VirtualPad() { Detach(); }

  // Safe from any thread: SDL takes its joystick lock.
  void Button(int button, bool down) { SDL_JoystickSetVirtualButton(joystick_, button, down ? 1 : 0); }

  void Detach() {
    if (joystick_ == nullptr) return;
    const SDL_JoystickID id = SDL_JoystickInstanceID(joystick_);
    for (int index = 0; index < SDL_NumJoysticks(); ++index)
      if (SDL_JoystickGetDeviceInstanceID(index) == id) SDL_JoystickDetachVirtual(index);
    SDL_JoystickClose(joystick_);
    joystick_ = nullptr;
  }

  // The GUID as a mapping names it: without the name's checksum in bytes 2 and 3.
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

void SendMouse(QWidget* target, QEvent::Type type, QPoint at, Qt::MouseButton button,
               Qt::MouseButtons held) {
  QMouseEvent event(type, QPointF(at), QPointF(target->mapToGlobal(at)), button, held,
                    Qt::NoModifier);
  QApplication::sendEvent(target, &event);
}

// The pointer over the key window's picture, then a click there.
void PointAndPress(TForm3& form, QPoint at) {
  SendMouse(form.Image1, QEvent::MouseMove, at, Qt::NoButton, Qt::NoButton);
  SendMouse(form.Image1, QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton);
  SendMouse(form.Image1, QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton);
}

constexpr QPoint LeftSpot{74, 291}, BSpot{190, 303}, ShakeSpot{150, 180};

// Runs the event loop until the condition holds, for at most the time given.
bool WaitFor(const std::function<bool()>& condition, int milliseconds = 5000) {
  const auto end = Clock::now() + std::chrono::milliseconds(milliseconds);
  while (!condition()) {
    if (Clock::now() > end) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}


class GamepadWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Messages.clear();
    previousMessage_ = SetMessageOperation(RecordMessage);
    DesktopSession().Running = false;
    DesktopSession().QuitRequested = false;
    std::copy(std::begin(KeyMap), std::end(KeyMap), savedKeys_);
    std::copy(std::begin(PadLayout), std::end(PadLayout), savedLayout_);
    std::copy(std::begin(DefaultKeyMap), std::end(DefaultKeyMap), KeyMap);
    std::copy(std::begin(DefaultPadLayout), std::end(DefaultPadLayout), PadLayout);
    ReleaseKeyboard();
    SetPadButtons(0);
    // Virtual pads need SDL's joystick subsystem, also before the window opens its own.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_JOYSTICK), 0) << SDL_GetError();
    ASSERT_TRUE(dir_.isValid());
    settings_ = dir_.filePath("ZantivarEmu.ini");
  }
  void TearDown() override {
    keys.reset();
    form.reset();
    SDL_QuitSubSystem(SDL_INIT_JOYSTICK);
    DesktopSession().Running = false;
    DesktopSession().QuitRequested = false;
    DesktopSession().Paused = false;
    DesktopSession().FastForward = false;
    for (int i = 0; i < HotkeyCount; ++i) HotkeyKeys[i] = DefaultHotkeys[i];
    SetMessageOperation(previousMessage_);
    std::copy(std::begin(savedKeys_), std::end(savedKeys_), KeyMap);
    std::copy(std::begin(savedLayout_), std::end(savedLayout_), PadLayout);
  }

  // The main window, and the key window beside it with its pause recorded.
  void Make() {
    form = std::make_unique<TForm1>(std::vector<std::string>(), settings_);
    keys = std::make_unique<TForm3>(form.get());
    keys->Pause = [this](int ms) { pauses.push_back({ms, keys->Label1->text()}); };
  }

  bool PadsTaken() { return WaitFor([&] { return form->PadTimer->interval() == PadPollConnectedMilliseconds; }); }

  // At least count polls of the pads from now on.
  bool Polls(int count) {
    QSignalSpy spy(form->PadTimer, &QTimer::timeout);
    return WaitFor([&] { return spy.count() >= count; });
  }

  static bool Held(int key) { return DesktopSession().machine().KeyState[key].load() != 0; }

  std::string SettingsText() const {
    std::ifstream file(settings_.toStdString());
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
  }

  struct PauseSeen {
    int milliseconds;
    QString prompt;
  };

  QTemporaryDir dir_;
  QString settings_;
  std::unique_ptr<TForm1> form;
  std::unique_ptr<TForm3> keys;
  std::vector<PauseSeen> pauses;

 private:
  uint16_t savedKeys_[KeyCount];
  PadInputSet savedLayout_[KeyCount];
  MessageOperation previousMessage_ = nullptr;
};

// The key window alone, beside a plain window: a pad input assigned as a key is.
TEST_F(GamepadWindowTest, KeyWindowAssignsAPadInputInPlaceOfTheControlsOwn) {
  QWidget main(nullptr, Qt::Window | Qt::FramelessWindowHint);
  main.show();
  TForm3 window(&main);
  std::vector<QString> prompts;
  window.Pause = [&](int) { prompts.push_back(window.Label1->text()); };
  struct Case {
    QPoint spot;
    int key;
    PadInput input;
  };
  const Case cases[] = {
      {LeftSpot, KeyLeft, PadRightShoulder},  // a button
      {BSpot, KeyB, PadRightXPlus},           // a stick direction
      {ShakeSpot, KeyShake, PadLeftTrigger},  // a trigger
      {LeftSpot, KeyLeft, PadA},              // an input another control has as well
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(PadInputNames[c.input]);
    prompts.clear();
    PointAndPress(window, c.spot);
    ASSERT_EQ(window.AwaitingKey, 1);
    window.PadInputDown(c.input);
    EXPECT_EQ(PadLayout[c.key], PadBit(c.input));
    EXPECT_EQ(prompts, std::vector<QString>{"Key changed!"});
    EXPECT_EQ(window.AwaitingKey, 0);
    EXPECT_FALSE(window.Label1->isVisibleTo(&window));
    window.PadInputDown(PadGuide);  // the assignment is over
    EXPECT_EQ(PadLayout[c.key], PadBit(c.input));
  }
  EXPECT_EQ(PadLayout[KeyA], DefaultPadLayout[KeyA]);
  EXPECT_TRUE(std::equal(KeyMap, KeyMap + KeyCount, DefaultKeyMap));  // the keys stay
}

// A pad input that another button has too stays with both, and the window names it.
TEST_F(GamepadWindowTest, KeyWindowNamesAnotherButtonThatHasThePadInputToo) {
  QWidget main(nullptr, Qt::Window | Qt::FramelessWindowHint);
  main.show();
  TForm3 window(&main);
  window.Pause = [](int) {};
  window.show();
  PointAndPress(window, LeftSpot);
  window.PadInputDown(PadA);  // A's
  EXPECT_EQ(PadLayout[KeyLeft], PadBit(PadA));
  EXPECT_EQ(PadLayout[KeyA], PadBit(PadA));
  EXPECT_TRUE(window.SharedKeyNote->isVisibleTo(&window));
  EXPECT_EQ(window.SharedKeyNote->text(), "\"A\" has this pad button too");
  PointAndPress(window, LeftSpot);
  EXPECT_FALSE(window.SharedKeyNote->isVisibleTo(&window));
  window.PadInputDown(PadRightShoulder);  // no one's
  EXPECT_FALSE(window.SharedKeyNote->isVisibleTo(&window));
}

TEST_F(GamepadWindowTest, KeyWindowTakesAPadInputOnlyWhileItWaits) {
  QWidget main(nullptr, Qt::Window | Qt::FramelessWindowHint);
  main.show();
  TForm3 window(&main);
  int paused = 0;
  window.Pause = [&](int) { ++paused; };
  auto layoutIsDefault = [] { return std::equal(PadLayout, PadLayout + KeyCount, DefaultPadLayout); };

  window.PadInputDown(PadA);  // no prompt
  SendMouse(window.Image1, QEvent::MouseMove, LeftSpot, Qt::NoButton, Qt::NoButton);
  window.PadInputDown(PadA);  // over a control, not clicked
  PointAndPress(window, LeftSpot);
  PointAndPress(window, {10, 10});  // a click outside cancels
  window.PadInputDown(PadA);
  PointAndPress(window, LeftSpot);
  window.PadInputDown(-1);               // no input at all
  window.PadInputDown(PadInputCount);
  EXPECT_TRUE(layoutIsDefault());
  EXPECT_EQ(paused, 0);

  // Moved on to B after the click: B takes it, as it would a key.
  SendMouse(window.Image1, QEvent::MouseMove, BSpot, Qt::NoButton, Qt::NoButton);
  window.PadInputDown(PadY);
  EXPECT_EQ(PadLayout[KeyB], PadBit(PadY));
  EXPECT_EQ(PadLayout[KeyLeft], DefaultPadLayout[KeyLeft]);
  EXPECT_EQ(paused, 1);
}

TEST_F(GamepadWindowTest, MainWindowPollsThePadsIntoKeyState) {
  Make();
  ASSERT_TRUE(form->PadTimer->isActive());
  const bool noOtherPad = SDL_NumJoysticks() == 0;  // a real pad on the machine polls fast
  if (noOtherPad) {
    EXPECT_EQ(form->PadTimer->interval(), PadPollIdleMilliseconds);
  }
  EXPECT_EQ(form->PadTimer->timerType(), Qt::PreciseTimer);

  auto pad = std::make_unique<VirtualPad>("Plugged in");
  ASSERT_TRUE(PadsTaken());
  pad->Button(SDL_CONTROLLER_BUTTON_A, true);
  EXPECT_TRUE(WaitFor([] { return Held(KeyA); }));
  pad->Button(SDL_CONTROLLER_BUTTON_A, false);
  EXPECT_TRUE(WaitFor([] { return !Held(KeyA); }));

  // Held as it is pulled out: let go with it, and the polls slow down again.
  pad->Button(SDL_CONTROLLER_BUTTON_START, true);
  EXPECT_TRUE(WaitFor([] { return Held(KeyPower); }));
  pad->Detach();
  EXPECT_TRUE(WaitFor([] { return !Held(KeyPower); }));
  if (noOtherPad) {
    EXPECT_TRUE(WaitFor([&] { return form->PadTimer->interval() == PadPollIdleMilliseconds; }));
  }
  EXPECT_TRUE(Messages.empty());
}

TEST_F(GamepadWindowTest, PadsDoNotReachTheHandheldWhileASecondaryWindowShows) {
  Make();
  VirtualPad pad("Pad");
  ASSERT_TRUE(PadsTaken());
  keys->show();
  ASSERT_FALSE(form->isEnabled());
  pad.Button(SDL_CONTROLLER_BUTTON_A, true);
  ASSERT_TRUE(Polls(3));
  EXPECT_FALSE(Held(KeyA));
  keys->hide();
  EXPECT_TRUE(WaitFor([] { return Held(KeyA); }));  // still held when the window goes
  // Held when the window shows: let go while it shows.
  keys->show();
  EXPECT_TRUE(WaitFor([] { return !Held(KeyA); }));
  keys->hide();
}

TEST_F(GamepadWindowTest, RebindingThroughTheKeyWindowIsKeptInTheSettings) {
  Make();
  VirtualPad pad("Pad");
  ASSERT_TRUE(PadsTaken());
  keys->show();
  PointAndPress(*keys, LeftSpot);
  pad.Button(SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, true);
  ASSERT_TRUE(WaitFor([] { return PadLayout[KeyLeft] == PadBit(PadRightShoulder); }));
  ASSERT_EQ(pauses.size(), 1u);
  EXPECT_EQ(pauses[0].prompt, "Key changed!");
  EXPECT_TRUE(std::equal(KeyMap, KeyMap + KeyCount, DefaultKeyMap));
  pad.Button(SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, false);
  keys->hide();

  // The shoulder drives Left now; the d-pad no longer does.
  pad.Button(SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, true);
  EXPECT_TRUE(WaitFor([] { return Held(KeyLeft); }));
  pad.Button(SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, false);
  EXPECT_TRUE(WaitFor([] { return !Held(KeyLeft); }));
  pad.Button(SDL_CONTROLLER_BUTTON_DPAD_LEFT, true);
  ASSERT_TRUE(Polls(3));
  EXPECT_FALSE(Held(KeyLeft));
  pad.Button(SDL_CONTROLLER_BUTTON_DPAD_LEFT, false);

  keys.reset();
  form.reset();
  const std::string text = SettingsText();
  EXPECT_NE(text.find("\n[Gamepad]\nLeft=rightshoulder\nRight=dpright,leftx+\n"), std::string::npos)
      << text;
  std::copy(std::begin(DefaultPadLayout), std::end(DefaultPadLayout), PadLayout);
  Make();
  EXPECT_EQ(PadLayout[KeyLeft], PadBit(PadRightShoulder));
}

// A pad button bound to a hotkey in the settings file ("Pad:leftshoulder") runs it from
// the main window's polls; a held one (fast-forward) lasts while the button is held, and an
// input that a button's layout has stays that button's.
TEST_F(GamepadWindowTest, APadButtonBoundToAHotkeyRunsItAndAButtonsInputStaysTheButton) {
  std::ofstream(settings_.toStdString()) << "[Hotkeys]\nPause=Pad:leftshoulder\nFastForward=Pad:rightshoulder\n"
                                            "Screenshot=Pad:a\n";
  form = std::make_unique<TForm1>(std::vector<std::string>{ZANTIVAR_CARTRIDGES "/keys.min"}, settings_);
  ASSERT_TRUE(DesktopSession().Running.load());
  VirtualPad pad("Pad");
  ASSERT_TRUE(PadsTaken());
  pad.Button(SDL_CONTROLLER_BUTTON_LEFTSHOULDER, true);
  EXPECT_TRUE(WaitFor([] { return DesktopSession().Paused.load(); }));
  pad.Button(SDL_CONTROLLER_BUTTON_LEFTSHOULDER, false);
  ASSERT_TRUE(Polls(3));
  EXPECT_TRUE(DesktopSession().Paused.load()) << "a press toggles it; the release does not";
  pad.Button(SDL_CONTROLLER_BUTTON_LEFTSHOULDER, true);
  EXPECT_TRUE(WaitFor([] { return !DesktopSession().Paused.load(); }));
  pad.Button(SDL_CONTROLLER_BUTTON_LEFTSHOULDER, false);

  pad.Button(SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, true);
  EXPECT_TRUE(WaitFor([] { return DesktopSession().FastForward.load(); }));
  pad.Button(SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, false);
  EXPECT_TRUE(WaitFor([] { return !DesktopSession().FastForward.load(); }));

  // South is A's: it holds A and takes no screenshot.
  pad.Button(SDL_CONTROLLER_BUTTON_A, true);
  EXPECT_TRUE(WaitFor([] { return Held(KeyA); }));
  pad.Button(SDL_CONTROLLER_BUTTON_A, false);
  ASSERT_TRUE(Polls(3));
  EXPECT_FALSE(QDir(dir_.filePath("screenshots")).exists());

  // While a secondary window shows, the pad's presses are the window's, not hotkeys.
  keys = std::make_unique<TForm3>(form.get());
  keys->show();
  pad.Button(SDL_CONTROLLER_BUTTON_LEFTSHOULDER, true);
  ASSERT_TRUE(Polls(3));
  EXPECT_FALSE(DesktopSession().Paused.load());
  pad.Button(SDL_CONTROLLER_BUTTON_LEFTSHOULDER, false);
  keys->hide();
  EXPECT_TRUE(Messages.empty());
}

// The hotkeys window takes a pad button through the main window's polls, while the pad's
// presses are neither the handheld's nor a hotkey's; a button's input is refused.
TEST_F(GamepadWindowTest, TheHotkeysWindowBindsAPadButtonPressedOnAPad) {
  form = std::make_unique<TForm1>(std::vector<std::string>{ZANTIVAR_CARTRIDGES "/keys.min"}, settings_);
  VirtualPad pad("Pad");
  ASSERT_TRUE(PadsTaken());
  form->ShowHotkeys();
  HotkeysWindow* window = form->Hotkeys();
  ASSERT_NE(window, nullptr);
  window->BeginChange(HotkeyPause);
  pad.Button(SDL_CONTROLLER_BUTTON_A, true);
  EXPECT_TRUE(WaitFor([&] { return window->Note->text().contains("the handheld's A button"); }));
  EXPECT_FALSE(Held(KeyA));
  pad.Button(SDL_CONTROLLER_BUTTON_A, false);
  pad.Button(SDL_CONTROLLER_BUTTON_LEFTSHOULDER, true);
  EXPECT_TRUE(WaitFor([] { return HotkeyKeys[HotkeyPause] == "Pad:leftshoulder"; }));
  ASSERT_TRUE(Polls(3));
  EXPECT_FALSE(DesktopSession().Paused.load()) << "the press was the window's";
  pad.Button(SDL_CONTROLLER_BUTTON_LEFTSHOULDER, false);
  window->hide();
  ASSERT_TRUE(Polls(2));
  pad.Button(SDL_CONTROLLER_BUTTON_LEFTSHOULDER, true);
  EXPECT_TRUE(WaitFor([] { return DesktopSession().Paused.load(); }));
  pad.Button(SDL_CONTROLLER_BUTTON_LEFTSHOULDER, false);
}

// A joystick SDL has no layout for becomes a pad through gamecontrollerdb.txt beside the
// settings file.
TEST_F(GamepadWindowTest, MappingsFileBesideTheSettingsFileIsRead) {
  VirtualPad stick("Odd stick", SDL_JOYSTICK_TYPE_UNKNOWN);
  std::ofstream(dir_.filePath("gamecontrollerdb.txt").toStdString())
      << stick.MappingGuid() << ",Odd stick,a:b3,b:b0,platform:Linux,\n";
  Make();
  ASSERT_TRUE(PadsTaken());
  stick.Button(3, true);
  EXPECT_TRUE(WaitFor([] { return Held(KeyA); }));
  stick.Button(3, false);
  EXPECT_TRUE(WaitFor([] { return !Held(KeyA); }));
}

// The time from a press on the pad to KeyState, with the window's own event loop running
// and the emulation thread beside it: a thread of the test presses the virtual pad's
// south button at random moments and watches KeyState for it, and for its release.
TEST_F(GamepadWindowTest, PressReachesKeyStateWithinAPollAndABit) {
  Make();
  VirtualPad pad("Pad");
  ASSERT_TRUE(PadsTaken());
  constexpr int Presses = 100;
  std::vector<double> press, release;  // milliseconds
  std::atomic<bool> timedOut{false};
  QEventLoop loop;
  std::thread presser([&] {
    std::mt19937 random(22);
    std::uniform_int_distribution<int> gap(2000, 20000);  // microseconds between changes
    auto until = [&](bool held) {
      const auto start = Clock::now();
      while (Held(KeyA) != held) {
        if (Clock::now() - start > std::chrono::seconds(2)) {
          timedOut = true;
          return 0.0;
        }
        std::this_thread::yield();
      }
      return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    };
    for (int i = 0; i < Presses && !timedOut; ++i) {
      std::this_thread::sleep_for(std::chrono::microseconds(gap(random)));
      pad.Button(SDL_CONTROLLER_BUTTON_A, true);
      press.push_back(until(true));
      std::this_thread::sleep_for(std::chrono::microseconds(gap(random)));
      pad.Button(SDL_CONTROLLER_BUTTON_A, false);
      release.push_back(until(false));
    }
    QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
  });
  loop.exec();
  presser.join();
  ASSERT_FALSE(timedOut) << "a press or release never reached KeyState";

  auto figures = [](std::vector<double> times, const char* what) {
    std::sort(times.begin(), times.end());
    const double median = times[times.size() / 2];
    const double p95 = times[times.size() * 95 / 100];
    std::printf("pad %s to KeyState over %zu: median %.2f ms, 95th %.2f ms, max %.2f ms\n", what,
                times.size(), median, p95, times.back());
    return median;
  };
  // A change waits half a poll interval on average; the poll itself takes far less than a
  // millisecond. Bounded by the poll interval and 10 ms more, loose enough for a loaded
  // machine.
  const double limit = PadPollConnectedMilliseconds + 10.0;
  EXPECT_LT(figures(press, "press"), limit);
  EXPECT_LT(figures(release, "release"), limit);
}

}  // namespace
