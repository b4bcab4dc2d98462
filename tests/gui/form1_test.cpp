// SPDX-License-Identifier: MIT
// The main window offscreen: its menu, commands, title, presentation, zoom, drag and
// command line, with the machine's own loader behind it.
#include "shell/window/qt/Unit1.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QTableWidget>
#include <QComboBox>
#include <QTreeWidget>
#include <QMessageBox>
#include <QMimeData>
#include <QDropEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QUrl>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <vector>

#include "cpu/cpu.h"
#include "display/frame_buffer.h"
#include "display/shading.h"
#include "session/play_session.h"
#include "shell/session/desktop_session.h"
#include "shell/input/key_map.h"
#include "bus/keys.h"
#include "machine/platform.h"
#include "display/skin.h"
#include "shell/window/hand_over.h"
#include "shell/session/rumble.h"
#include "shell/debugger/qt/cartridge_reload_qt.h"
#include "shell/debugger/qt/debugger_window_qt.h"
#include "shell/settings/debugger.h"
#include "shell/window/window_shape.h"
#include "sound/tone.h"

namespace {

// Messages shown while a test runs, in place of the modal box.
std::vector<std::pair<std::string, std::string>> Messages;
void RecordMessage(const std::string& text, const std::string& caption) {
  Messages.push_back({text, caption});
}

class Form1Test : public ::testing::Test {
 protected:
  void SetUp() override {
    Messages.clear();
    previousMessage = SetMessageOperation(RecordMessage);
    DesktopSession().Running = false;
    DesktopSession().QuitRequested = false;
    DesktopSession().screen().ZoomDivisor = 2;
    DesktopSession().SoundEnabled = 1;
    DesktopSession().screen().GreyEmulation = 1;
    DesktopShake().Strength = 1;
    DesktopSession().SpeedSliceCount = 0;
    ASSERT_TRUE(dir.isValid());
    settings = dir.filePath("ZantivarEmu.ini");
    cartridge = dir.filePath("game.min");
    std::ofstream(cartridge.toStdString(), std::ios::binary) << std::string(0x200, '\x01');
  }
  void TearDown() override {
    form.reset();
    DesktopSession().Running = false;
    SetMessageOperation(previousMessage);
  }
  // The arguments as a command line would give their bytes.
  TForm1& Make(const QStringList& arguments = {}) {
    std::vector<std::string> bytes;
    for (const QString& a : arguments) bytes.push_back(QFile::encodeName(a).toStdString());
    return MakeFromBytes(bytes);
  }
  TForm1& MakeFromBytes(const std::vector<std::string>& arguments) {
    form = std::make_unique<TForm1>(arguments, settings);
    return *form;
  }

  QTemporaryDir dir;
  QString settings, cartridge;
  std::unique_ptr<TForm1> form;
  MessageOperation previousMessage = nullptr;
};

// One line per item: its path of captions, its kind and, for radio items, its group.
void DescribeMenu(const QMenu* menu, const QString& path, QStringList& lines) {
  for (QAction* action : menu->actions()) {
    QString kind;
    if (action->isSeparator())
      kind = "separator";
    else if (action->menu() != nullptr)
      kind = "submenu";
    else if (action->isCheckable() && action->actionGroup() != nullptr &&
             action->actionGroup()->isExclusive())
      kind = "radio in " + path;
    else if (action->isCheckable())
      kind = "check";
    else
      kind = "command";
    const QString caption = action->isSeparator() ? "-" : action->text();
    lines << path + caption + " | " + kind + " | " + action->objectName();
    if (action->menu() != nullptr) DescribeMenu(action->menu(), path + caption + "/", lines);
  }
}

// The manual page names every entry of the menu: the top-level ones as the tags of its
// list, the entries of File and the commands of Options by their captions in quotes. A
// new entry without its words in the page fails here.
TEST_F(Form1Test, TheManualPageNamesEveryMenuEntry) {
  TForm1& f = Make();
  std::ifstream file(ZANTIVAR_MANUAL);
  ASSERT_TRUE(file.is_open()) << ZANTIVAR_MANUAL;
  const QString page = QString::fromStdString(
      std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()));
  const QStringList lines = page.split(QLatin1Char('\n'));
  QStringList tags;  // the line after each .TP
  for (qsizetype i = 0; i + 1 < lines.size(); ++i)
    if (lines[i] == QLatin1String(".TP")) tags << lines[i + 1];
  const auto caption = [](const QAction* action) {
    return action->text().section(QLatin1Char('\t'), 0, 0).remove(QLatin1Char('&'));
  };
  int entries = 0;
  for (QAction* top : f.PopupMenu1->actions()) {
    if (top->isSeparator()) continue;
    SCOPED_TRACE(caption(top).toStdString());
    EXPECT_TRUE(tags.contains(QStringLiteral(".B ") + caption(top)));
    ++entries;
    if (top->menu() == nullptr) continue;
    const bool options = top->menu() == f.Options1;
    for (QAction* action : top->menu()->actions()) {
      if (action->isSeparator() || (options && action->menu() != nullptr)) continue;
      SCOPED_TRACE(caption(action).toStdString());
      EXPECT_TRUE(page.contains(QStringLiteral("\\(lq") + caption(action) + QStringLiteral("\\(rq")));
      ++entries;
    }
  }
  EXPECT_GE(entries, 4 + 11 + 3);  // the four menus, File's eleven, Options' three
}

