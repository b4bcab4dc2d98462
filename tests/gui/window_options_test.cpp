// SPDX-License-Identifier: MIT
// The main window's on-screen messages, full screen, inactive pause, fast-forward limit,
// the start's hint, the Open dialog's folder, a start without a sound device and the
// window's own hotkeys, offscreen with the real emulation thread.
#include "shell/window/qt/Unit1.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QFileDialog>
#include <QImage>
#include <QKeyEvent>
#include <QMenu>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "bus/keys.h"
#include "display/frame_buffer.h"
#include "machine/platform.h"
#include "shell/input/key_map.h"
#include "shell/play/qt/play_qt.h"
#include "shell/play/qt/screen_messages_qt.h"
#include "shell/session/desktop_session.h"
#include "shell/settings/interface.h"
#include "shell/settings/play.h"
#include "shell/settings/settings.h"
#include "shell/window/qt/window_options_qt.h"
#include "sound/tone.h"
#include "gui/main_window_test.h"
#include "gui/recorded_messages.h"

namespace fs = std::filesystem;

namespace {

std::string Cartridge(const char* name) { return (fs::path(ZANTIVAR_CARTRIDGES) / name).string(); }

void Click(QWidget* w, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
  QKeyEvent press(QEvent::KeyPress, key, modifiers);
  QApplication::sendEvent(w, &press);
  QKeyEvent release(QEvent::KeyRelease, key, modifiers);
  QApplication::sendEvent(w, &release);
}

std::string FileText(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

class WindowOptionsTest : public MainWindowTest {
 protected:
  void SetUp() override {
    MainWindowTest::SetUp();
    // The bundled cartridges beside the "executable".
    fs::create_directories(folder_ + "bin/cartridges");
    SetExecutableDirectory(folder_ + "bin");
  }
  void TearDown() override {
    MainWindowTest::TearDown();
    SetExecutableDirectory(std::string());
    DesktopSession().FastForwardLimit = 0;
  }
  void WriteSettingsFile(const std::string& text) { std::ofstream(settings_, std::ios::binary) << text; }
  TForm1& Make(const std::vector<std::string>& arguments = {}) { return MakeWindow(arguments); }
  // The window as a person sees it, painted now.
  QImage Painted(TForm1& f) { return f.grab().toImage().convertToFormat(QImage::Format_RGB32); }
  // Waits for the emulation thread to hand over a frame whose LCD is not blank.
  bool WaitPicture(TForm1& f) {
    return QTest::qWaitFor([&] { return !f.ShownFrame().isNull(); }, 30000);
  }
};

// The play features say what they did over the picture, the title keeps its words, and
// neither the window's screenshot nor the bare LCD holds the message.
TEST_F(WindowOptionsTest, PlayMessagesShowOverThePictureAndNeverInTheScreenshots) {
  TForm1& f = Make({Cartridge("keys.min")});
  ASSERT_TRUE(WaitPicture(f));
  std::vector<std::string> finished;
  f.Play->Finished = [&](const std::string& path) { finished.push_back(path); };
  f.Play->TogglePause();
  EXPECT_EQ(f.Messages->Text(), QStringLiteral("Paused"));
  EXPECT_EQ(f.windowTitle(), QStringLiteral("Zantivar Emulator - Paused"));
  // Painted under the LCD: white text in the window where the frame has none.
  const QImage painted = Painted(f);
  const QImage& frame = f.ShownFrame();
  int differ = 0;
  for (int y = 142; y < 300; ++y)
    for (int x = 0; x < 250; ++x) differ += painted.pixel(x, y) != frame.pixel(x, y);
  EXPECT_GT(differ, 50);
  for (int y = 78; y < 142; ++y)
    for (int x = 76; x < 172; ++x) ASSERT_EQ(painted.pixel(x, y), frame.pixel(x, y)) << "the LCD at " << x << "," << y;

  // F12: the title says "Screenshot saved", the screen where it went.
  f.Play->TakeScreenshot();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !finished.empty(); }, 30000));
  EXPECT_EQ(f.windowTitle(), QStringLiteral("Zantivar Emulator - Screenshot saved"));
  const QString folder = QString::fromStdString(ScreenshotsDirectory(settings_));
  EXPECT_EQ(f.Messages->Text(), QStringLiteral("Screenshot saved in\n") + folder);
  QImage shot(QString::fromStdString(finished.back()));
  ASSERT_FALSE(shot.isNull());
  shot = shot.convertToFormat(QImage::Format_RGB32);
  ASSERT_EQ(shot.size(), QSize(250, 300));
  // The screenshot is the frame, with no message in it.
  for (int y = 0; y < 300; ++y)
    for (int x = 0; x < 250; ++x) ASSERT_EQ(shot.pixel(x, y) | 0xFF000000u, frame.pixel(x, y)) << x << "," << y;

  // States say so too.
  f.Play->SaveState(3);
  ASSERT_TRUE(QTest::qWaitFor([&] { return finished.size() >= 2; }, 30000));
  EXPECT_EQ(f.Messages->Text(), QStringLiteral("State 3 saved"));

  // Turned off in the Options menu: nothing shows, and the setting is written.
  f.MoreOptions->OnScreenMessages1->trigger();
  EXPECT_EQ(f.Messages->Text(), QString());
  f.Play->TogglePause();
  EXPECT_EQ(f.Messages->Text(), QString());
  form_.reset();
  EXPECT_NE(FileText(settings_).find("[Interface]\nOnScreenMessages=0\n"), std::string::npos) << FileText(settings_);
}

