// SPDX-License-Identifier: MIT
// The hotkeys window offscreen, over the real main window: its table, the rebinding by a
// key or a pad button, the refusal of a handheld button's key, the key taken from another
// hotkey, Clear and Defaults, the settings file, and the report of a name that is no key.
#include "shell/window/qt/hotkeys_window_qt.h"

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "bus/keys.h"
#include "machine/platform.h"
#include "session/play_session.h"
#include "shell/input/gamepad.h"
#include "shell/input/key_map.h"
#include "shell/play/qt/play_qt.h"
#include "shell/session/desktop_session.h"
#include "shell/settings/play.h"
#include "shell/window/qt/Unit1.h"
#include "gui/recorded_messages.h"

namespace {

void Press(QWidget* w, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
  QKeyEvent press(QEvent::KeyPress, key, modifiers);
  QApplication::sendEvent(w, &press);
  QKeyEvent release(QEvent::KeyRelease, key, modifiers);
  QApplication::sendEvent(w, &release);
}

class HotkeysWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Messages.clear();
    previousMessage_ = SetMessageOperation(RecordMessage);
    DesktopSession().Running = false;
    DesktopSession().QuitRequested = false;
    ASSERT_TRUE(dir_.isValid());
    settings_ = dir_.filePath("ZantivarEmu.ini");
  }
  void TearDown() override {
    form.reset();
    DesktopSession().Running = false;
    DesktopSession().Paused = false;
    DesktopSession().FastForward = false;
    std::copy(std::begin(DefaultKeyMap), std::end(DefaultKeyMap), KeyMap);
    std::copy(std::begin(DefaultPadLayout), std::end(DefaultPadLayout), PadLayout);
    for (int i = 0; i < HotkeyCount; ++i) HotkeyKeys[i] = DefaultHotkeys[i];
    SetMessageOperation(previousMessage_);
  }
  TForm1& Make(const std::vector<std::string>& arguments = {}) {
    form = std::make_unique<TForm1>(arguments, settings_);
    form->show();
    return *form;
  }
  // Options > "Hotkeys...".
  HotkeysWindow& Open() {
    form->HotkeysEntry->trigger();
    HotkeysWindow* window = form->Hotkeys();
    EXPECT_NE(window, nullptr);
    return *window;
  }
  // Waits on row as Return in the table does.
  static void Wait(HotkeysWindow& w, int row) {
    w.Table->setCurrentCell(row, 0);
    Press(w.Table, Qt::Key_Return);
    ASSERT_EQ(w.Waiting(), row);
  }
  static std::string KeyCell(HotkeysWindow& w, int row) { return w.Table->item(row, 1)->text().toStdString(); }
  std::string SettingsText() const {
    std::ifstream file(settings_.toStdString());
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
  }

  QTemporaryDir dir_;
  QString settings_;
  std::unique_ptr<TForm1> form;

 private:
  MessageOperation previousMessage_ = nullptr;
};

// One row for each entry of the hotkeys' table, in its order, with the key the settings
// gave it (marked when a button has it); the main window is disabled while the window shows.
TEST_F(HotkeysWindowTest, ListsEveryHotkeyWithItsKeyWhileTheMainWindowWaits) {
  std::ofstream(settings_.toStdString()) << "[Hotkeys]\nFrameAdvance=\nScreenshot=Pad:back\n";
  Make();
  HotkeysWindow& w = Open();
  EXPECT_TRUE(w.isVisible());
  EXPECT_FALSE(form->isEnabled());
  EXPECT_EQ(w.windowTitle(), "Hotkeys");
  ASSERT_EQ(w.Table->rowCount(), HotkeyCount);
  for (int row = 0; row < HotkeyCount; ++row) {
    SCOPED_TRACE(HotkeyNames[row]);
    EXPECT_EQ(w.Table->item(row, 0)->text().toStdString(), HotkeyNames[row]);
    const std::string expected = row == HotkeyFrameAdvance ? "(none)"
                                 : row == HotkeyScreenshot ? "Pad:back  (the Shake button's)"
                                                           : DefaultHotkeys[row];
    EXPECT_EQ(KeyCell(w, row), expected);
  }
  Press(w.Table, Qt::Key_Escape);  // not waiting: Escape closes
  EXPECT_FALSE(w.isVisible());
  EXPECT_TRUE(form->isEnabled());
  form->ShowHotkeys();
  EXPECT_EQ(form->Hotkeys(), &w) << "one window, shown again";
  w.CloseButton->click();
  EXPECT_FALSE(w.isVisible());
  EXPECT_TRUE(form->isEnabled());
}