TEST_F(Form1Test, MenuTreeHasEveryItemInOrder) {
  TForm1& f = Make();
  QStringList lines;
  DescribeMenu(f.PopupMenu1, "", lines);
  const QStringList expected = {
      "File | submenu | File1",
      "File/Open .MIN | command | OpenROM1",
      "File/Reset | command | Reset1",
      "File/Stop Emulation | command | StopEmulation1",
      // The play features' entries, after the menu's own and before Exit.
      "File/- | separator | N2",
      "File/Pause\tCtrl+P | check | Pause1",
      "File/Frame Advance\tCtrl+N | command | FrameAdvance1",
      "File/Fast Forward\tShift+Tab | check | FastForward1",
      "File/Save State | submenu | SaveState1",
      "File/Save State/Slot 1  (empty)\tShift+F1 | command | SaveSlot1",
      "File/Save State/Slot 2  (empty)\tShift+F2 | command | SaveSlot2",
      "File/Save State/Slot 3  (empty)\tShift+F3 | command | SaveSlot3",
      "File/Save State/Slot 4  (empty)\tShift+F4 | command | SaveSlot4",
      "File/Save State/Slot 5  (empty)\tShift+F5 | command | SaveSlot5",
      "File/Save State/Slot 6  (empty)\tShift+F6 | command | SaveSlot6",
      "File/Save State/Slot 7  (empty)\tShift+F7 | command | SaveSlot7",
      "File/Save State/Slot 8  (empty)\tShift+F8 | command | SaveSlot8",
      "File/Save State/Slot 9  (empty)\tShift+F9 | command | SaveSlot9",
      "File/Load State | submenu | LoadState1",
      "File/Load State/Slot 1  (empty)\tF1 | command | LoadSlot1",
      "File/Load State/Slot 2  (empty)\tF2 | command | LoadSlot2",
      "File/Load State/Slot 3  (empty)\tF3 | command | LoadSlot3",
      "File/Load State/Slot 4  (empty)\tF4 | command | LoadSlot4",
      "File/Load State/Slot 5  (empty)\tF5 | command | LoadSlot5",
      "File/Load State/Slot 6  (empty)\tF6 | command | LoadSlot6",
      "File/Load State/Slot 7  (empty)\tF7 | command | LoadSlot7",
      "File/Load State/Slot 8  (empty)\tF8 | command | LoadSlot8",
      "File/Load State/Slot 9  (empty)\tF9 | command | LoadSlot9",
      "File/Screenshot\tF12 | command | Screenshot1",
      "File/Recent | submenu | Recent1",
      "File/Undo Save State\tShift+F10 | command | UndoSaveState",
      "File/Undo Load State\tF10 | command | UndoLoadState",
      // The movies', after the undos.
      "File/- | separator | N3",
      "File/Record Movie...\tCtrl+Shift+M | command | RecordMovie",
      "File/Play Movie...\tCtrl+M | command | PlayMovie",
      "File/Stop Movie\tCtrl+Alt+M | command | StopMovie",
      "File/Reload Cartridge\tCtrl+Shift+R | command | ReloadCartridge",
      "File/- | separator | N1",
      "File/Exit | command | Exit1",
      "Options | submenu | Options1",
      "Options/Sound Emulation | check | SoundEmulation1",
      "Options/Grey Emulation | check | GreyEmulation1",
      "Options/Rumble Strengh | submenu | RumbleStrengh1",
      "Options/Rumble Strengh/No Rumble | radio in Options/Rumble Strengh/ | NoRumble1",
      "Options/Rumble Strengh/Weak | radio in Options/Rumble Strengh/ | Weak1",
      "Options/Rumble Strengh/Medium | radio in Options/Rumble Strengh/ | Medium1",
      "Options/Rumble Strengh/Strong | radio in Options/Rumble Strengh/ | Strong1",
      "Options/Zoom | submenu | Zoom1",
      "Options/Zoom/Normal (250x300) | radio in Options/Zoom/ | NormalZoom1",
      "Options/Zoom/Big (500x600) | radio in Options/Zoom/ | BigZoom1",
      "Options/Keys Reconfiguration | command | KeysReconfiguration1",
      "Options/Hotkeys... | command | HotkeysEntry",
      "Options/Auto Save State | check | AutoSaveState",
      // The window's own options, after the menu's.
      "Options/- | separator | N3",
      "Options/On-Screen Messages | check | OnScreenMessages1",
      "Options/Pause When Inactive | check | PauseWhenInactive1",
      "Options/Fast-Forward Limit | submenu | FastForwardLimit1",
      "Options/Fast-Forward Limit/2x | radio in Options/Fast-Forward Limit/ | FastForwardLimit2",
      "Options/Fast-Forward Limit/3x | radio in Options/Fast-Forward Limit/ | FastForwardLimit3",
      "Options/Fast-Forward Limit/4x | radio in Options/Fast-Forward Limit/ | FastForwardLimit4",
      "Options/Fast-Forward Limit/8x | radio in Options/Fast-Forward Limit/ | FastForwardLimit8",
      "Options/Fast-Forward Limit/Unlimited | radio in Options/Fast-Forward Limit/ | FastForwardUnlimited",
      "Options/Full Screen\tAlt+Return | check | FullScreen1",
      "Options/LCD Only in Full Screen | check | FullScreenLcdOnly1",
      "Options/Reload when the file changes | check | ReloadOnChange",
      "About | command | About1",
      "Debugger | command | Debugger1",
  };
  EXPECT_EQ(lines, expected);
  // The two radio groups are apart: checking Big leaves the rumble choice alone.
  EXPECT_NE(f.RumbleGroup, f.ZoomGroup);
  EXPECT_EQ(f.RumbleGroup->actions().size(), 4);
  EXPECT_EQ(f.ZoomGroup->actions().size(), 2);
}

TEST_F(Form1Test, DebuggerOpensOneWindowBesideThisOneWithTheCartridgesLabels) {
  std::ofstream(dir.filePath("game.sym").toStdString()) << "0000A0 somewhere\n";
  TForm1& f = Make({cartridge});
  ASSERT_TRUE(DesktopSession().Running.load());
  EXPECT_EQ(f.Debugger(), nullptr);
  f.Debugger1->trigger();
  DebuggerWindow* window = f.Debugger();
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(window->windowTitle(), "Zantivar Debugger");
  EXPECT_TRUE(window->isVisible());
  f.Debugger1->trigger();  // brought up again, not made twice
  EXPECT_EQ(f.Debugger(), window);
  // The machine runs under the debugging core: a pause stops it, with the labels read.
  ASSERT_TRUE(QTest::qWaitFor([&] { return window->snapshot() != nullptr; }, 10000));
  window->PauseClick();
  ASSERT_TRUE(QTest::qWaitFor([&] { return window->snapshot() && window->snapshot()->stopped; }, 10000));
  window->DisassemblyAddress->setText("somewhere");
  QTest::keyClick(window->DisassemblyAddress, Qt::Key_Return);
  EXPECT_EQ(window->Disassembly->item(0, 3)->text(), "somewhere:");
  // Closed, it goes, and the machine runs on its own again.
  window->close();
  ASSERT_TRUE(QTest::qWaitFor([&] { return f.Debugger() == nullptr; }, 5000));
  DesktopSession().SpeedSliceCount = 0;
  ASSERT_TRUE(QTest::qWaitFor([&] { return DesktopSession().SpeedSliceCount.load() > 128; }, 5000));
}