TEST_F(WindowOptionsTest, FastForwardShowsItsRateOnTheScreenAndTheMenuSetsTheLimit) {
  TForm1& f = Make({Cartridge("keys.min")});
  ASSERT_TRUE(WaitPicture(f));
  QAction* four = f.findChild<QAction*>(QStringLiteral("FastForwardLimit4"));
  ASSERT_NE(four, nullptr);
  four->trigger();
  EXPECT_EQ(DesktopSession().FastForwardLimit.load(), 4);
  EXPECT_EQ(f.Messages->Text(), QStringLiteral("Fast-forward limit: 4x"));
  f.Play->ToggleFastForward();
  DesktopSession().SpeedSliceCount = 0;
  QTest::qWait(300);
  f.Timer1Timer();
  EXPECT_TRUE(f.Messages->Text().startsWith(QStringLiteral("Fast forward "))) << f.Messages->Text().toStdString();
  EXPECT_TRUE(f.Messages->Text().endsWith(QLatin1Char('%')));
  EXPECT_TRUE(f.windowTitle().startsWith(QStringLiteral("Zantivar Emulator - ")));
  f.Play->ToggleFastForward();
  f.findChild<QAction*>(QStringLiteral("FastForwardUnlimited"))->trigger();
  EXPECT_EQ(DesktopSession().FastForwardLimit.load(), 0);
  f.findChild<QAction*>(QStringLiteral("FastForwardLimit8"))->trigger();
  form_.reset();
  EXPECT_NE(FileText(settings_).find("FastForwardLimit=8\n"), std::string::npos);
}

TEST_F(WindowOptionsTest, RewindingIsSaidWhileTheKeyIsHeld) {
  TForm1& f = Make({Cartridge("keys.min")});
  ASSERT_TRUE(WaitPicture(f));
  QKeyEvent press(QEvent::KeyPress, Qt::Key_QuoteLeft, Qt::NoModifier);
  QApplication::sendEvent(&f, &press);
  ASSERT_TRUE(DesktopSession().Rewinding.load());
  EXPECT_EQ(f.Messages->Text(), QStringLiteral("Rewinding"));
  EXPECT_EQ(f.windowTitle(), QStringLiteral("Zantivar Emulator - Rewinding"));
  // Each second while it lasts.
  f.Messages->Clear();
  f.Timer1Timer();
  EXPECT_EQ(f.Messages->Text(), QStringLiteral("Rewinding"));
  QKeyEvent release(QEvent::KeyRelease, Qt::Key_QuoteLeft, Qt::NoModifier);
  QApplication::sendEvent(&f, &release);
  EXPECT_FALSE(DesktopSession().Rewinding.load());
  f.Messages->Clear();
  f.Timer1Timer();
  EXPECT_EQ(f.Messages->Text(), QString());
}