// Return on a row waits for its key; a modifier alone keeps the wait; the key with its
// modifiers becomes the hotkey, in the table, the menu's caption, the main window's keys
// and the settings file.
TEST_F(HotkeysWindowTest, TheNextKeyBecomesTheHotkeyAndIsKeptInTheSettings) {
  TForm1& f = Make({ZANTIVAR_CARTRIDGES "/timers.min"});
  ASSERT_TRUE(DesktopSession().Running.load());
  HotkeysWindow& w = Open();
  Wait(w, HotkeyPause);
  EXPECT_EQ(KeyCell(w, HotkeyPause), "Press a key...");
  EXPECT_TRUE(w.Note->text().contains("Pause"));
  Press(w.Table, Qt::Key_Control, Qt::ControlModifier);
  Press(w.Table, Qt::Key_Shift, Qt::ControlModifier | Qt::ShiftModifier);
  EXPECT_EQ(w.Waiting(), HotkeyPause);
  Press(w.Table, Qt::Key_K, Qt::ControlModifier | Qt::ShiftModifier);
  EXPECT_EQ(w.Waiting(), -1);
  EXPECT_EQ(HotkeyKeys[HotkeyPause], "Ctrl+Shift+K");
  EXPECT_EQ(KeyCell(w, HotkeyPause), "Ctrl+Shift+K");
  EXPECT_EQ(w.Note->text(), "Pause: Ctrl+Shift+K.");
  EXPECT_EQ(f.Play->Pause1->text(), "Pause\tCtrl+Shift+K");
  // Not waiting: a key is the table's, and changes nothing.
  Press(w.Table, Qt::Key_J, Qt::ControlModifier);
  EXPECT_EQ(HotkeyKeys[HotkeyPause], "Ctrl+Shift+K");
  // Another row, a named key with another modifier.
  Wait(w, HotkeyScreenshot);
  Press(w.Table, Qt::Key_Home, Qt::AltModifier);
  EXPECT_EQ(HotkeyKeys[HotkeyScreenshot], "Alt+Home");
  w.hide();

  Press(&f, Qt::Key_P, Qt::ControlModifier);
  EXPECT_FALSE(DesktopSession().Paused.load()) << "the old key does nothing now";
  Press(&f, Qt::Key_K, Qt::ControlModifier | Qt::ShiftModifier);
  EXPECT_TRUE(DesktopSession().Paused.load());
  Press(&f, Qt::Key_K, Qt::ControlModifier | Qt::ShiftModifier);
  EXPECT_FALSE(DesktopSession().Paused.load());

  form.reset();
  const std::string text = SettingsText();
  EXPECT_NE(text.find("\nPause=Ctrl+Shift+K\n"), std::string::npos) << text;
  EXPECT_NE(text.find("\nScreenshot=Alt+Home\n"), std::string::npos) << text;
  for (int i = 0; i < HotkeyCount; ++i) HotkeyKeys[i] = DefaultHotkeys[i];
  Make();
  EXPECT_EQ(HotkeyKeys[HotkeyPause], "Ctrl+Shift+K");
}