TEST_F(Form1Test, ClosingWhileTheDebuggerStandsStillEndsTheThreads) {
  TForm1& f = Make({cartridge});
  f.Debugger1->trigger();
  DebuggerWindow* window = f.Debugger();
  ASSERT_NE(window, nullptr);
  ASSERT_TRUE(QTest::qWaitFor([&] { return window->snapshot() != nullptr; }, 10000));
  window->PauseClick();
  ASSERT_TRUE(QTest::qWaitFor([&] { return window->snapshot() && window->snapshot()->stopped; }, 10000));
  f.close();
  EXPECT_TRUE(f.Closed());
  EXPECT_TRUE(f.EmulationEnded());
  EXPECT_EQ(f.Debugger(), nullptr);
}

// Every load tells the debugger: breakpoints given by label move to the label in the new
// cartridge's labels (or are dropped, with a line in the list), those given by address stay
// and are marked as the earlier cartridge's.
TEST_F(Form1Test, ALoadMovesTheDebuggersBreakpointsByLabel) {
  std::ofstream(dir.filePath("game.sym").toStdString()) << "0000A0 somewhere\n0000B0 gone\n";
  const QString other = dir.filePath("other.min");
  std::ofstream(other.toStdString(), std::ios::binary) << std::string(0x200, '\x01');
  std::ofstream(dir.filePath("other.sym").toStdString()) << "0000C0 somewhere\n";
  TForm1& f = Make({cartridge});
  f.Debugger1->trigger();
  DebuggerWindow* window = f.Debugger();
  ASSERT_NE(window, nullptr);
  auto shows = [&](const std::function<bool(const DebugSnapshot&)>& want) {
    return QTest::qWaitFor([&] { return window->snapshot() && want(*window->snapshot()); }, 10000);
  };
  ASSERT_TRUE(shows([](const DebugSnapshot&) { return true; }));
  window->PauseClick();
  ASSERT_TRUE(shows([](const DebugSnapshot& s) { return s.stopped; }));
  for (const char* point : {"somewhere", "gone", "$D0"}) {
    window->PointEntry->setText(point);
    window->AddPointButton->click();
  }
  window->PointKind->setCurrentIndex(1);  // watch writes, by label
  window->PointEntry->setText("somewhere");
  window->AddPointButton->click();
  ASSERT_TRUE(shows([](const DebugSnapshot& s) { return s.breakpoints.size() == 3 && s.watchpoints.size() == 1; }));

  ASSERT_TRUE(f.OpenCartridge(other.toStdString()));
  ASSERT_TRUE(shows([](const DebugSnapshot& s) { return s.droppedPoints.size() == 1; }));
  const DebugSnapshot& s = *window->snapshot();
  ASSERT_EQ(s.breakpoints.size(), 2u);
  EXPECT_EQ(s.breakpoints[0].address, 0xC0u);
  EXPECT_FALSE(s.breakpoints[0].fromEarlierCartridge);
  EXPECT_EQ(s.breakpoints[1].address, 0xD0u);
  EXPECT_TRUE(s.breakpoints[1].fromEarlierCartridge);
  ASSERT_EQ(s.watchpoints.size(), 1u);
  EXPECT_EQ(s.watchpoints[0].first, 0xC0u);
  EXPECT_EQ(s.droppedPoints[0].label, "gone");
  // The list says which stayed by address and which went.
  QStringList rows;
  for (int i = 0; i < window->Points->topLevelItemCount(); ++i)
    rows << window->Points->topLevelItem(i)->text(1) + " " + window->Points->topLevelItem(i)->text(2);
  EXPECT_EQ(rows, QStringList({"breakpoint $000C0 (somewhere)", "breakpoint (earlier cartridge) $000D0 (somewhere+$10)",
                               "watch writes $000C0", "breakpoint dropped no label 'gone' in the cartridge loaded"}))
      << rows.join('\n').toStdString();
  // The same file again is a reload: nothing new is marked, and the labels are read again.
  std::ofstream(dir.filePath("other.sym").toStdString()) << "0000C4 somewhere\n";
  ASSERT_TRUE(f.OpenCartridge(other.toStdString()));
  ASSERT_TRUE(shows([](const DebugSnapshot& s) {
    return s.droppedPoints.empty() && !s.breakpoints.empty() && s.breakpoints[0].address == 0xC4;
  }));
  EXPECT_TRUE(window->snapshot()->breakpoints[1].fromEarlierCartridge);
}

