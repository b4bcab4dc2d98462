// SPDX-License-Identifier: MIT
// Saves in the main window offscreen, with the real emulation thread: two cartridges of
// one file name keep their own slots, Undo Save State and Undo Load State, the slots'
// pictures in the menus, the state saved on exit and resumed, and the window's place
// kept across starts and set aside for a running copy.
#include <QAction>
#include <QApplication>
#include <QIcon>
#include <QImage>
#include <QKeyEvent>
#include <QMenu>
#include <QScreen>
#include <QStyle>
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

#include "bus/memory.h"
#include "machine/platform.h"
#include "machine/state.h"
#include "shell/play/qt/play_qt.h"
#include "shell/play/state_slots.h"
#include "shell/session/desktop_session.h"
#include "shell/settings/play.h"
#include "shell/window/qt/Unit1.h"
#include "shell/window/window_place.h"
#include "gui/main_window_test.h"
#include "gui/recorded_messages.h"

namespace fs = std::filesystem;

namespace {

// Slices run since the timers cartridge started its 24-bit timer: 128 a frame.
int64_t SlicesRun() {
  std::lock_guard<std::mutex> lock(DesktopSession().SliceLock);
  const Machine& m = DesktopSession().machine();
  const int64_t timer = m.EmuMemory[RegTimer24Low] | m.EmuMemory[RegTimer24Mid] << 8 | m.EmuMemory[RegTimer24High] << 16;
  return timer * 256 + m.TimerSliceCount;
}

std::string Bundled(const char* name) { return (fs::path(ZANTIVAR_CARTRIDGES) / name).string(); }

std::vector<uint8_t> Bytes(const std::string& path) {
  std::vector<uint8_t> bytes;
  EXPECT_EQ(ReadStateFile(path, bytes), StateError::None) << path;
  return bytes;
}

void Press(QWidget* w, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
  QKeyEvent event(QEvent::KeyPress, key, modifiers);
  QApplication::sendEvent(w, &event);
}

class SavesTest : public MainWindowTest {
 protected:
  void TearDown() override {
    MainWindowTest::TearDown();
    SaveStateOnExit = 0;
    WindowPosition.clear();
  }
  // A window anew, as a new process starts: the last one's close asked its thread to end.
  TForm1& Make(const std::vector<std::string>& arguments = {}) {
    form_.reset();
    finished_.clear();
    DesktopSession().Running = false;
    DesktopSession().QuitRequested = false;
    return MakeWindow(arguments);
  }
  bool WaitFrames(int frames) {
    const int64_t from = SlicesRun();
    return QTest::qWaitFor([&] { return SlicesRun() >= from + frames * 128; }, 30000);
  }
  // A copy of a bundled cartridge under another folder and name.
  std::string CopyAs(const char* bundled, const std::string& relative) {
    const fs::path to = fs::path(folder_) / relative;
    fs::create_directories(to.parent_path());
    fs::copy_file(Bundled(bundled), to, fs::copy_options::overwrite_existing);
    return to.string();
  }
  uint32_t Crc() const { return DesktopSession().machine().CartridgeCrc; }
};

// A cartridge of the same file name as another's saved into the same slot: the first's
// file stays, and each loads its own state without a word.
TEST_F(SavesTest, TwoCartridgesOfOneNameKeepTheirOwnSlots) {
  const std::string real = CopyAs("timers.min", "games/demo.min");
  const std::string other = CopyAs("keys.min", "other/demo.min");
  TForm1& f = Make({real});
  const uint32_t realCrc = Crc();
  ASSERT_TRUE(WaitFrames(5));
  Press(&f, Qt::Key_F1, Qt::ShiftModifier);
  ASSERT_TRUE(WaitFinished(1));
  const std::string plain = StateSlotPath(settings_, real, 1);
  EXPECT_EQ(finished_[0], plain);
  const std::vector<uint8_t> realState = Bytes(plain);

  ASSERT_TRUE(f.OpenCartridge(other));
  const uint32_t otherCrc = Crc();
  ASSERT_NE(otherCrc, realCrc);
  ASSERT_TRUE(WaitBoundary());
  Press(&f, Qt::Key_F1, Qt::ShiftModifier);
  ASSERT_TRUE(WaitFinished(2));
  EXPECT_EQ(finished_[1], CrcStateSlotPath(settings_, other, otherCrc, 1));
  EXPECT_EQ(Bytes(plain), realState) << "the other cartridge's state is left as it was";
  EXPECT_EQ(StateFileCartridge(finished_[1]), otherCrc);

  for (const auto& [cartridge, crc] : {std::pair{other, otherCrc}, std::pair{real, realCrc}}) {
    SCOPED_TRACE(cartridge);
    ASSERT_TRUE(f.OpenCartridge(cartridge));
    f.Play->RefreshSlots();
    EXPECT_TRUE(f.Play->LoadSlots[0]->isEnabled());
    const std::size_t before = finished_.size();
    Press(&f, Qt::Key_F1);
    ASSERT_TRUE(WaitFinished(before + 1));
    EXPECT_TRUE(Messages.empty()) << Messages.front();
    EXPECT_EQ(f.windowTitle().toStdString(), "Zantivar Emulator - State 1 loaded");
    EXPECT_EQ(Crc(), crc);
  }
}

TEST_F(SavesTest, UndoSaveStateGivesTheSlotBackWhatItHeldAndASecondUndoRedoes) {
  TForm1& f = Make({Bundled("timers.min")});
  const std::string slot = StateSlotPath(settings_, Bundled("timers.min"), 1);
  f.Play->UndoSaveStateAction->trigger();
  EXPECT_EQ(f.windowTitle().toStdString(), "Zantivar Emulator - Nothing to undo");
  ASSERT_TRUE(WaitFrames(5));
  f.Play->SaveSlots[0]->trigger();
  ASSERT_TRUE(WaitFinished(1));
  const std::vector<uint8_t> first = Bytes(slot);
  ASSERT_TRUE(WaitFrames(5));
  f.Play->SaveSlots[0]->trigger();
  ASSERT_TRUE(WaitFinished(2));
  const std::vector<uint8_t> second = Bytes(slot);
  ASSERT_NE(first, second);

  Press(&f, Qt::Key_F10, Qt::ShiftModifier);
  ASSERT_TRUE(WaitFinished(3));
  EXPECT_EQ(Bytes(slot), first);
  EXPECT_EQ(f.windowTitle().toStdString(), "Zantivar Emulator - Save State 1 undone");
  f.Play->UndoSaveStateAction->trigger();
  ASSERT_TRUE(WaitFinished(4));
  EXPECT_EQ(Bytes(slot), second);

  // A save into an empty slot, undone, empties it again; undone once more, it is back.
  f.Play->SaveSlots[4]->trigger();
  ASSERT_TRUE(WaitFinished(5));
  const std::string fifth = StateSlotPath(settings_, Bundled("timers.min"), 5);
  const std::vector<uint8_t> saved = Bytes(fifth);
  f.Play->UndoSaveStateAction->trigger();
  ASSERT_TRUE(WaitFinished(6));
  EXPECT_FALSE(fs::exists(fifth));
  EXPECT_FALSE(f.Play->LoadSlots[4]->isEnabled());
  f.Play->UndoSaveStateAction->trigger();
  ASSERT_TRUE(WaitFinished(7));
  EXPECT_EQ(Bytes(fifth), saved);
  EXPECT_TRUE(Messages.empty());
}

TEST_F(SavesTest, UndoLoadStateGoesBackToTheMomentBeforeTheLoadAndASecondUndoForward) {
  TForm1& f = Make({Bundled("timers.min")});
  Press(&f, Qt::Key_F10);
  EXPECT_EQ(f.windowTitle().toStdString(), "Zantivar Emulator - Nothing to undo");
  ASSERT_TRUE(WaitFrames(5));
  f.Play->SaveSlots[0]->trigger();
  ASSERT_TRUE(WaitFinished(1));
  ASSERT_TRUE(WaitFrames(30));
  f.Play->TogglePause();
  ASSERT_TRUE(WaitBoundary());
  const int64_t beforeLoad = SlicesRun();
  Press(&f, Qt::Key_F1);
  ASSERT_TRUE(WaitFinished(2));
  const int64_t loaded = SlicesRun();
  ASSERT_LT(loaded, beforeLoad);

  Press(&f, Qt::Key_F10);
  ASSERT_TRUE(WaitFinished(3));
  EXPECT_EQ(SlicesRun(), beforeLoad);
  EXPECT_EQ(f.windowTitle().toStdString(), "Zantivar Emulator - Load State undone");
  f.Play->UndoLoadStateAction->trigger();
  ASSERT_TRUE(WaitFinished(4));
  EXPECT_EQ(SlicesRun(), loaded);
  EXPECT_TRUE(Messages.empty());

  // Another cartridge loaded since: nothing of the timers' machine to go back to.
  ASSERT_TRUE(f.OpenCartridge(Bundled("keys.min")));
  Press(&f, Qt::Key_F10);
  EXPECT_EQ(f.windowTitle().toStdString(), "Zantivar Emulator - Nothing to undo");
}

TEST_F(SavesTest, TheSlotMenusShowEachSlotsPictureAsItsIcon) {
  TForm1& f = Make({Bundled("demo.min")});
  ASSERT_TRUE(WaitFrames(30));
  f.Play->SaveSlots[2]->trigger();
  ASSERT_TRUE(WaitFinished(1));
  DecodedState state;
  const std::vector<uint8_t> bytes = Bytes(finished_[0]);
  ASSERT_EQ(DecodeState(bytes.data(), bytes.size(), Crc(), state), StateError::None);
  ASSERT_TRUE(state.HasPicture);
  for (QAction* entry : {f.Play->SaveSlots[2], f.Play->LoadSlots[2]}) {
    SCOPED_TRACE(entry->objectName().toStdString());
    ASSERT_FALSE(entry->icon().isNull());
    const QImage shown = entry->icon().pixmap(QSize(96, 64)).toImage().convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(shown.size(), QSize(96, 64));
    int differ = 0;
    for (int i = 0; i < LcdDots; ++i)
      differ += (shown.pixel(i % LcdWidth, i / LcdWidth) & 0xFFFFFFu) != state.Picture[i];
    EXPECT_EQ(differ, 0);
  }
  EXPECT_TRUE(f.Play->SaveSlots[0]->icon().isNull()) << "an empty slot has no picture";
  // Large enough to be seen: half the LCD's width.
  EXPECT_EQ(f.Play->SaveState1->style()->pixelMetric(QStyle::PM_SmallIconSize, nullptr, f.Play->SaveState1), 48);
}

TEST_F(SavesTest, AutoSaveStateSavesOnExitAndResumesAtTheNextStartOfThatCartridgeOnly) {
  {
    TForm1& f = Make({Bundled("timers.min")});
    ASSERT_FALSE(f.Play->AutoSaveStateAction->isChecked()) << "off by default";
    ASSERT_TRUE(WaitFrames(5));
    form_.reset();
    EXPECT_FALSE(fs::exists(folder_ + "states")) << "nothing saved with the option off";
  }
  int64_t atExit = 0;
  {
    TForm1& f = Make({Bundled("timers.min")});
    f.Play->AutoSaveStateAction->trigger();
    EXPECT_EQ(SaveStateOnExit.load(), 1);
    ASSERT_TRUE(WaitFrames(120));
    form_.reset();
    atExit = SlicesRun();
  }
  const std::string saved = ExitStatePath(settings_, Bundled("timers.min"), DesktopSession().machine().CartridgeCrc);
  ASSERT_TRUE(fs::is_regular_file(saved));
  std::ifstream file(settings_);
  const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  EXPECT_NE(text.find("[AutoState]\nSaveOnExit=1\n"), std::string::npos) << text;

  SaveStateOnExit = 0;
  TForm1& f = Make({Bundled("timers.min")});
  EXPECT_TRUE(f.Play->AutoSaveStateAction->isChecked());
  ASSERT_TRUE(WaitFinished(1));
  EXPECT_EQ(finished_[0], saved);
  EXPECT_GE(SlicesRun(), atExit) << "the machine goes on from where it was left";
  EXPECT_EQ(f.windowTitle().toStdString(), "Zantivar Emulator - State resumed");
  // Loaded again in the same run, the cartridge starts afresh.
  ASSERT_TRUE(f.OpenCartridge(Bundled("timers.min")));
  // Paused at once: a resume, had one been posted with the load, runs before the boundary.
  f.Play->TogglePause();
  ASSERT_TRUE(WaitBoundary());
  EXPECT_EQ(finished_.size(), 1u);
  EXPECT_LT(SlicesRun(), atExit);
  EXPECT_TRUE(Messages.empty());
}

TEST_F(SavesTest, TheWindowOpensWhereItWasLeftOnAScreenAndAsideFromARunningCopy) {
  const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
  {
    TForm1& f = Make();
    f.move(area.x() + 40, area.y() + 30);
    form_.reset();
  }
  {
    TForm1& f = Make();
    EXPECT_EQ(f.pos(), QPoint(area.x() + 40, area.y() + 30));
    // Dragged past the screen's corner: the next start keeps it whole on the screen.
    f.move(area.right() + 500, area.bottom() + 500);
    form_.reset();
  }
  {
    TForm1& f = Make();
    EXPECT_EQ(f.pos(), QPoint(area.x() + area.width() - 250, area.y() + area.height() - 300));
    f.move(area.x() + 40, area.y() + 30);
    form_.reset();
  }
  // Another copy holds the settings folder's first place: this one opens aside.
  RunningCopy first(folder_);
  ASSERT_EQ(first.Index(), 0);
  TForm1& f = Make();
  EXPECT_EQ(f.pos(), QPoint(area.x() + 40 + CopyOffset, area.y() + 30 + CopyOffset));
}

}  // namespace