TEST_F(WindowOptionsTest, AFastForwardLimitTheMenuDoesNotOfferChecksNoItem) {
  WriteSettingsFile("[Play]\nFastForwardLimit=5\n");
  TForm1& f = Make();
  f.Options1->popup(QPoint(0, 0));  // the checks are set as the menu opens
  f.Options1->hide();
  EXPECT_EQ(f.MoreOptions->FastForwardLimitGroup->checkedAction(), nullptr);
  EXPECT_EQ(DesktopSession().FastForwardLimit.load(), 5);
}

// The handheld, then the LCD alone, scaled by whole numbers and centred on black; the
// hotkeys and the key map work there, Escape is the Power button, and Alt+Return goes back
// to the window's old place.
TEST_F(WindowOptionsTest, FullScreenScalesByWholeNumbersAndGoesBackToTheOldPlace) {
  TForm1& f = Make({Cartridge("keys.min")});
  ASSERT_TRUE(WaitPicture(f));
  f.Play->TogglePause();  // a picture that stays
  f.Messages->Clear();
  f.move(40, 30);
  const QPoint place = f.pos();
  Click(&f, Qt::Key_Return, Qt::AltModifier);
  ASSERT_TRUE(f.FullScreenActive());
  EXPECT_TRUE(f.MoreOptions->FullScreen1->isChecked());
  const QRect screen = f.screen()->geometry();
  ASSERT_TRUE(QTest::qWaitFor([&] { return f.size() == screen.size(); }, 10000));
  QImage painted = Painted(f);
  const QImage& frame = f.ShownFrame();
  const int scale = std::max(1, std::min(screen.width() / 250, screen.height() / 300));
  const int left = (screen.width() - 250 * scale) / 2, top = (screen.height() - 300 * scale) / 2;
  for (int y = 0; y < 300; y += 7)
    for (int x = 0; x < 250; x += 5)
      for (const QPoint corner : {QPoint(0, 0), QPoint(scale - 1, scale - 1)})
        ASSERT_EQ(painted.pixel(left + x * scale + corner.x(), top + y * scale + corner.y()), frame.pixel(x, y))
            << x << "," << y;
  if (left > 0) {
    EXPECT_EQ(painted.pixel(left - 1, screen.height() / 2), 0xFF000000u);
  }

  // Escape is the handheld's Power: it stays full screen and presses the button.
  QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
  QApplication::sendEvent(&f, &escape);
  EXPECT_TRUE(f.FullScreenActive());
  EXPECT_NE(DesktopSession().machine().KeyState[KeyPower].load(), 0);
  QKeyEvent escapeUp(QEvent::KeyRelease, Qt::Key_Escape, Qt::NoModifier);
  QApplication::sendEvent(&f, &escapeUp);
  // The play hotkeys work there.
  Click(&f, Qt::Key_P, Qt::ControlModifier);
  EXPECT_FALSE(DesktopSession().Paused.load());
  Click(&f, Qt::Key_P, Qt::ControlModifier);
  EXPECT_TRUE(DesktopSession().Paused.load());

  // The LCD alone: 96x64 dots, each a square of the largest whole size that fits.
  f.MoreOptions->FullScreenLcdOnly1->trigger();
  painted = Painted(f);
  const int dot = std::min(screen.width() / 96, screen.height() / 64);
  const int lcdLeft = (screen.width() - 96 * dot) / 2, lcdTop = (screen.height() - 64 * dot) / 2;
  for (int y = 0; y < 64; y += 3)
    for (int x = 0; x < 96; x += 3) {
      const QRgb want = frame.pixel(76 + x, 78 + y);
      ASSERT_EQ(painted.pixel(lcdLeft + x * dot, lcdTop + y * dot), want) << x << "," << y;
      ASSERT_EQ(painted.pixel(lcdLeft + x * dot + dot - 1, lcdTop + y * dot + dot - 1), want) << x << "," << y;
    }
  EXPECT_EQ(painted.pixel(0, 0), 0xFF000000u);

  // F11 leaves too; Alt+Return and F11 each toggle. Back at the old place and size.
  Click(&f, Qt::Key_F11);
  EXPECT_FALSE(f.FullScreenActive());
  ASSERT_TRUE(QTest::qWaitFor([&] { return f.size() == QSize(250, 300) && f.pos() == place; }, 10000))
      << f.pos().x() << "," << f.pos().y() << " " << f.width() << "x" << f.height();
  EXPECT_FALSE(f.mask().isEmpty());  // the shape again
  EXPECT_FALSE(f.MoreOptions->FullScreen1->isChecked());
  f.MoreOptions->FullScreen1->trigger();
  EXPECT_TRUE(f.FullScreenActive());
  Click(&f, Qt::Key_Return, Qt::AltModifier);
  EXPECT_FALSE(f.FullScreenActive());
  form_.reset();
  EXPECT_NE(FileText(settings_).find("FullScreenLcdOnly=1\n"), std::string::npos);
}