// "Reload Cartridge", its hotkey and the watch load the same file again; in the debugger,
// breakpoints given by label move with the rebuilt labels and are not marked.
TEST_F(Form1Test, ReloadLoadsTheSameFileAgainByMenuKeyAndWatch) {
  const std::string image = cartridge.toStdString();
  const std::string labels = dir.filePath("game.sym").toStdString();
  std::ofstream(labels) << "0000A0 somewhere\n";
  TForm1& f = Make({cartridge});
  ASSERT_NE(f.ReloadCartridgeEntry, nullptr);
  const uint32_t first = DesktopSession().machine().CartridgeCrc;
  // Each rebuild writes other bytes (and another size, so that the watch sees it at once).
  int builds = 0;
  auto rebuild = [&] {
    ++builds;
    std::ofstream(image, std::ios::binary) << std::string(0x200 + builds, static_cast<char>('\x01' + builds));
  };
  auto crc = [] { return DesktopSession().machine().CartridgeCrc; };
  struct Case {
    const char* how;
    std::function<void()> reload;
  };
  const Case cases[] = {
      {"the menu entry", [&] { f.ReloadCartridgeEntry->trigger(); }},
      {"its hotkey", [&] { QTest::keyClick(&f, Qt::Key_R, Qt::ControlModifier | Qt::ShiftModifier); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.how);
    const uint32_t before = crc();
    rebuild();
    EXPECT_EQ(crc(), before);  // not by itself: the watch is off
    c.reload();
    EXPECT_NE(crc(), before);
  }
  EXPECT_NE(crc(), first);
  // With the option on, a change reloads once it has settled (the second look that sees
  // it the same), and only once.
  f.ReloadOnChangeEntry->trigger();
  EXPECT_TRUE(f.Reload->Watching());
  EXPECT_EQ(ReloadOnChangeSetting.load(), 1);
  uint32_t before = crc();
  rebuild();
  f.Reload->Look();
  EXPECT_EQ(crc(), before);
  f.Reload->Look();
  EXPECT_NE(crc(), before);
  before = crc();
  f.Reload->Look();
  f.Reload->Look();
  EXPECT_EQ(crc(), before);

  // The debugger window has the same entries; the labels' rebuild moves a breakpoint by label.
  f.Debugger1->trigger();
  DebuggerWindow* window = f.Debugger();
  ASSERT_NE(window, nullptr);
  QStringList entries;
  for (QAction* a : window->CartridgeMenu->actions()) entries << a->text() + (a->isChecked() ? " (checked)" : "");
  EXPECT_EQ(entries, QStringList({"Reload Cartridge\tCtrl+Shift+R", "Reload when the file changes (checked)"}));
  auto shows = [&](const std::function<bool(const DebugSnapshot&)>& want) {
    return QTest::qWaitFor([&] { return window->snapshot() && want(*window->snapshot()); }, 10000);
  };
  ASSERT_TRUE(shows([](const DebugSnapshot&) { return true; }));
  window->PauseClick();
  ASSERT_TRUE(shows([](const DebugSnapshot& s) { return s.stopped; }));
  window->PointEntry->setText("somewhere");
  window->AddPointButton->click();
  ASSERT_TRUE(shows([](const DebugSnapshot& s) { return s.breakpoints.size() == 1; }));
  std::ofstream(labels) << "0000A8 somewhere\n";
  f.Reload->Look();
  f.Reload->Look();
  ASSERT_TRUE(shows([](const DebugSnapshot& s) { return s.breakpoints.size() == 1 && s.breakpoints[0].address == 0xA8; }));
  EXPECT_FALSE(window->snapshot()->breakpoints[0].fromEarlierCartridge);
  // Ctrl+Shift+R in the debugger window reloads too; turning the option off there turns it off.
  const uint32_t inDebugger = crc();
  rebuild();
  QTest::keyClick(window, Qt::Key_R, Qt::ControlModifier | Qt::ShiftModifier);
  EXPECT_NE(crc(), inDebugger);
  window->CartridgeMenu->actions()[1]->trigger();
  EXPECT_FALSE(f.Reload->Watching());
  EXPECT_FALSE(f.ReloadOnChangeEntry->isChecked());
  EXPECT_EQ(ReloadOnChangeSetting.load(), 0);
}

// While the debugger holds the machine stopped the title says so, not a speed of 0%.
TEST_F(Form1Test, TheTitleSaysStoppedWhileTheDebuggerHoldsTheMachine) {
  TForm1& f = Make({cartridge});
  f.Debugger1->trigger();
  DebuggerWindow* window = f.Debugger();
  ASSERT_TRUE(QTest::qWaitFor([&] { return window->snapshot() != nullptr; }, 10000));
  window->PauseClick();
  ASSERT_TRUE(QTest::qWaitFor([&] { return window->snapshot() && window->snapshot()->stopped; }, 10000));
  f.Timer1Timer();
  EXPECT_EQ(f.windowTitle(), "Zantivar Emulator - Stopped");
  window->ContinueClick();
  ASSERT_TRUE(QTest::qWaitFor([&] { return window->snapshot() && !window->snapshot()->stopped; }, 10000));
  f.Timer1Timer();
  EXPECT_TRUE(f.windowTitle().endsWith("%")) << f.windowTitle().toStdString();
}

TEST_F(Form1Test, WindowAndComponents) {
  TForm1& f = Make();
  EXPECT_TRUE(f.windowFlags() & Qt::FramelessWindowHint);
  EXPECT_EQ(f.size(), QSize(250, 300));
  EXPECT_EQ(f.palette().color(QPalette::Window), QColor(Qt::black));
  EXPECT_FALSE(f.Image1->isVisibleTo(&f));
  EXPECT_FALSE(f.Image2->isVisibleTo(&f));
  EXPECT_EQ(f.Timer1->interval(), 1000);
  EXPECT_TRUE(f.Timer1->isActive());
  EXPECT_EQ(f.OpenDialog1->nameFilters(), QStringList{"Pokemon-Mini File (*.min)"});
  EXPECT_EQ(f.OpenDialog1->defaultSuffix(), "zantivar");
  EXPECT_EQ(f.windowTitle(), "Zantivar Emulator");
  EXPECT_EQ(Form1, &f);
}

TEST_F(Form1Test, StartUpShowsTheOptionsOfTheSettingsFile) {
  struct Case {
    const char* general;
    int zoom;
    bool sound, grey;
    int rumble;
  } cases[] = {
      {"SoundEmu=0\nRumbleStrength=3\nZoom=2\nGreyEmu=0\n", 1, false, false, 3},
      {"SoundEmu=1\nRumbleStrength=0\nZoom=1\nGreyEmu=1\n", 2, true, true, 0},
      {"RumbleStrength=2\n", 2, true, true, 2},  // the rest by default
  };
  for (const Case& c : cases) {
    std::ofstream(settings.toStdString()) << "[General]\n" << c.general;
    TForm1& f = Make();
    EXPECT_EQ(DesktopSession().screen().ZoomDivisor.load(), c.zoom);
    EXPECT_EQ(f.BigZoom1->isChecked(), c.zoom == 1);
    EXPECT_EQ(f.NormalZoom1->isChecked(), c.zoom == 2);
    EXPECT_EQ(f.SoundEmulation1->isChecked(), c.sound);
    EXPECT_EQ(f.GreyEmulation1->isChecked(), c.grey);
    QAction* rumble[] = {f.NoRumble1, f.Weak1, f.Medium1, f.Strong1};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(rumble[i]->isChecked(), i == c.rumble);
    EXPECT_EQ(f.size(), c.zoom == 1 ? QSize(500, 600) : QSize(250, 300));
    form.reset();
  }
}

TEST_F(Form1Test, ShutdownWritesTheSettings) {
  TForm1& f = Make();
  f.Strong1->trigger();
  f.GreyEmulation1->trigger();
  f.BigZoom1->trigger();
  f.SoundEmulation1->trigger();
  form.reset();
  std::ifstream in(settings.toStdString());
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  for (const char* line : {"SoundEmu=0", "RumbleStrength=3", "Zoom=2", "GreyEmu=0", "Left=37"})
    EXPECT_NE(text.find(line), std::string::npos) << line << " in\n" << text;
}

TEST_F(Form1Test, KeysReachTheButtons) {
  TForm1& f = Make();
  f.show();
  QTest::keyPress(&f, Qt::Key_Z);
  EXPECT_EQ(DesktopSession().machine().KeyState[KeyA].load(), 1);
  QTest::keyRelease(&f, Qt::Key_Z);
  EXPECT_EQ(DesktopSession().machine().KeyState[KeyA].load(), 0);
  QTest::keyPress(&f, Qt::Key_Left, Qt::ShiftModifier);
  EXPECT_EQ(DesktopSession().machine().KeyState[KeyLeft].load(), 1);
  // A held key repeats as release and press pairs; the repeated release keeps it held.
  QKeyEvent repeatRelease(QEvent::KeyRelease, Qt::Key_Left, Qt::NoModifier, QString(), true);
  QApplication::sendEvent(&f, &repeatRelease);
  EXPECT_EQ(DesktopSession().machine().KeyState[KeyLeft].load(), 1);
  QTest::keyRelease(&f, Qt::Key_Left);
  EXPECT_EQ(DesktopSession().machine().KeyState[KeyLeft].load(), 0);

  // Pressed with Shift, released after Shift went up: the same key. A release of a key
  // that was never pressed changes nothing.
  QTest::keyPress(&f, Qt::Key_X, Qt::ShiftModifier);
  EXPECT_EQ(DesktopSession().machine().KeyState[KeyB].load(), 1);
  QTest::keyRelease(&f, Qt::Key_Return);
  EXPECT_EQ(DesktopSession().machine().KeyState[KeyB].load(), 1);
  QTest::keyRelease(&f, Qt::Key_X);
  EXPECT_EQ(DesktopSession().machine().KeyState[KeyB].load(), 0);

  // A key with no code drives nothing, not even a button whose entry holds 0.
  const uint16_t c = KeyMap[KeyC];
  KeyMap[KeyC] = 0;
  QKeyEvent unknown(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier);
  QApplication::sendEvent(&f, &unknown);
  EXPECT_EQ(DesktopSession().machine().KeyState[KeyC].load(), 0);
  KeyMap[KeyC] = c;
}

TEST_F(Form1Test, OptionItemsToggleAndPick) {
  TForm1& f = Make();
  f.SoundEmulation1->trigger();
  EXPECT_EQ(DesktopSession().SoundEnabled.load(), 0);
  EXPECT_FALSE(f.SoundEmulation1->isChecked());
  f.SoundEmulation1->trigger();
  EXPECT_EQ(DesktopSession().SoundEnabled.load(), 1);
  EXPECT_TRUE(f.SoundEmulation1->isChecked());

  f.GreyEmulation1->trigger();
  EXPECT_EQ(DesktopSession().screen().GreyEmulation.load(), 0);
  EXPECT_FALSE(f.GreyEmulation1->isChecked());
  f.GreyEmulation1->trigger();
  EXPECT_EQ(DesktopSession().screen().GreyEmulation.load(), 1);
  EXPECT_TRUE(f.GreyEmulation1->isChecked());

  QAction* rumble[] = {f.NoRumble1, f.Weak1, f.Medium1, f.Strong1};
  for (int pick : {3, 0, 2, 1, 1}) {
    rumble[pick]->trigger();
    EXPECT_EQ(DesktopShake().Strength.load(), pick);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(rumble[i]->isChecked(), i == pick);
  }
  EXPECT_TRUE(f.NormalZoom1->isChecked());  // another group, untouched
}

TEST_F(Form1Test, OpenStopAndReset) {
  TForm1& f = Make();
  QString choice;
  f.ChooseCartridge = [&] { return choice; };

  f.OpenROM1->trigger();  // cancelled
  EXPECT_FALSE(DesktopSession().Running.load());
  EXPECT_TRUE(Messages.empty());

  // Reset while stopped changes nothing.
  DesktopSession().machine().Cpu.PC = 0x1234;
  DesktopSession().machine().LcdContrast = 5;
  f.Reset1->trigger();
  EXPECT_EQ(DesktopSession().machine().Cpu.PC, 0x1234u);
  EXPECT_EQ(DesktopSession().machine().LcdContrast, 5);

  choice = cartridge;
  f.OpenROM1->trigger();
  EXPECT_TRUE(DesktopSession().Running.load());
  EXPECT_EQ(DesktopSession().machine().Cpu.PC, 0x9Au);
  EXPECT_EQ(DesktopSession().machine().EmuMemory[0x100], 0x01);

  DesktopSession().machine().Cpu.PC = 0x1234;
  f.Reset1->trigger();
  EXPECT_EQ(DesktopSession().machine().Cpu.PC, 0x9Au);

  choice = dir.filePath("missing.min");
  f.OpenROM1->trigger();
  ASSERT_EQ(Messages.size(), 1u);
  EXPECT_EQ(Messages[0], std::make_pair(std::string("Cant open file!"), std::string("Error")));
  EXPECT_TRUE(DesktopSession().Running.load());  // the running cartridge runs on

  f.StopEmulation1->trigger();
  EXPECT_FALSE(DesktopSession().Running.load());
  DesktopSession().machine().Cpu.PC = 0x1234;
  f.Reset1->trigger();
  EXPECT_EQ(DesktopSession().machine().Cpu.PC, 0x1234u);
}

TEST_F(Form1Test, CommandLineLoadsOnlyASingleArgument) {
  struct Case {
    QStringList arguments;
    bool runs;
  } cases[] = {{{}, false}, {{cartridge}, true}, {{cartridge, cartridge}, false}};
  for (const Case& c : cases) {
    DesktopSession().Running = false;
    DesktopSession().QuitRequested = false;
    Make(c.arguments);
    EXPECT_EQ(DesktopSession().Running.load(), c.runs) << c.arguments.size() << " arguments";
    form.reset();
  }
}

// Names that a Unicode round trip would change, and names that look like the toolkit's
// options, open from the command line's own bytes.
TEST_F(Form1Test, CommandLineCartridgeNamesAreTheirOwnBytes) {
  const std::string folder = QFile::encodeName(dir.path()).toStdString();
  for (const std::string name : {"lat\xe9.min", "\xff\xfe.min", "-reverse", "-style"}) {
    SCOPED_TRACE(name);
    const std::string path = folder + "/" + name;
    std::ofstream(path, std::ios::binary) << std::string(0x200, '\x01');
    DesktopSession().Running = false;
    DesktopSession().QuitRequested = false;
    Messages.clear();
    MakeFromBytes({path});
    EXPECT_TRUE(DesktopSession().Running.load());
    EXPECT_TRUE(Messages.empty());
    form.reset();
  }
}

// The main window with its drop handler in reach: a drop sent through Qt needs a drag in
// progress.
class DroppableForm : public TForm1 {
 public:
  using TForm1::TForm1;
  using TForm1::dropEvent;
};

// A dropped file opens by the bytes of its name, as the file manager's URL encodes them.
TEST_F(Form1Test, ADroppedCartridgeOpensByTheBytesOfItsName) {
  const std::string folder = QFile::encodeName(dir.path()).toStdString();
  struct Case {
    std::string name;
    bool runs;
  } cases[] = {{"lat\xe9.min", true}, {"plain.MIN", true}, {"with space.min", true}, {"notes.txt", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::ofstream(folder + "/" + c.name, std::ios::binary) << std::string(0x200, '\x01');
    DesktopSession().Running = false;
    DesktopSession().QuitRequested = false;
    Messages.clear();
    auto* f = new DroppableForm(std::vector<std::string>{}, settings);
    form.reset(f);
    QMimeData data;
    const QByteArray encoded = QByteArray("file://") + QByteArray::fromStdString(folder + "/" + c.name).toPercentEncoding("/");
    data.setUrls({QUrl::fromEncoded(encoded)});
    QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    f->dropEvent(&drop);
    // The load follows the drop as a queued call.
    QTest::qWait(50);
    EXPECT_EQ(DesktopSession().Running.load(), c.runs);
    EXPECT_TRUE(Messages.empty());
    form.reset();
  }
}

TEST_F(Form1Test, TitleShowsTheSpeedWhileRunning) {
  TForm1& f = Make({cartridge});
  ASSERT_TRUE(DesktopSession().Running.load());
  struct Case {
    uint32_t slices;
    const char* title;
  } cases[] = {{7680, "Zantivar Emulator - 100%"}, {768, "Zantivar Emulator - 10%"},
               {767, "Zantivar Emulator - 9%"},    {0, "Zantivar Emulator - 0%"},
               {15360, "Zantivar Emulator - 200%"}};
  for (const Case& c : cases) {
    DesktopSession().SpeedSliceCount = c.slices;
    f.Timer1Timer();
    EXPECT_EQ(f.windowTitle(), c.title);
    EXPECT_EQ(DesktopSession().SpeedSliceCount.load(), 0u);
  }
  f.StopEmulation1->trigger();
  DesktopSession().SpeedSliceCount = 500;
  f.Timer1Timer();
  EXPECT_EQ(f.windowTitle(), "Zantivar Emulator");
}

TEST_F(Form1Test, ZoomSwitchesKeepTheCentre) {
  TForm1& f = Make();
  f.show();
  f.move(300, 200);
  const QPoint start = f.pos();

  f.BigZoom1->trigger();
  EXPECT_EQ(DesktopSession().screen().ZoomDivisor.load(), 1);
  EXPECT_TRUE(f.BigZoom1->isChecked());
  EXPECT_FALSE(f.NormalZoom1->isChecked());
  EXPECT_EQ(f.pos(), start - QPoint(125, 150));
  EXPECT_EQ(f.size(), QSize(500, 600));

  f.BigZoom1->trigger();  // already Big
  EXPECT_EQ(f.pos(), start - QPoint(125, 150));
  EXPECT_EQ(f.size(), QSize(500, 600));

  f.NormalZoom1->trigger();
  EXPECT_EQ(DesktopSession().screen().ZoomDivisor.load(), 2);
  EXPECT_TRUE(f.NormalZoom1->isChecked());
  EXPECT_EQ(f.pos(), start);
  EXPECT_EQ(f.size(), QSize(250, 300));

  f.NormalZoom1->trigger();  // already Normal
  EXPECT_EQ(f.pos(), start);
  EXPECT_EQ(f.size(), QSize(250, 300));

  f.BigZoom1->trigger();
  f.NormalZoom1->trigger();
  f.BigZoom1->trigger();
  EXPECT_EQ(f.pos(), start - QPoint(125, 150));
  EXPECT_EQ(f.size(), QSize(500, 600));
}

TEST_F(Form1Test, PresentedFrameIsPaintedOneToOne) {
  TForm1& f = Make();
  f.show();
  // A pattern in the visible 250 x 300 of the buffer, the top byte 0 as the buffer has it.
  auto pattern = [](int x, int y) { return uint32_t((x << 16) | (y << 4) | 7); };
  {
    std::lock_guard<std::mutex> lock(DesktopSession().screen().FrameBufferLock);
    ASSERT_NE(DesktopSession().screen().FrameBuffer, nullptr);
    for (int y = 0; y < 300; ++y)
      for (int x = 0; x < 250; ++x) DesktopSession().screen().FrameBuffer[y * FrameWidth + x] = pattern(x, y);
  }
  PresentFrame(DesktopSession().screen());
  f.TakeHandOvers();
  ASSERT_EQ(f.ShownFrame().size(), QSize(250, 300));
  // Points outside the LCD rectangle, which an idle pass may blank meanwhile.
  const QPoint points[] = {{0, 0}, {249, 0}, {0, 299}, {249, 299}, {17, 203}, {200, 40}};
  for (QPoint p : points)
    EXPECT_EQ(f.ShownFrame().pixel(p), 0xFF000000u | pattern(p.x(), p.y())) << p.x();
  const QImage painted = f.grab().toImage().convertToFormat(QImage::Format_RGB32);
  ASSERT_EQ(painted.size(), QSize(250, 300));
  for (QPoint p : points) EXPECT_EQ(painted.pixel(p), 0xFF000000u | pattern(p.x(), p.y()));

  // At the Big size the whole 500 x 600 is handed over.
  f.BigZoom1->trigger();
  PresentFrame(DesktopSession().screen());
  f.TakeHandOvers();
  EXPECT_EQ(f.ShownFrame().size(), QSize(500, 600));
}

// Counts the paint events a widget receives.
class PaintCounter : public QObject {
 public:
  explicit PaintCounter(QWidget* widget) { widget->installEventFilter(this); }
  std::atomic<int> paints{0};
  QRect area;  // all that was painted

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Paint) {
      ++paints;
      area |= static_cast<QPaintEvent*>(event)->rect();
    }
    return false;
  }
};