// A key that a handheld button has (with any modifiers: the button takes it) or a pad input
// in a button's layout is refused, naming the button, and the wait goes on.
TEST_F(HotkeysWindowTest, AButtonsKeyOrPadInputIsRefusedNamingTheButton) {
  Make();
  KeyMap[KeyC] = 0x71;  // F2, LoadState2's default, given to C
  HotkeysWindow& w = Open();
  Wait(w, HotkeyRewind);
  struct Case {
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    int pad;  // a PadInput in place of the key when not -1
    const char* button;
  };
  const Case cases[] = {
      {Qt::Key_Z, Qt::NoModifier, -1, "A"},
      {Qt::Key_Z, Qt::ControlModifier, -1, "A"},
      {Qt::Key_Escape, Qt::NoModifier, -1, "Power"},
      {Qt::Key_Left, Qt::NoModifier, -1, "Left"},
      {Qt::Key_F2, Qt::ShiftModifier, -1, "C"},
      {Qt::Key_unknown, Qt::NoModifier, PadA, "A"},
      {Qt::Key_unknown, Qt::NoModifier, PadLeftXPlus, "Right"},
      {Qt::Key_unknown, Qt::NoModifier, PadStart, "Power"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.button);
    w.Note->clear();
    if (c.pad >= 0)
      emit form->PadPressed(c.pad);
    else
      Press(w.Table, c.key, c.modifiers);
    EXPECT_EQ(HotkeyKeys[HotkeyRewind], "QuoteLeft");
    EXPECT_EQ(w.Waiting(), HotkeyRewind);
    EXPECT_TRUE(w.Note->text().contains(QStringLiteral("the handheld's %1 button").arg(c.button)))
        << w.Note->text().toStdString();
    EXPECT_TRUE(w.Note->text().contains("Rewind keeps QuoteLeft")) << w.Note->text().toStdString();
  }
  // A pad button that no button has is taken.
  emit form->PadPressed(PadLeftShoulder);
  EXPECT_EQ(HotkeyKeys[HotkeyRewind], "Pad:leftshoulder");
  EXPECT_EQ(KeyCell(w, HotkeyRewind), "Pad:leftshoulder");
  EXPECT_EQ(w.Waiting(), -1);
  emit form->PadPressed(PadRightShoulder);  // no longer waiting
  EXPECT_EQ(HotkeyKeys[HotkeyRewind], "Pad:leftshoulder");
}

// A key or pad input that another hotkey had is moved: that one has no key now, and the
// note says so.
TEST_F(HotkeysWindowTest, AKeyAnotherHotkeyHadMovesAndThatOneIsLeftWithout) {
  TForm1& f = Make();
  HotkeysWindow& w = Open();
  struct Case {
    int row;
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    int pad;
    const char* text;
    int other;  // the hotkey that had it
  };
  const Case cases[] = {
      {HotkeyPause, Qt::Key_F1, Qt::NoModifier, -1, "F1", HotkeyLoadState1},
      // Shift+Tab arrives as Backtab with Shift.
      {HotkeyFrameAdvance, Qt::Key_Backtab, Qt::ShiftModifier, -1, "Shift+Tab", HotkeyFastForwardToggle},
      {HotkeyScreenshot, Qt::Key_unknown, Qt::NoModifier, PadGuide, "Pad:guide", -1},
      {HotkeySaveState1, Qt::Key_unknown, Qt::NoModifier, PadGuide, "Pad:guide", HotkeyScreenshot},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    Wait(w, c.row);
    if (c.pad >= 0)
      emit form->PadPressed(c.pad);
    else
      Press(w.Table, c.key, c.modifiers);
    EXPECT_EQ(HotkeyKeys[c.row], c.text);
    if (c.other >= 0) {
      EXPECT_EQ(HotkeyKeys[c.other], "");
      EXPECT_EQ(KeyCell(w, c.other), "(none)");
      EXPECT_TRUE(w.Note->text().contains(QStringLiteral("%1 had it and has no key now").arg(HotkeyNames[c.other])))
          << w.Note->text().toStdString();
    } else {
      EXPECT_FALSE(w.Note->text().contains("had it"));
    }
  }
  EXPECT_EQ(f.Play->LoadSlots[0]->text().contains('\t'), false) << "the slot's caption has no key";
  EXPECT_EQ(f.Play->FrameAdvance1->text(), "Frame Advance\tShift+Tab");
  EXPECT_EQ(f.Play->FastForward1->text(), "Fast Forward");
}

TEST_F(HotkeysWindowTest, ClearLeavesTheHotkeyWithoutAndDefaultsPutsEveryKeyBack) {
  TForm1& f = Make({ZANTIVAR_CARTRIDGES "/timers.min"});
  HotkeysWindow& w = Open();
  w.Table->setCurrentCell(HotkeyPause, 0);
  w.ClearButton->click();
  EXPECT_EQ(HotkeyKeys[HotkeyPause], "");
  EXPECT_EQ(KeyCell(w, HotkeyPause), "(none)");
  EXPECT_EQ(f.Play->Pause1->text(), "Pause");
  Wait(w, HotkeyScreenshot);
  Press(w.Table, Qt::Key_F11);
  w.hide();
  Press(&f, Qt::Key_P, Qt::ControlModifier);
  EXPECT_FALSE(DesktopSession().Paused.load());

  // F1 given to A meanwhile: the default stays, and acts as the button until changed.
  KeyMap[KeyA] = 0x70;
  f.ShowHotkeys();
  w.DefaultsButton->click();
  for (int i = 0; i < HotkeyCount; ++i) {
    EXPECT_EQ(HotkeyKeys[i], DefaultHotkeys[i]) << HotkeyNames[i];
    // The button takes its key with any modifiers: Shift+F1 too.
    const bool taken = i == HotkeyLoadState1 || i == HotkeySaveState1;
    EXPECT_EQ(KeyCell(w, i), taken ? std::string(DefaultHotkeys[i]) + "  (the A button's)" : DefaultHotkeys[i]);
  }
  EXPECT_TRUE(w.Note->text().contains("LoadState1 (F1 is the A button's)")) << w.Note->text().toStdString();
  EXPECT_TRUE(w.Note->text().contains("SaveState1 (Shift+F1 is the A button's)")) << w.Note->text().toStdString();
  EXPECT_FALSE(w.Note->text().contains("LoadState2"));
  w.hide();
  EXPECT_EQ(f.Play->Screenshot1->text(), "Screenshot\tF12");
  Press(&f, Qt::Key_P, Qt::ControlModifier);
  EXPECT_TRUE(DesktopSession().Paused.load());
}

