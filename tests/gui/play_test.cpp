// SPDX-License-Identifier: MIT
// The play features in the main window offscreen, with the real emulation thread: pause
// and frame advance, fast-forward and rewind keys, save-state slots and their refusals,
// screenshots, the recent cartridges, and keys that stay the handheld's buttons.
#include "shell/play/qt/play_qt.h"

#include <QAction>
#include <QApplication>
#include <QFileInfo>
#include <QImage>
#include <QKeyEvent>
#include <QMenu>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "bus/keys.h"
#include "bus/memory.h"
#include "display/frame_buffer.h"
#include "display/lcd.h"
#include "machine/cartridge.h"
#include "session/play_session.h"
#include "shell/session/desktop_session.h"
#include "shell/input/key_map.h"
#include "machine/platform.h"
#include "machine/state.h"
#include "shell/window/qt/Unit1.h"
#include "shell/settings/play.h"
#include "gui/key_events.h"
#include "gui/main_window_test.h"
#include "gui/recorded_messages.h"

namespace fs = std::filesystem;

namespace {


// Slices run since the timers cartridge started its 24-bit timer, at the frame boundary:
// 128 a frame.
int64_t SlicesRun() {
  // The three timer bytes and the slice count must come from one moment. Read across a timer tick,
  // the sum could be 256 slices off.
  std::lock_guard<std::mutex> lock(DesktopSession().SliceLock);
  // The bytes are joined low, middle, high: 0x03, 0x01 and 0x00 give 0x103, or 259.
  const int64_t timer = DesktopSession().machine().EmuMemory[RegTimer24Low] | DesktopSession().machine().EmuMemory[RegTimer24Mid] << 8 | DesktopSession().machine().EmuMemory[RegTimer24High] << 16;
  // One timer tick is 256 slices and TimerSliceCount is the part of a tick under way. A timer at 3
  // with a count of 128 gives 896 slices, or seven frames.
  return timer * 256 + DesktopSession().machine().TimerSliceCount;
}


// Measures progress in the machine's own time through SlicesRun rather than by the clock, so a
// slow host only takes longer. WaitFrames therefore needs timers.min, whose timer SlicesRun reads.
class PlayFormTest : public MainWindowTest {
 protected:
  TForm1& Make(const std::vector<std::string>& arguments = {}) { return MakeWindow(arguments); }
  // Waits until the machine has run at least frames frames past now.
  bool WaitFrames(int frames) {
    // The goal is fixed at the call: from 1000 slices, five frames mean waiting for 1640. A rewind
    // or a state load during the wait would move the machine away from it.
    const int64_t from = SlicesRun();
    return QTest::qWaitFor([&] { return SlicesRun() >= from + frames * 128; }, 30000);
  }
  // Slots count from 1 here and in the messages, while the menu's LoadSlots and SaveSlots count
  // from 0: slot 1 is LoadSlots[0].
  std::string Slot(const char* cartridge, int slot) {
    return StateSlotPath(settings_, Cartridge(cartridge), slot);
  }
};

TEST_F(PlayFormTest, PauseHoldsTheMachineFrameAdvanceRunsOneFrameAndPauseAgainResumes) {
  TForm1& f = Make({Cartridge("timers.min")});
  ASSERT_TRUE(WaitFrames(5));
  Press(&f, Qt::Key_P, Qt::ControlModifier);
  // No wait is needed: sendEvent returns after the window has handled the key, and the flag is set
  // by then.
  EXPECT_TRUE(DesktopSession().Paused.load());
  EXPECT_TRUE(f.Play->Pause1->isChecked());
  EXPECT_EQ(f.windowTitle().toStdString(), "Zantivar Emulator - Paused");
  ASSERT_TRUE(WaitBoundary());  // the frame under way when the pause came has ended
  const int64_t paused = SlicesRun();
  // That nothing happens can only be shown by letting time pass; a running machine would have
  // moved the count.
  QTest::qWait(300);
  EXPECT_EQ(SlicesRun(), paused) << "no frame runs while paused";
  f.Timer1Timer();
  EXPECT_EQ(f.windowTitle().toStdString(), "Zantivar Emulator - Paused") << "the speed title does not replace it";

  Press(&f, Qt::Key_N, Qt::ControlModifier);
  ASSERT_TRUE(QTest::qWaitFor([&] { return SlicesRun() != paused; }, 20000));
  // The wait above ends as soon as the count moves. This pause gives a second, unwanted frame time
  // to show before the exact count is checked.
  QTest::qWait(200);
  EXPECT_EQ(SlicesRun(), paused + 128) << "exactly one frame";
  f.Play->FrameAdvance1->trigger();
  // Two frames of 128 slices since the pause, one from the key and one from the menu entry.
  ASSERT_TRUE(QTest::qWaitFor([&] { return SlicesRun() == paused + 256; }, 20000));

  f.Play->Pause1->trigger();
  EXPECT_FALSE(DesktopSession().Paused.load());
  EXPECT_FALSE(f.Play->Pause1->isChecked());
  ASSERT_TRUE(WaitFrames(10));
}

TEST_F(PlayFormTest, LoadingACartridgeResetAndStopEndThePauseAndFrameAdvancePausesARunningMachine) {
  TForm1& f = Make({Cartridge("timers.min")});
  struct Case {
    const char* name;
    std::function<void()> command;
  };
  // Stop stands last so that the machine is at rest for the check after the loop.
  const Case cases[] = {
      {"Reset", [&] { f.Reset1->trigger(); }},
      {"Open", [&] { f.OpenCartridge(Cartridge("timers.min")); }},
      {"Stop", [&] { f.StopEmulation1->trigger(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A command may have left the machine stopped, and a frame advance needs a running one to
    // pause.
    if (!DesktopSession().Running.load()) f.OpenCartridge(Cartridge("timers.min"));
    f.Play->FrameAdvance1->trigger();  // running: it pauses
    ASSERT_TRUE(DesktopSession().Paused.load());
    c.command();
    // The flag and the menu's check mark are looked at together: one without the other would show
    // a pause that is not there.
    EXPECT_FALSE(DesktopSession().Paused.load());
    EXPECT_FALSE(f.Play->Pause1->isChecked());
  }
  // Stopped: there is nothing to pause.
  Press(&f, Qt::Key_P, Qt::ControlModifier);
  EXPECT_FALSE(DesktopSession().Paused.load());
}

TEST_F(PlayFormTest, FastForwardIsHeldOnTabOrToggledOnShiftTabAndRewindIsHeld) {
  TForm1& f = Make({Cartridge("timers.min")});
  Press(&f, Qt::Key_Tab);
  EXPECT_TRUE(DesktopSession().FastForward.load());
  Key(&f, QEvent::KeyPress, Qt::Key_Tab);  // a repeat-less second press changes nothing
  Release(&f, Qt::Key_Tab);
  EXPECT_FALSE(DesktopSession().FastForward.load());

  // Shift+Tab arrives as Backtab.
  Press(&f, Qt::Key_Backtab, Qt::ShiftModifier);
  EXPECT_TRUE(DesktopSession().FastForward.load());
  // The key and the menu entry work on one state: the check mark follows the key, and triggering
  // the entry below switches off what the key switched on.
  EXPECT_TRUE(f.Play->FastForward1->isChecked());
  Release(&f, Qt::Key_Backtab, Qt::ShiftModifier);
  EXPECT_TRUE(DesktopSession().FastForward.load()) << "toggled: letting go keeps it";
  f.Play->FastForward1->trigger();
  EXPECT_FALSE(DesktopSession().FastForward.load());

  // Gives the rewind frames to go back through; the check below needs more than five.
  ASSERT_TRUE(WaitFrames(30));
  Press(&f, Qt::Key_QuoteLeft);
  EXPECT_TRUE(DesktopSession().Rewinding.load());
  const int64_t at = SlicesRun();
  // Five frames are 640 slices. The 30 frames run before came to at least 3840, so the goal stays
  // well above zero.
  ASSERT_TRUE(QTest::qWaitFor([&] { return SlicesRun() < at - 5 * 128; }, 20000)) << "the machine goes back";
  EXPECT_EQ(f.windowTitle().toStdString(), "Zantivar Emulator - Rewinding");
  Release(&f, Qt::Key_QuoteLeft);
  EXPECT_FALSE(DesktopSession().Rewinding.load());
  const int64_t back = SlicesRun();
  // WaitFrames takes its own start after the release, so it passes only if the machine runs
  // forward again.
  ASSERT_TRUE(WaitFrames(5));
  EXPECT_GT(SlicesRun(), back) << "and runs on from the frame shown";
}

TEST_F(PlayFormTest, AKeyOfAButtonIsThatButtonAndNeverAHotkey) {
  // KeyMap outlives the window and the base fixture does not reset it, so the test has to put both
  // buttons back itself, or later tests would run with these keys.
  const uint16_t a = KeyMap[KeyA];
  TForm1& f = Make({Cartridge("timers.min")});
  // The map holds key codes of its own, not Qt::Key values; the tests press the matching Qt keys.
  KeyMap[KeyA] = 0x70;  // F1, the load of slot 1
  KeyMap[KeyB] = 0x09;  // Tab, the fast-forward
  Press(&f, Qt::Key_F1);
  EXPECT_EQ(DesktopSession().machine().KeyState[KeyA].load(), 1);
  Press(&f, Qt::Key_Tab);
  EXPECT_EQ(DesktopSession().machine().KeyState[KeyB].load(), 1);
  EXPECT_FALSE(DesktopSession().FastForward.load());
  Release(&f, Qt::Key_F1);
  Release(&f, Qt::Key_Tab);
  EXPECT_EQ(DesktopSession().machine().KeyState[KeyA].load(), 0);
  // Slot 1 is empty, so F1 taken as a hotkey would have brought up the message that no state has
  // been saved here. The wait gives it time to appear.
  QTest::qWait(100);
  EXPECT_TRUE(Messages.empty()) << "no state was looked for";
  EXPECT_TRUE(finished_.empty());
  KeyMap[KeyA] = a;
  KeyMap[KeyB] = DefaultKeyMap[KeyB];
}

TEST_F(PlayFormTest, AStateSavedInASlotLoadsBackAndTheMenuShowsItsTime) {
  TForm1& f = Make({Cartridge("timers.min")});
  ASSERT_TRUE(WaitFrames(20));
  Press(&f, Qt::Key_F1, Qt::ShiftModifier);
  ASSERT_TRUE(WaitFinished(1));
  EXPECT_EQ(finished_[0], Slot("timers.min", 1));
  ASSERT_TRUE(fs::is_regular_file(Slot("timers.min", 1)));
  EXPECT_TRUE(f.Play->LoadSlots[0]->isEnabled());
  EXPECT_FALSE(f.Play->LoadSlots[1]->isEnabled()) << "an empty slot is greyed";
  EXPECT_TRUE(f.Play->SaveSlots[1]->isEnabled()) << "every slot can be saved to";
  // The time is read from the file rather than the clock, so a second that turns during the test
  // does no harm.
  const QString stamp = QFileInfo(QString::fromStdString(Slot("timers.min", 1))).lastModified().toString("hh:mm:ss");
  EXPECT_TRUE(f.Play->LoadSlots[0]->text().contains(stamp)) << f.Play->LoadSlots[0]->text().toStdString();
  EXPECT_EQ(f.windowTitle().toStdString(), "Zantivar Emulator - State 1 saved");

  // The state names the frame it was taken at; load it back after the machine ran on.
  std::vector<uint8_t> bytes;
  // The expected machine is decoded from the file itself, as the test does not know at which frame
  // the state was taken.
  ASSERT_EQ(ReadStateFile(Slot("timers.min", 1), bytes), StateError::None);
  auto saved = std::make_unique<DecodedState>();
  ASSERT_EQ(DecodeState(bytes.data(), bytes.size(), DesktopSession().machine().CartridgeCrc, *saved), StateError::None);
  // The machine has to move away from the saved frame first, or a load that did nothing would pass
  // the comparison.
  ASSERT_TRUE(WaitFrames(30));
  Press(&f, Qt::Key_P, Qt::ControlModifier);  // paused, the loaded machine stays as loaded
  ASSERT_TRUE(WaitBoundary());
  Press(&f, Qt::Key_F1);
  ASSERT_TRUE(WaitFinished(2));
  EXPECT_TRUE(Messages.empty());
  EXPECT_TRUE(DesktopSession().Paused.load()) << "a load keeps the pause";
  // Held to the end of the test. No helper that takes SliceLock, such as SlicesRun, may be called
  // from here on, as a std::mutex cannot be locked twice by one thread.
  std::lock_guard<std::mutex> lock(DesktopSession().SliceLock);
  // Just the StateMemoryBytes from StateMemoryStart are compared, not the whole of the machine's
  // memory.
  EXPECT_EQ(0, std::memcmp(DesktopSession().machine().EmuMemory + StateMemoryStart, saved->Machine->EmuMemory + StateMemoryStart, StateMemoryBytes));
  EXPECT_EQ(DesktopSession().machine().Cpu.PC, saved->Machine->Cpu.PC);
  // The 24-bit timer's bytes lie in memory; this is the part of a tick they do not show.
  EXPECT_EQ(DesktopSession().machine().TimerSliceCount, saved->Machine->TimerSliceCount);
}

TEST_F(PlayFormTest, ARefusedStateSaysWhyAndChangesNothing) {
  TForm1& f = Make({Cartridge("timers.min")});
  ASSERT_TRUE(WaitFrames(5));
  // A good state is saved first, and the flipped and shortened ones are made from its bytes.
  f.Play->SaveSlots[0]->trigger();
  ASSERT_TRUE(WaitFinished(1));
  std::vector<uint8_t> good;
  ASSERT_EQ(ReadStateFile(Slot("timers.min", 1), good), StateError::None);
  auto write = [](const std::string& path, std::vector<uint8_t> bytes) {
    // The stream is a temporary, so the file is flushed and closed at the end of the statement,
    // before anything reads it.
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  };
  std::vector<uint8_t> flipped = good;
  // One bit is changed and the length kept, so that the refusal is for damage and not for a short
  // file.
  flipped[good.size() / 2] ^= 0x04;
  write(Slot("timers.min", 2), flipped);
  write(Slot("timers.min", 3), std::vector<uint8_t>(good.begin(), good.begin() + 20));
  auto machine = std::make_unique<MachineState>();
  {
    // The machine is still running, so it is copied under the lock. The block lets the lock go
    // before WaitBoundary and SlicesRun below need it.
    std::lock_guard<std::mutex> lock(DesktopSession().SliceLock);
    CaptureMachineState(DesktopSession().machine(), *machine);
  }
  // Encoded in the regular way with one bit of the checksum changed, so only the cartridge it
  // belongs to is wrong.
  write(Slot("timers.min", 4), EncodeState(*machine, DesktopSession().machine().CartridgeCrc ^ 1, nullptr));
  // A folder in the file's place exists but cannot be read as a file, whatever rights the test
  // runs with.
  fs::create_directories(Slot("timers.min", 5));
  const struct {
    int slot;
    const char* message;
  } cases[] = {
      {2, "This state is corrupt."},
      {3, "This state is truncated."},
      {4, "This state belongs to another cartridge."},
      {5, "The state file cannot be read."},
      {6, "No state has been saved here."},
  };
  // Paused, the machine has a fixed slice count, so any change after a refused load would be the
  // load's doing.
  Press(&f, Qt::Key_P, Qt::ControlModifier);
  ASSERT_TRUE(WaitBoundary());
  const int64_t before = SlicesRun();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.slot);
    Messages.clear();
    // The function keys have consecutive values in Qt, so slot 3 gives F3.
    Press(&f, static_cast<Qt::Key>(Qt::Key_F1 + c.slot - 1));
    // No wait here: the message has to be there when the key event returns. ASSERT, because the
    // next line reads the first entry.
    ASSERT_EQ(Messages.size(), 1u);
    EXPECT_EQ(Messages[0], c.message);
    EXPECT_EQ(SlicesRun(), before);
  }
  // The files were put there without the window's knowledge, so its menu entries are brought up to
  // date by hand.
  f.Play->RefreshSlots();
  EXPECT_TRUE(f.Play->LoadSlots[4]->isEnabled()) << "something is in slot 5's place";
  EXPECT_FALSE(f.Play->LoadSlots[5]->isEnabled());
}

TEST_F(PlayFormTest, AScreenshotWritesTheWindowAndTheBareLcdAndSaysSo) {
  TForm1& f = Make({Cartridge("timers.min")});
  ASSERT_TRUE(WaitFrames(5));
  Press(&f, Qt::Key_F12);
  ASSERT_TRUE(WaitFinished(1));
  EXPECT_TRUE(Messages.empty());
  const fs::path window = finished_[0];
  EXPECT_EQ(window.parent_path(), fs::path(dir_.filePath("screenshots").toStdString()));
  // rfind with a start of 0 can match only at the front, so this asks whether the name begins with
  // the cartridge's.
  EXPECT_EQ(window.filename().string().rfind("timers-", 0), 0u) << window;
  fs::path lcd = window;
  // The bare LCD's picture lies beside the window's, with -lcd added before the extension; only
  // the window's path is reported.
  lcd.replace_filename(window.stem().string() + "-lcd.png");
  QImage whole(QString::fromStdString(window.string()));
  QImage bare(QString::fromStdString(lcd.string()));
  EXPECT_EQ(whole.size(), QSize(250, 300));
  EXPECT_EQ(bare.size(), QSize(96, 64));
  // The bare LCD is the window's LCD rectangle, dot for dot.
  for (int y = 0; y < 64; y += 7)
    for (int x = 0; x < 96; x += 5)
      ASSERT_EQ(bare.pixel(x, y), whole.pixel(NormalLcdLeft + x, NormalLcdTop + y)) << x << "," << y;
  EXPECT_EQ(f.windowTitle().toStdString(), "Zantivar Emulator - Screenshot saved");
  // A second shot in the same second does not replace the first.
  Press(&f, Qt::Key_F12);
  ASSERT_TRUE(WaitFinished(2));
  EXPECT_NE(finished_[1], finished_[0]);
  EXPECT_TRUE(fs::is_regular_file(finished_[0]));
  EXPECT_TRUE(fs::is_regular_file(finished_[1]));
  // Two seconds on, the message goes: never an empty title, then the speed's at the tick.
  ASSERT_TRUE(QTest::qWaitFor([&] { return !f.windowTitle().contains("Screenshot"); }, 10000));
  // Both the bare name and the name with a speed begin this way, so it does not matter whether the
  // timer has ticked yet.
  EXPECT_TRUE(f.windowTitle().startsWith("Zantivar Emulator")) << f.windowTitle().toStdString();
}

TEST_F(PlayFormTest, RecentListsTheCartridgesNewestFirstAcrossARestartAndDropsAGoneOne) {
  // A cartridge in the test's own folder, as it is deleted later and the bundled ones must stay.
  const std::string gone = dir_.filePath("gone.min").toStdString();
  std::ofstream(gone, std::ios::binary) << std::string(0x300, '\x02');
  {
    TForm1& f = Make({Cartridge("timers.min")});
    ASSERT_TRUE(f.OpenCartridge(Cartridge("keys.min")));
    ASSERT_TRUE(f.OpenCartridge(gone));
    // Opened a second time, keys.min moves to the front instead of being listed twice: four opens
    // leave three entries.
    ASSERT_TRUE(f.OpenCartridge(Cartridge("keys.min")));
    const QList<QAction*> entries = f.Play->Recent1->actions();
    ASSERT_EQ(entries.size(), 3);
    EXPECT_EQ(entries[0]->text().toStdString(), "&1 " + Cartridge("keys.min"));
    EXPECT_EQ(entries[1]->text().toStdString(), "&2 " + gone);
    EXPECT_EQ(entries[2]->text().toStdString(), "&3 " + Cartridge("timers.min"));
    // The reference f dangles after this; the block ends here so that nothing can use it.
    form_.reset();  // the shutdown writes the list
  }
  fs::remove(gone);
  // The list is global and would survive the first window. Emptied, it can only be filled from the
  // settings file by the second.
  for (std::string& r : RecentCartridges) r.clear();
  TForm1& f = Make();
  QList<QAction*> entries = f.Play->Recent1->actions();
  ASSERT_EQ(entries.size(), 3);
  entries[1]->trigger();
  ASSERT_EQ(Messages, std::vector<std::string>{"Cant open file!"});
  EXPECT_FALSE(DesktopSession().Running.load());
  // Fetched anew, as the list taken before still holds the entry for the cartridge that is gone.
  entries = f.Play->Recent1->actions();
  ASSERT_EQ(entries.size(), 2);
  EXPECT_EQ(entries[1]->text().toStdString(), "&2 " + Cartridge("timers.min"));
  // The entry moved up from third to second place when the gone one was dropped; opening it puts
  // it first.
  entries[1]->trigger();
  EXPECT_TRUE(DesktopSession().Running.load());
  EXPECT_EQ(f.Play->Recent1->actions()[0]->text().toStdString(), "&1 " + Cartridge("timers.min"));
}

TEST_F(PlayFormTest, AZoomChangeWhilePausedKeepsThePicture) {
  TForm1& f = Make({Cartridge("timers.min")});
  ASSERT_TRUE(WaitFrames(5));
  Press(&f, Qt::Key_P, Qt::ControlModifier);
  ASSERT_TRUE(WaitBoundary());
  // One value for each LCD dot, whatever the zoom, so pictures read at different zooms can be
  // compared directly.
  std::vector<uint32_t> before(LcdWidth * LcdHeight), after(LcdWidth * LcdHeight);
  ASSERT_TRUE(ReadLcdPicture(DesktopSession().screen(), before.data(), 2));
  // No frame runs during the pause to draw the picture again, so the zoom change has to carry it
  // over itself. The last argument of ReadLcdPicture follows the zoom: 2, then 1, then 2 again.
  f.SetZoom(1);
  ASSERT_TRUE(ReadLcdPicture(DesktopSession().screen(), after.data(), 1));
  EXPECT_EQ(after, before);
  f.SetZoom(2);
  ASSERT_TRUE(ReadLcdPicture(DesktopSession().screen(), after.data(), 2));
  EXPECT_EQ(after, before);
}

}  // namespace