TEST_F(Form1Test, WindowPaintsOnlyWhatTheHandedFramesChanged) {
  // Idle, the emulation thread presents ten times a second; running, sixty. The window
  // paints where a frame changed (here nothing: an idle LCD stays blank, and this
  // cartridge draws nothing), never by itself.
  struct Case {
    const char* name;
    bool running;
  } cases[] = {{"idle", false}, {"running", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TForm1& f = Make(c.running ? QStringList{cartridge} : QStringList{});
    f.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&f));
    QTest::qWait(300);
    PaintCounter counter(&f);
    QTest::qWait(1000);
    std::printf("%s, nothing changing: %d paints in a second\n", c.name, counter.paints.load());
    EXPECT_LE(counter.paints.load(), 3);
    form.reset();
    DesktopSession().Running = false;
    DesktopSession().QuitRequested = false;
  }

  // Frames that change a pixel each (inside the window's shape): each is painted once,
  // and only that pixel. The next frame comes once the last one is painted (however long
  // a loaded machine takes), since frames handed over faster than the window paints
  // rightly share one paint.
  TForm1& f = Make({cartridge});
  f.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&f));
  QTest::qWait(300);
  PaintCounter counter(&f);
  std::vector<QRect> painted;
  for (int n = 1; n <= 30; ++n) {
    {
      std::lock_guard<std::mutex> lock(DesktopSession().screen().FrameBufferLock);
      DesktopSession().screen().FrameBuffer[250 * FrameWidth + 125] = uint32_t(n * 0x010203);
    }
    PresentFrame(DesktopSession().screen());
    ASSERT_TRUE(QTest::qWaitFor([&] { return counter.paints.load() >= n; }, 5000)) << "frame " << n;
  }
  QTest::qWait(100);
  std::printf("30 frames changing one pixel: %d paints\n", counter.paints.load());
  EXPECT_LE(counter.paints.load(), 36);
  EXPECT_EQ(counter.area, QRect(125, 250, 1, 1));
  EXPECT_EQ(f.ShownFrame().pixel(125, 250), 0xFF000000u | uint32_t(30 * 0x010203));
  EXPECT_EQ(f.grab(QRect(125, 250, 1, 1)).toImage().pixel(0, 0), 0xFF000000u | uint32_t(30 * 0x010203));
}