// A click while waiting ends the wait; keys go to the table again.
TEST_F(HotkeysWindowTest, AClickCancelsTheWait) {
  Make();
  HotkeysWindow& w = Open();
  Wait(w, HotkeyPause);
  QWidget* cells = w.Table->viewport();
  QMouseEvent press(QEvent::MouseButtonPress, QPointF(5, 5), cells->mapToGlobal(QPointF(5, 5)), Qt::LeftButton,
                    Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(cells, &press);
  EXPECT_EQ(w.Waiting(), -1);
  EXPECT_EQ(w.Note->text(), "Unchanged.");
  EXPECT_EQ(KeyCell(w, HotkeyPause), "Ctrl+P");
  Press(w.Table, Qt::Key_K, Qt::ControlModifier);
  EXPECT_EQ(HotkeyKeys[HotkeyPause], "Ctrl+P");
  // The Change button waits on the chosen row too.
  w.Table->setCurrentCell(HotkeyRewind, 0);
  w.ChangeButton->click();
  EXPECT_EQ(w.Waiting(), HotkeyRewind);
}

// A name in the file that is no key nor pad input is reported once on stderr, naming the
// hotkey and the text, and its default is used (and written back); an empty one means no
// key, silently.
TEST_F(HotkeysWindowTest, AnUnknownNameInTheFileIsReportedOnceAndItsDefaultUsed) {
  std::ofstream(settings_.toStdString())
      << "[Hotkeys]\nPause=Ctrl+Bogus\nFrameAdvance=\nScreenshot=Pad:nothing\nRewind=Pad:start\n"
         "LoadState3=Hyper+F3\n";
  testing::internal::CaptureStderr();
  TForm1& f = Make();
  const std::string said = testing::internal::GetCapturedStderr();
  EXPECT_NE(said.find("[Hotkeys] Pause=Ctrl+Bogus is not a key; using Ctrl+P\n"), std::string::npos) << said;
  EXPECT_NE(said.find("[Hotkeys] Screenshot=Pad:nothing is not a key; using F12\n"), std::string::npos) << said;
  EXPECT_NE(said.find("[Hotkeys] LoadState3=Hyper+F3 is not a key; using F3\n"), std::string::npos) << said;
  std::size_t reports = 0;
  for (std::size_t at = said.find("[Hotkeys]"); at != std::string::npos; at = said.find("[Hotkeys]", at + 1)) ++reports;
  EXPECT_EQ(reports, 3u) << said;
  EXPECT_EQ(HotkeyKeys[HotkeyPause], "Ctrl+P");
  EXPECT_EQ(HotkeyKeys[HotkeyFrameAdvance], "");
  EXPECT_EQ(HotkeyKeys[HotkeyRewind], "Pad:start");
  EXPECT_EQ(f.Play->Pause1->text(), "Pause\tCtrl+P");
  EXPECT_EQ(f.Play->Screenshot1->text(), "Screenshot\tF12");
  EXPECT_EQ(f.Play->FrameAdvance1->text(), "Frame Advance");

  form.reset();
  EXPECT_NE(SettingsText().find("\nPause=Ctrl+P\n"), std::string::npos);
  testing::internal::CaptureStderr();
  Make();
  EXPECT_EQ(testing::internal::GetCapturedStderr().find("[Hotkeys]"), std::string::npos) << "once";
}

}  // namespace