TEST_F(WindowOptionsTest, PauseWhenInactiveIsAnOptionAndRunsOnWhenTheFocusReturns) {
  TForm1& f = Make({Cartridge("keys.min")});
  ASSERT_TRUE(WaitPicture(f));
  // Off by default: losing the focus changes nothing.
  EXPECT_FALSE(f.MoreOptions->PauseWhenInactive1->isChecked());
  f.MoreOptions->ApplicationActive(false);
  EXPECT_FALSE(DesktopSession().Paused.load());
  f.MoreOptions->ApplicationActive(true);
  f.MoreOptions->PauseWhenInactive1->trigger();
  f.MoreOptions->ApplicationActive(false);
  EXPECT_TRUE(DesktopSession().Paused.load());
  EXPECT_EQ(f.windowTitle(), QStringLiteral("Zantivar Emulator - Paused"));
  f.MoreOptions->ApplicationActive(true);
  EXPECT_FALSE(DesktopSession().Paused.load());
  // A pause of the user's own stays when the focus returns.
  f.Play->TogglePause();
  f.MoreOptions->ApplicationActive(false);
  f.MoreOptions->ApplicationActive(true);
  EXPECT_TRUE(DesktopSession().Paused.load());
  form_.reset();
  EXPECT_NE(FileText(settings_).find("PauseWhenInactive=1\n"), std::string::npos);
}

// Ctrl+O opens, Ctrl+R resets and Ctrl+Q exits, unless the key map gives the key to a button.
TEST_F(WindowOptionsTest, CtrlOCtrlRAndCtrlQUnlessTheKeyMapHasTheKey) {
  TForm1& f = Make({Cartridge("keys.min")});
  int chosen = 0;
  f.ChooseCartridge = [&] {
    ++chosen;
    return QString();
  };
  Click(&f, Qt::Key_O, Qt::ControlModifier);
  EXPECT_EQ(chosen, 1);
  f.Play->TogglePause();
  ASSERT_TRUE(DesktopSession().Paused.load());
  Click(&f, Qt::Key_R, Qt::ControlModifier);  // a reset ends the pause
  EXPECT_FALSE(DesktopSession().Paused.load());
  EXPECT_TRUE(DesktopSession().Running.load());
  Click(&f, Qt::Key_Q, Qt::ControlModifier);
  EXPECT_TRUE(f.Closed());
  form_.reset();

  // O on the A button: Ctrl+O presses A and opens nothing.
  WriteSettingsFile("[Keys]\nA=79\n");
  TForm1& g = Make({Cartridge("keys.min")});
  chosen = 0;
  g.ChooseCartridge = [&] {
    ++chosen;
    return QString();
  };
  QKeyEvent press(QEvent::KeyPress, Qt::Key_O, Qt::ControlModifier);
  QApplication::sendEvent(&g, &press);
  EXPECT_EQ(chosen, 0);
  EXPECT_NE(DesktopSession().machine().KeyState[KeyA].load(), 0);
  QKeyEvent release(QEvent::KeyRelease, Qt::Key_O, Qt::ControlModifier);
  QApplication::sendEvent(&g, &release);
}