TEST_F(Form1Test, WindowTakesTheShapeOfTheMask) {
  TForm1& f = Make();
  for (int zoom : {2, 1}) {
    if (zoom == 1) f.BigZoom1->trigger();
    std::vector<uint32_t> mask = ScaleShapeMask(ShapeMaskPicture(), zoom);
    const int width = 500 / zoom, height = 600 / zoom;
    // The mask as set holds exactly the inside pixels of the scaled picture.
    const QRegion region = f.mask();
    ASSERT_FALSE(region.isEmpty());
    int inside = 0;
    for (int y = 0; y < height; y += 3)
      for (int x = 0; x < width; x += 3) {
        const uint32_t p = mask[y * width + x];
        const bool white =
            ((p >> 16) & 0xFF) > 0xF0 || ((p >> 8) & 0xFF) > 0xF0 || (p & 0xFF) > 0xF0;
        ASSERT_EQ(region.contains(QPoint(x, y)), white) << x << "," << y << " zoom " << zoom;
        inside += white;
      }
    EXPECT_GT(inside, 0);
    EXPECT_LT(inside, (width / 3 + 1) * (height / 3 + 1));
  }
}

TEST_F(Form1Test, ShakeMovesAreSummedAndMadeByTheWindow) {
  TForm1& f = Make();
  f.show();
  f.move(200, 200);
  for (int i = 0; i < 1000; ++i) HandOverMove(1, -1);
  EXPECT_EQ(f.pos(), QPoint(200, 200));  // nothing happens on the caller's side
  f.TakeHandOvers();
  EXPECT_EQ(f.pos(), QPoint(1200, -800));

  // The end-of-frame step reaches the window through the same operation.
  f.move(200, 200);
  DesktopShake().OffsetX = -3;
  DesktopShake().OffsetY = 2;
  DesktopSession().machine().RumbleActive = 0;
  RumbleFrameStep(DesktopShake(), DesktopSession().machine());
  // The hand-over's queued call to the window takes it up.
  EXPECT_TRUE(QTest::qWaitFor([&] { return f.pos() == QPoint(203, 198); }, 2000)) << f.pos().x();
}

TEST_F(Form1Test, LeftDragFollowsThePointerWithoutAWindowManager) {
  TForm1& f = Make();
  f.show();
  f.move(100, 100);
  auto send = [&](QEvent::Type type, QPoint global, Qt::MouseButton button, Qt::MouseButtons held) {
    QMouseEvent event(type, QPointF(global - f.pos()), QPointF(global), button, held, Qt::NoModifier);
    QApplication::sendEvent(&f, &event);
  };
  send(QEvent::MouseButtonPress, {150, 150}, Qt::LeftButton, Qt::LeftButton);
  send(QEvent::MouseMove, {151, 150}, Qt::NoButton, Qt::LeftButton);  // under the drag distance
  EXPECT_EQ(f.pos(), QPoint(100, 100));
  send(QEvent::MouseMove, {190, 180}, Qt::NoButton, Qt::LeftButton);
  EXPECT_EQ(f.pos(), QPoint(140, 130));
  send(QEvent::MouseMove, {160, 220}, Qt::NoButton, Qt::LeftButton);
  EXPECT_EQ(f.pos(), QPoint(110, 170));
  send(QEvent::MouseButtonRelease, {160, 220}, Qt::LeftButton, Qt::NoButton);
  send(QEvent::MouseMove, {300, 300}, Qt::NoButton, Qt::NoButton);
  EXPECT_EQ(f.pos(), QPoint(110, 170));

  // The middle button neither drags nor opens the menu; the right one opens the menu.
  send(QEvent::MouseButtonPress, {150, 150}, Qt::MiddleButton, Qt::MiddleButton);
  send(QEvent::MouseMove, {250, 250}, Qt::NoButton, Qt::MiddleButton);
  EXPECT_EQ(f.pos(), QPoint(110, 170));
  EXPECT_FALSE(f.PopupMenu1->isVisible());
  send(QEvent::MouseButtonPress, {150, 150}, Qt::RightButton, Qt::RightButton);
  EXPECT_TRUE(f.PopupMenu1->isVisible());
  f.PopupMenu1->hide();
}