// The first start with no cartridge says how to open one and where the bundled ones are,
// once; the Open dialog starts there, then in the folder last used.
TEST_F(WindowOptionsTest, TheFirstStartWithoutACartridgeShowsTheHintOnceAndTheDialogStartsInTheBundledFolder) {
  TForm1& f = Make();
  const std::string bundled = dir_.filePath("bin/cartridges/").toStdString();
  EXPECT_TRUE(f.Messages->Text().startsWith(QStringLiteral("Right-click for the menu"))) << f.Messages->Text().toStdString();
  EXPECT_TRUE(f.Messages->Text().contains(QString::fromStdString(bundled))) << f.Messages->Text().toStdString();
  EXPECT_TRUE(Messages.empty());  // no box

  // The real dialog, looked at while it shows and cancelled.
  auto dialogFolder = [&](TForm1& form) {
    QString folder;
    QTimer::singleShot(0, &form, [&] {
      auto* dialog = form.findChild<QFileDialog*>(QStringLiteral("OpenDialog1"));
      if (dialog == nullptr) return;
      folder = dialog->directory().absolutePath();
      dialog->reject();
    });
    form.OpenROM1Click();
    return folder;
  };
  EXPECT_EQ(dialogFolder(f).toStdString() + "/", bundled);
  form_.reset();
  EXPECT_NE(FileText(settings_).find("StartHintShown=1\n"), std::string::npos);

  // Once only; the dialog starts in the folder it was last left in.
  const std::string mine = dir_.filePath("mine").toStdString();
  fs::create_directories(mine);
  // The cancelled dialog was left in the bundled folder, and that is kept.
  std::string text = FileText(settings_);
  const std::size_t line = text.find("CartridgeFolder=");
  ASSERT_NE(line, std::string::npos);
  const std::size_t end = text.find('\n', line);
  EXPECT_EQ(text.substr(line, end - line) + "/", "CartridgeFolder=" + bundled);
  text.replace(line, end - line, "CartridgeFolder=" + mine);
  WriteSettingsFile(text);
  TForm1& g = Make();
  EXPECT_EQ(g.Messages->Text(), QString());
  EXPECT_EQ(dialogFolder(g).toStdString(), mine);
}

// With "Sound Emulation" off, an output that cannot start says so once on the screen, with
// no box, and the program runs; with it on, the box is as it always was.
TEST_F(WindowOptionsTest, NoSoundDeviceWithTheSoundOffIsSaidWithoutABox) {
  const QByteArray driver = qgetenv("SDL_AUDIODRIVER");
  qputenv("SDL_AUDIODRIVER", "no-such-driver");
  WriteSettingsFile("[General]\nSoundEmu=0\n");
  {
    TForm1& f = Make({Cartridge("keys.min")});
    EXPECT_TRUE(Messages.empty()) << Messages.front();
    EXPECT_EQ(f.Messages->Text(), QStringLiteral("No sound output: running silent"));
    EXPECT_TRUE(DesktopSession().Running.load());
    EXPECT_TRUE(WaitPicture(f));
    // Turned on later: no box, the screen says again why nothing is heard.
    f.Messages->Clear();
    f.SoundEmulation1->trigger();
    EXPECT_TRUE(Messages.empty());
    EXPECT_EQ(f.Messages->Text(), QStringLiteral("No sound output: running silent"));
    form_.reset();
  }
  WriteSettingsFile("[General]\nSoundEmu=1\n");
  Make({Cartridge("keys.min")});
  ASSERT_EQ(Messages.size(), 1u);
  EXPECT_EQ(Messages.front(), "Failed to Function Sound");
  form_.reset();
  qputenv("SDL_AUDIODRIVER", driver);
}

}  // namespace