TEST_F(Form1Test, ExitClosesAndEndsTheThreads) {
  TForm1& f = Make({cartridge});
  f.show();
  ASSERT_TRUE(DesktopSession().Running.load());
  f.Exit1->trigger();
  EXPECT_TRUE(f.Closed());
  EXPECT_FALSE(f.isVisible());
  EXPECT_FALSE(DesktopSession().Running.load());
  EXPECT_TRUE(DesktopSession().QuitRequested.load());
  EXPECT_TRUE(f.EmulationEnded());
  f.close();  // a second request after the end changes nothing
  EXPECT_TRUE(f.Closed());
}

TEST_F(Form1Test, CartridgeOnTheCommandLineRunsAndShowsItsSpeed) {
  TForm1& f = Make({cartridge});
  f.show();
  EXPECT_FALSE(f.EmulationEnded());
  // The first tick of Timer1 shows the speed of the frames run so far.
  ASSERT_TRUE(QTest::qWaitFor([&] { return f.windowTitle() != "Zantivar Emulator"; }, 3000));
  const QString title = f.windowTitle();
  ASSERT_TRUE(title.startsWith("Zantivar Emulator - ")) << title.toStdString();
  ASSERT_TRUE(title.endsWith("%"));
  const int percent = title.mid(20, title.size() - 21).toInt();
  EXPECT_GT(percent, 50) << title.toStdString();
  EXPECT_LT(percent, 150) << title.toStdString();
  // The presented frames have reached the window.
  EXPECT_FALSE(f.ShownFrame().isNull());
}

TEST_F(Form1Test, HeldKeysAreLetGoWhenTheWindowLosesTheKeyboard) {
  TForm1& f = Make();
  QWidget other;
  other.resize(100, 100);
  auto press = [&](QEvent::Type type) {
    QKeyEvent key(type, Qt::Key_Right, Qt::NoModifier);
    QApplication::sendEvent(&f, &key);
  };
  struct Case {
    const char* name;
    std::function<void()> lose, regain;
  };
  const Case cases[] = {
      {"another window becomes the active one",
       [&] {
         other.show();
         other.activateWindow();
         ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
       },
       [&] {
         other.hide();
         f.activateWindow();
         ASSERT_TRUE(QTest::qWaitForWindowActive(&f));
       }},
      {"the pop-up menu opens", [&] { f.PopupMenu1->popup(f.mapToGlobal(QPoint(20, 20))); },
       [&] { f.PopupMenu1->hide(); }},
      {"a secondary window disables the window", [&] { f.setEnabled(false); },
       [&] { f.setEnabled(true); }},
  };
  f.show();
  f.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&f));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    press(QEvent::KeyPress);
    ASSERT_EQ(DesktopSession().machine().KeyState[KeyRight].load(), 1);
    c.lose();
    EXPECT_EQ(DesktopSession().machine().KeyState[KeyRight].load(), 0);  // its release went elsewhere
    c.regain();
    EXPECT_EQ(DesktopSession().machine().KeyState[KeyRight].load(), 0);
    // Still held on return: the next repeat presses it again.
    press(QEvent::KeyPress);
    EXPECT_EQ(DesktopSession().machine().KeyState[KeyRight].load(), 1);
    press(QEvent::KeyRelease);
    EXPECT_EQ(DesktopSession().machine().KeyState[KeyRight].load(), 0);
  }
}

TEST_F(Form1Test, DropIsAcceptedAtOnceAndTheLoadFollowsIt) {
  TForm1& f = Make();
  f.show();
  struct Case {
    const char* name;
    QString path;
    bool runs;
  } cases[] = {{"a file that cannot be opened", dir.filePath("missing.min"), false},
               {"a cartridge", cartridge, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Messages.clear();
    DesktopSession().Running = false;
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(c.path)});
    QDropEvent drop(QPointF(100, 100), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    drop.ignore();
    // Straight to the window's handler: the application passes drops on only during a
    // drag that the window system runs.
    static_cast<QObject&>(f).event(&drop);
    // The drop has finished, accepted, before anything is loaded or shown.
    EXPECT_TRUE(drop.isAccepted());
    EXPECT_TRUE(Messages.empty());
    EXPECT_FALSE(DesktopSession().Running.load());
    // Then the load, as the next thing the window does.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !Messages.empty() || DesktopSession().Running.load(); }, 2000));
    EXPECT_EQ(DesktopSession().Running.load(), c.runs);
    if (!c.runs)
      EXPECT_EQ(Messages, (std::vector<std::pair<std::string, std::string>>{{"Cant open file!", "Error"}}));
    else
      EXPECT_TRUE(Messages.empty());
  }
}

TEST(MessageBoxOperation, ShowsTextCaptionAndOk) {
  QString text, title;
  QList<QAbstractButton*> buttons;
  QTimer::singleShot(0, [&] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    ASSERT_NE(box, nullptr);
    text = box->text();
    title = box->windowTitle();
    buttons = box->buttons();
    box->button(QMessageBox::Ok)->click();
  });
  MessageBoxOperation("Cant open file! <b>%s</b>", "Error");
  EXPECT_EQ(text, "Cant open file! <b>%s</b>");
  EXPECT_EQ(title, "Error");
  EXPECT_EQ(buttons.size(), 1);
}

}  // namespace
