// SPDX-License-Identifier: MIT
// The main window: its components and menu, the start-up, close and shutdown sequences,
// the speed title, and the frames and window moves handed over by the emulation thread.
#include "shell/window/qt/Unit1.h"

#include <QAbstractItemView>
#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCloseEvent>
#include <QCompleter>
#include <QCursor>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QGuiApplication>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QRegion>
#include <QScreen>
#include <QSpacerItem>
#include <QThread>
#include <QUrl>

#include <xcb/xcb.h>

#include <algorithm>
#include <chrono>
#include <cstdio>

#include "debug/debug_host.h"
#include "display/frame_buffer.h"
#include "display/shading.h"
#include "display/skin.h"
#include "machine/cartridge.h"
#include "machine/platform.h"
#include "shell/debugger/qt/cartridge_reload_qt.h"
#include "shell/debugger/qt/debugger_window_qt.h"
#include "shell/session/desktop_session.h"
#include "shell/input/gamepad.h"
#include "shell/input/sdl/gamepad_sdl.h"
#include "shell/window/hand_over.h"
#include "shell/window/qt/forms_qt.h"
#include "shell/window/qt/hotkeys_window_qt.h"
#include "shell/window/window_place.h"
#include "shell/input/key_map.h"
#include "shell/input/qt/key_translate_qt.h"
#include "shell/settings/play.h"
#include "shell/play/qt/movie_qt.h"
#include "shell/play/qt/play_qt.h"
#include "shell/play/qt/screen_messages_qt.h"
#include "shell/settings/interface.h"
#include "shell/window/qt/full_screen_qt.h"
#include "shell/window/qt/window_options_qt.h"
#include "shell/session/rumble.h"
#include "shell/settings/settings.h"
#include "shell/mailbox/qt/ui_mailbox_qt.h"
#include "sound/audio_sdl.h"
#include "sound/tone.h"

TForm1* Form1 = nullptr;
void (*ShowForm2)() = nullptr;
void (*ShowForm3)() = nullptr;

namespace {

// Everything the other threads hand the window's thread: the wake-up of a hand-over and a
// message from another thread. Opened by the main window (its mailWake_) while it takes them.
const std::shared_ptr<UiMailbox> WindowMail = std::make_shared<UiMailbox>();

}  // namespace

// A message from another thread waits for the window thread to show it; with no window to
// show it, it goes to stderr.
void MessageBoxOperation(const std::string& text, const std::string& caption) {
  auto show = [&] {
    QMessageBox box(QMessageBox::NoIcon, QString::fromStdString(caption),
                    QString::fromStdString(text), QMessageBox::Ok);
    box.setTextFormat(Qt::PlainText);
    // Wide enough for a window manager's title bar to show the whole caption beside its
    // icon and buttons: a box sized to its text alone ("Cant open file!") leaves a title
    // bar of 132 pixels, which cuts "Error" to "E...r".
    QFont titleFont = box.font();
    titleFont.setBold(true);
    const QFontMetrics title(titleFont);
    const int width = title.horizontalAdvance(box.windowTitle()) + 8 * title.height() + 48;
    if (auto* grid = qobject_cast<QGridLayout*>(box.layout()))
      grid->addItem(new QSpacerItem(width, 0, QSizePolicy::Minimum, QSizePolicy::Fixed),
                    grid->rowCount(), 0, 1, grid->columnCount());
    box.exec();
  };
  QCoreApplication* app = QCoreApplication::instance();
  if (app == nullptr) return;
  if (QThread::currentThread() == app->thread())
    show();
  else if (!WindowMail->PostAndWait(show))
    std::fprintf(stderr, "%s%s%s\n", caption.c_str(), caption.empty() ? "" : ": ", text.c_str());
}

namespace {

// Runs on the handing thread: one post to the window's mailbox, never a wait.
void WakeHandOverWindow() {
  WindowMail->Post([] {
    if (Form1 != nullptr) Form1->TakeHandOvers();
  });
}

QImage PictureImage(const uint32_t* pixels) {
  if (pixels == nullptr) return QImage();
  QImage image(SkinWidth, SkinHeight, QImage::Format_RGB32);
  for (int y = 0; y < SkinHeight; ++y) {
    auto* line = reinterpret_cast<uint32_t*>(image.scanLine(y));
    for (int x = 0; x < SkinWidth; ++x) line[x] = pixels[y * SkinWidth + x] | 0xFF000000u;
  }
  return image;
}

// The first dropped local .min file, as the bytes of its path: the URL's percent-encoded
// path decoded byte by byte, so that a name that is not UTF-8 keeps its bytes (the
// Unicode path of QUrl::toLocalFile would turn them into U+FFFD). Empty if none.
std::string DroppedCartridge(const QMimeData* data) {
  if (data == nullptr || !data->hasUrls()) return std::string();
  for (const QUrl& url : data->urls()) {
    if (!url.isLocalFile()) continue;
    const QByteArray path = QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1());
    if (path.size() > 4 && path.right(4).toLower() == ".min") return path.toStdString();
  }
  return std::string();
}

}  // namespace

// ---------------------------------------------------------------------------------------
// The window and its menu.

TForm1::TForm1(const std::vector<std::string>& arguments, const QString& settingsPath, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint) {
  Form1 = this;
  setObjectName(QStringLiteral("Form1"));
  setWindowTitle(QString::fromLatin1(ProgramTitle));
  QPalette black = palette();
  black.setColor(QPalette::Window, Qt::black);
  setPalette(black);
  setAutoFillBackground(true);
  setAttribute(Qt::WA_OpaquePaintEvent);
  setAcceptDrops(true);

  Image1 = new QLabel(this);
  Image1->setObjectName(QStringLiteral("Image1"));
  Image1->setPixmap(QPixmap::fromImage(PictureImage(SkinPicture())));
  Image1->hide();
  Image2 = new QLabel(this);
  Image2->setObjectName(QStringLiteral("Image2"));
  Image2->setPixmap(QPixmap::fromImage(PictureImage(ShapeMaskPicture())));
  Image2->hide();

  OpenDialog1 = MakeOpenDialog(QString());
  ChooseCartridge = [this]() -> QString {
    // A dialog of its own for each use, from the folder the last one was left in: it
    // lists that folder as it is now, and watches it only while it shows.
    // The folder last used, or the bundled cartridges' at first.
    QFileDialog* used = OpenDialog1;
    OpenDialog1 = MakeOpenDialog(QFile::decodeName(QByteArray::fromStdString(OpenDialogStartDirectory())));
    delete used;
    WatchDialogFolder(true);
    const int result = OpenDialog1->exec();
    WatchDialogFolder(false);
    CartridgeFolderSetting = QFile::encodeName(OpenDialog1->directory().absolutePath()).toStdString();
    // The name field's completion list is a window of its own, which the dialog's close
    // leaves open when Enter accepted a typed name: it would take the next key.
    for (QCompleter* completer : OpenDialog1->findChildren<QCompleter*>())
      if (completer->popup() != nullptr) completer->popup()->hide();
    if (result != QDialog::Accepted) return QString();
    const QStringList files = OpenDialog1->selectedFiles();
    return files.isEmpty() ? QString() : files.first();
  };

  BuildMenu();

  Timer1 = new QTimer(this);
  Timer1->setObjectName(QStringLiteral("Timer1"));
  Timer1->setInterval(1000);
  // A second to the millisecond, not the toolkit's default 5 %: the speed it shows counts
  // the frames of one second, 60 of them at full speed.
  Timer1->setTimerType(Qt::PreciseTimer);
  connect(Timer1, &QTimer::timeout, this, &TForm1::Timer1Timer);
  Timer1->start();

  // Precise: a coarse timer may fire 5% late, which at 8 ms is a press's whole budget.
  PadTimer = new QTimer(this);
  PadTimer->setObjectName(QStringLiteral("PadTimer"));
  PadTimer->setTimerType(Qt::PreciseTimer);
  connect(PadTimer, &QTimer::timeout, this, &TForm1::PadTimerTimer);

  QCoreApplication::instance()->installNativeEventFilter(&focusOutFilter_);

  SettingsPath = settingsPath.isEmpty() ? SettingsFilePath()
                                        : QFile::encodeName(settingsPath).toStdString();
  FormCreate(arguments);
}

TForm1::~TForm1() {
  delete hotkeys_;
  if (!closed_) FormClose();
  FormDestroy();
  if (Form1 == this) Form1 = nullptr;
}

QFileDialog* TForm1::MakeOpenDialog(const QString& directory) {
  auto* dialog = new QFileDialog(this, QString(), directory, QStringLiteral("Pokemon-Mini File (*.min)"));
  dialog->setObjectName(QStringLiteral("OpenDialog1"));
  dialog->setFileMode(QFileDialog::ExistingFile);
  dialog->setAcceptMode(QFileDialog::AcceptOpen);
  dialog->setDefaultSuffix(QStringLiteral("zantivar"));
  // Its file list would watch the folder for changes and sort itself again on each: in a
  // busy folder (the working directory at first) that cost a third of a core while the
  // dialog was not even shown.
  for (QFileSystemModel* model : dialog->findChildren<QFileSystemModel*>())
    model->setOption(QFileSystemModel::DontWatchForChanges, true);
  return dialog;
}

void TForm1::WatchDialogFolder(bool watch) {
  for (QFileSystemModel* model : OpenDialog1->findChildren<QFileSystemModel*>())
    model->setOption(QFileSystemModel::DontWatchForChanges, !watch);
}

void TForm1::BuildMenu() {
  PopupMenu1 = new QMenu(this);
  PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
  auto item = [](QMenu* menu, const char* name, const char* caption) {
    QAction* action = menu->addAction(QString::fromUtf8(caption));
    action->setObjectName(QString::fromLatin1(name));
    return action;
  };
  auto command = [&](QMenu* menu, const char* name, const char* caption, void (TForm1::*handler)()) {
    QAction* action = item(menu, name, caption);
    // Each item's own signal: the root menu's triggered also fires for submenu items.
    connect(action, &QAction::triggered, this, handler);
    return action;
  };
  auto check = [&](QMenu* menu, const char* name, const char* caption, void (TForm1::*handler)()) {
    QAction* action = command(menu, name, caption, handler);
    action->setCheckable(true);
    return action;
  };
  // A radio item of group, holding value as its data; the group's one slot handles it.
  auto radio = [&](QMenu* menu, const char* name, const char* caption, QActionGroup* group, int value) {
    QAction* action = item(menu, name, caption);
    action->setCheckable(true);
    action->setData(value);
    group->addAction(action);
    return action;
  };
  auto submenu = [](QMenu* menu, const char* name, const char* caption) {
    QMenu* sub = menu->addMenu(QString::fromUtf8(caption));
    sub->setObjectName(QString::fromLatin1(name));
    sub->menuAction()->setObjectName(QString::fromLatin1(name));
    return sub;
  };

  File1 = submenu(PopupMenu1, "File1", "File");
  OpenROM1 = command(File1, "OpenROM1", "Open .MIN", &TForm1::OpenROM1Click);
  Reset1 = command(File1, "Reset1", "Reset", &TForm1::Reset1Click);
  StopEmulation1 = command(File1, "StopEmulation1", "Stop Emulation", &TForm1::StopEmulation1Click);
  N1 = File1->addSeparator();
  N1->setObjectName(QStringLiteral("N1"));
  Exit1 = command(File1, "Exit1", "Exit", &TForm1::Exit1Click);

  Options1 = submenu(PopupMenu1, "Options1", "Options");
  SoundEmulation1 = check(Options1, "SoundEmulation1", "Sound Emulation", &TForm1::SoundEmulation1Click);
  GreyEmulation1 = check(Options1, "GreyEmulation1", "Grey Emulation", &TForm1::GreyEmulation1Click);
  RumbleStrengh1 = submenu(Options1, "RumbleStrengh1", "Rumble Strengh");
  RumbleGroup = new QActionGroup(this);
  RumbleGroup->setExclusive(true);
  NoRumble1 = radio(RumbleStrengh1, "NoRumble1", "No Rumble", RumbleGroup, 0);
  Weak1 = radio(RumbleStrengh1, "Weak1", "Weak", RumbleGroup, 1);
  Medium1 = radio(RumbleStrengh1, "Medium1", "Medium", RumbleGroup, 2);
  Strong1 = radio(RumbleStrengh1, "Strong1", "Strong", RumbleGroup, 3);
  connect(RumbleGroup, &QActionGroup::triggered, this, &TForm1::RumbleItemClick);
  Zoom1 = submenu(Options1, "Zoom1", "Zoom");
  ZoomGroup = new QActionGroup(this);
  ZoomGroup->setExclusive(true);
  NormalZoom1 = radio(Zoom1, "NormalZoom1", "Normal (250x300)", ZoomGroup, 2);
  BigZoom1 = radio(Zoom1, "BigZoom1", "Big (500x600)", ZoomGroup, 1);
  connect(ZoomGroup, &QActionGroup::triggered, this, &TForm1::ZoomItemClick);
  KeysReconfiguration1 = command(Options1, "KeysReconfiguration1", "Keys Reconfiguration",
                                 &TForm1::KeysReconfiguration1Click);
  HotkeysEntry = command(Options1, "HotkeysEntry", "Hotkeys...", &TForm1::ShowHotkeys);

  About1 = command(PopupMenu1, "About1", "About", &TForm1::About1Click);
  Debugger1 = command(PopupMenu1, "Debugger1", "Debugger", &TForm1::Debugger1Click);
  // The open menu takes the keyboard: a key let go meanwhile never reaches the window.
  connect(PopupMenu1, &QMenu::aboutToShow, this, &TForm1::ReleaseHeldKeys);

  // The form's own marks, until the settings say otherwise.
  SoundEmulation1->setChecked(true);
  Weak1->setChecked(true);
  NormalZoom1->setChecked(true);
}

// ---------------------------------------------------------------------------------------
// Start-up, close and shutdown.

void TForm1::FormCreate(const std::vector<std::string>& arguments) {
  PlaySession& session = DesktopSession();
  Screen& screen = session.screen();
  ReadSettings(SettingsPath);
  SoundEmulation1->setChecked(session.SoundEnabled.load() != 0);
  for (QAction* rumble : RumbleGroup->actions())
    if (rumble->data().toInt() == (DesktopShake().Strength.load() & 3)) rumble->setChecked(true);
  (screen.ZoomDivisor.load() == 1 ? BigZoom1 : NormalZoom1)->setChecked(true);
  GreyEmulation1->setChecked(screen.GreyEmulation.load() != 0);
  // The play features' entries follow the File menu's own, before Exit, with the hotkeys
  // just read.
  Play = new PlayControls(
      this, File1, [this](const std::string& path) { return OpenCartridge(path); }, SettingsPath);
  Play->AddOptions(Options1);
  session.SetRewindSeconds(RewindSecondsSetting.load());
  Messages = new ScreenMessages(this);
  connect(Messages, &ScreenMessages::Changed, this, [this] { update(); });
  Play->SetScreenMessages(Messages);
  Play->WindowCommand = [this](int hotkey) { WindowHotkey(hotkey); };
  fullScreen_ = std::make_unique<FullScreenMode>(this, [this] {
    const int divisor = DesktopSession().screen().ZoomDivisor.load();
    SetClientSize(FrameWidth / divisor, FrameHeight / divisor);
    ApplyWindowShape(this);
  });
  MoreOptions = new WindowOptions(this, Options1, Play, Messages, [this] { ToggleFullScreen(); }, [this] { update(); });
  connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
    MoreOptions->ApplicationActive(state == Qt::ApplicationActive);
  });
  Reload = new CartridgeReload([this](const std::string& path) { return OpenCartridge(path); }, this);
  ReloadCartridgeEntry = Reload->MakeReloadAction(this);
  File1->addAction(ReloadCartridgeEntry);
  ReloadOnChangeEntry = Reload->MakeWatchAction(this);
  Options1->addAction(ReloadOnChangeEntry);
  // Exit stays the File menu's last entry, after the separator N1: the entries added since
  // go between "Stop Emulation" and it.
  File1->removeAction(N1);
  File1->removeAction(Exit1);
  File1->addAction(N1);
  File1->addAction(Exit1);

  // Qt paints the window through its own backing store: there is no device context to
  // take. Presenting hands the frame over, and the window takes it on its own thread.
  mailWake_ = new UiMailboxWake(WindowMail, this);
  ResetHandOvers();
  SetHandOverWake(WakeHandOverWindow);
  SetPresentOperation(screen, HandOverFrame);
  SetWindowMoveOperation(HandOverMove);

  ApplyWindowShape(this);
  session.InitFrameDriver();
  const int zoom = screen.ZoomDivisor.load();
  SetClientSize(FrameWidth / zoom, FrameHeight / zoom);
  PlaceAtStart();

  // Without a frame buffer the program runs with no picture: nothing is composed into it.
  if (CreateFrameBuffer(screen, FrameWidth, FrameHeight)) ComposeSkin(screen, zoom);
  // The skin from the first paint on, before the emulation thread presents.
  PresentFrame(screen);
  audio_ = std::make_unique<SdlAudioStream>();
  if (session.SoundEnabled.load() != 0) {
    StartSound(sound_, session, *audio_);
  } else {
    // With the sound off, an output that cannot start is said once, without a box: the
    // program runs silent.
    std::string problem;
    StartSound(sound_, session, *audio_, [&problem](const std::string& text) {
      if (problem.empty()) problem = text;
    });
    if (!problem.empty()) {
      std::fprintf(stderr, "zantivar: no sound output (%s); running silent\n", problem.c_str());
      Messages->Post(QStringLiteral("No sound output: running silent"), 4000);
    }
  }
  soundUnavailable_ = SoundThreadEnded(sound_);
  StartEmulation();
  // After the settings, which hold the pads' layout; with no pad support, no timer.
  pads_ = std::make_unique<SdlGamepads>(GamepadMappingsPath(SettingsPath));
  if (pads_->Active()) PadTimer->start(pads_->PollInterval());

  // The one cartridge argument opens by its own bytes: no Unicode round trip in between.
  if (arguments.size() == 1) OpenCartridge(arguments.front());
  // The first start with no cartridge says how to open one, once.
  if (cartridgePath_.empty() && StartHintShownSetting.load() == 0) {
    StartHintShownSetting.store(1);
    QString hint = QStringLiteral("Right-click for the menu:\nFile > Open .MIN");
    if (const std::string bundled = BundledCartridgesDirectory(); !bundled.empty())
      hint += QStringLiteral("\nBundled cartridges in\n") + QFile::decodeName(QByteArray::fromStdString(bundled));
    Messages->Post(hint, 12000);
  }
}

void TForm1::WindowHotkey(int hotkey) {
  switch (hotkey) {
    case HotkeyFullScreen:
    case HotkeyFullScreenAlternative: ToggleFullScreen(); break;
    case HotkeyOpenCartridge: OpenROM1Click(); break;
    case HotkeyReset: Reset1Click(); break;
    case HotkeyExit: Exit1Click(); break;
    case HotkeyReloadCartridge: Reload->Reload(); break;
    default: break;
  }
}

bool TForm1::FullScreenActive() const { return fullScreen_ && fullScreen_->Active(); }

void TForm1::ToggleFullScreen() {
  if (!fullScreen_) return;
  drag_.Release();
  fullScreen_->Toggle();
  if (MoreOptions != nullptr) MoreOptions->RefreshChecks(fullScreen_->Active());
}

QRect TForm1::LcdInFrame() const {
  const bool big = DesktopSession().screen().ZoomDivisor.load() == 1;
  const int dot = big ? 2 : 1;
  return QRect(big ? BigLcdLeft : NormalLcdLeft, big ? BigLcdTop : NormalLcdTop, LcdWidth * dot, LcdHeight * dot);
}

void TForm1::PaintFullScreen(QPainter& painter, const QRect& area) {
  painter.fillRect(area, Qt::black);
  if (shown_.isNull()) return;
  const bool lcdOnly = FullScreenLcdOnlySetting.load() != 0;
  const QRect lcd = LcdInFrame();
  const FullScreenMode::Layout layout = FullScreenMode::Arrange(shown_.size(), lcd, size(), lcdOnly);
  if (lcdOnly)
    painter.drawImage(layout.target, FullScreenMode::LcdDots(shown_, lcd, lcd.width() / LcdWidth));
  else
    painter.drawImage(layout.target, shown_, layout.source);
  const int pixelSize = std::clamp(layout.lcd.height() / 6, 11, 40);
  Messages->Paint(painter, layout.lcd, lcdOnly ? rect() : layout.target, pixelSize);
}

void TForm1::PlaceAtStart() {
  std::vector<PlaceArea> areas;
  std::size_t primary = 0;
  const QList<QScreen*> screens = QGuiApplication::screens();
  for (QScreen* display : screens) {
    if (display == QGuiApplication::primaryScreen()) primary = areas.size();
    const QRect area = display->availableGeometry();
    areas.push_back({area.x(), area.y(), area.width(), area.height()});
  }
  const std::size_t slash = SettingsPath.rfind('/');
  runningCopy_ = std::make_unique<RunningCopy>(slash == std::string::npos ? std::string("./")
                                                                          : SettingsPath.substr(0, slash + 1));
  const PlacePoint at = PlaceMainWindow(width(), height(), areas, primary, ParseWindowPosition(WindowPosition),
                                        runningCopy_->Index());
  move(at.x, at.y);
}

bool TForm1::OpenCartridge(const std::string& path) {
  if (!DesktopSession().LoadCartridge(path)) return false;
  // The same file again is a reload: the debugger keeps what was given by address as it is.
  const CartridgeLoad load = path == cartridgePath_ ? CartridgeLoad::Reload : CartridgeLoad::Other;
  cartridgePath_ = path;
  if (debugger_) debugger_->CartridgeLoaded(cartridgePath_, load);
  if (Reload != nullptr) Reload->CartridgeLoaded(path);
  if (Play != nullptr) Play->CartridgeLoaded(path);
  return true;
}

void TForm1::StartEmulation() {
  if (emulation_.joinable()) return;
  DesktopSession().Steps.EndOfFrame = [](Machine& m) { RumbleFrameStep(DesktopShake(), m); };
  emulationEnded_.store(false);
  emulation_ = std::thread([this] {
    DesktopSession().EmulationThread();
    emulationEnded_.store(true);
  });
}

void TForm1::closeEvent(QCloseEvent* event) {
  if (closing_ && !closed_) {
    // A second request while the first waits for the threads.
    event->ignore();
    return;
  }
  if (!closed_) FormClose();
  event->accept();
}

void TForm1::FormClose() {
  closing_ = true;
  // Keep the window's events going while the threads end: the emulation thread's last
  // frame may still be handing over a frame or a move.
  EndThreads([] {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  });
  closed_ = true;
}

void TForm1::EndThreads(const std::function<void()>& wait) {
  // The pads and the debugger first: nothing more is read from them or asked of the machine.
  PadTimer->stop();
  pads_.reset();
  SetPadButtons(0);
  if (debugger_) {
    debugger_->host().Detach();
    delete debugger_;
  }
  const bool ran = DesktopSession().Running.load();
  DesktopSession().Running.store(false);
  DesktopSession().QuitRequested.store(true);
  while (!EmulationEnded()) wait();
  RequestSoundStop(sound_);
  while (!SoundThreadEnded(sound_)) wait();
  if (emulation_.joinable()) emulation_.join();
  // The machine is this thread's alone now; a stopped one has nothing to resume.
  if (ran && Play != nullptr) Play->SaveStateForExit();
  // A recording is written now that nothing runs the machine.
  if (Play != nullptr) Play->Movies->EmulationEnded();
}

void TForm1::EndWithProcess() {
  if (closed_ || destroyed_) return;
  closing_ = true;
  // No event is processed: the window system may be gone. Neither thread waits on this
  // one (hand-overs are queued, never blocking), so plain waits end them.
  SetMessageOperation(nullptr);
  // A message from another thread that waits for this one is let go.
  delete mailWake_;
  mailWake_ = nullptr;
  EndThreads([] { std::this_thread::sleep_for(std::chrono::milliseconds(2)); });
  closed_ = true;
  FormDestroy();
}

void TForm1::FormDestroy() {
  if (destroyed_) return;
  destroyed_ = true;
  SetPresentOperation(DesktopSession().screen(), nullptr);
  SetWindowMoveOperation(nullptr);
  SetHandOverWake(nullptr);
  delete mailWake_;
  mailWake_ = nullptr;
  WindowPosition = FormatWindowPosition({x(), y()});
  // A settings file that cannot be written has been reported; the rest is skipped.
  if (!WriteSettings(SettingsPath)) return;
  FreeFrameBuffer(DesktopSession().screen());
  if (audio_) {
    StopSound(sound_);
    audio_.reset();
  }
}

void TForm1::SetClientSize(int width, int height) {
  setFixedWidth(width);
  setFixedHeight(height);
}

// ---------------------------------------------------------------------------------------
// The commands.

void TForm1::OpenROM1Click() {
  const QString path = ChooseCartridge ? ChooseCartridge() : QString();
  if (!path.isEmpty()) OpenCartridge(QFile::encodeName(path).toStdString());
}

void TForm1::Reset1Click() {
  DesktopSession().ResetCommand();
  if (DesktopSession().Running.load() && Play != nullptr) {
    Play->EndPause();
    Play->Movies->MachineChanged();
  }
}

void TForm1::StopEmulation1Click() {
  DesktopSession().StopCommand();
  if (Play != nullptr) Play->EndPause();
}

void TForm1::Exit1Click() { close(); }

void TForm1::SoundEmulation1Click() {
  std::atomic<uint8_t>& enabled = DesktopSession().SoundEnabled;
  const uint8_t on = enabled.load() ? 0 : 1;
  enabled.store(on);
  SoundEmulation1->setChecked(on != 0);
  // Turned on with no output started: the screen says why nothing is heard.
  if (on != 0 && soundUnavailable_ && Messages != nullptr)
    Messages->Post(QStringLiteral("No sound output: running silent"), 4000);
}

void TForm1::GreyEmulation1Click() {
  std::atomic<uint8_t>& grey = DesktopSession().screen().GreyEmulation;
  const uint8_t on = grey.load() ? 0 : 1;
  grey.store(on);
  GreyEmulation1->setChecked(on != 0);
}

void TForm1::RumbleItemClick(QAction* item) {
  item->setChecked(true);
  DesktopShake().Strength.store(item->data().toInt());
}

void TForm1::ZoomItemClick(QAction* item) { SetZoom(item->data().toInt()); }

void TForm1::SetZoom(int divisor) {
  Screen& screen = DesktopSession().screen();
  const int from = screen.ZoomDivisor.load();
  if ((divisor != 1 && divisor != 2) || divisor == from) return;
  // The LCD's picture moves to the new size with the skin: a paused machine draws no new
  // frame to put it back.
  std::vector<uint32_t> lcd(LcdWidth * LcdHeight);
  const bool hadPicture = ReadLcdPicture(screen, lcd.data(), from);
  screen.ZoomDivisor.store(divisor);
  (divisor == 1 ? BigZoom1 : NormalZoom1)->setChecked(true);
  // The window grows or shrinks about its centre: by 250 x 300, half of it on each side.
  // In full screen the screen stays covered; the window takes its new size on the way back.
  if (!FullScreenActive()) {
    move(x() + (FrameWidth / from - FrameWidth / divisor) / 2,
         y() + (FrameHeight / from - FrameHeight / divisor) / 2);
    SetClientSize(FrameWidth / divisor, FrameHeight / divisor);
    ApplyWindowShape(this);
  }
  ComposeSkin(screen, divisor);
  if (hadPicture) DrawLcdPicture(screen, lcd.data());
  // The new size's picture now, not at the emulation thread's next presentation.
  PresentFrame(screen);
}

void TForm1::KeysReconfiguration1Click() {
  if (ShowForm3 != nullptr) ShowForm3();
}

void TForm1::ShowHotkeys() {
  if (hotkeys_ == nullptr) hotkeys_ = new HotkeysWindow(this, Play);
  ShowOnTop(hotkeys_);
}

void TForm1::About1Click() {
  if (ShowForm2 != nullptr) ShowForm2();
}

DebuggerWindow* TForm1::Debugger() const { return debugger_.data(); }

void TForm1::Debugger1Click() {
  if (!debugger_) {
    auto host = std::make_shared<DebugHost>(DesktopSession());
    debugger_ = new DebuggerWindow(host, this);
    debugger_->CartridgeLoaded(cartridgePath_, CartridgeLoad::Reload);
    debugger_->AddCartridgeCommands(Reload->MakeReloadAction(debugger_), Reload->MakeWatchAction(debugger_));
    // Closed: the machine goes back to running on its own, and the window goes.
    connect(debugger_, &DebuggerWindow::Closed, this, [this, host] {
      host->Detach();
      if (debugger_) debugger_->deleteLater();
    });
    DebugHost::Attach(host);
  }
  debugger_->show();
  debugger_->raise();
  debugger_->activateWindow();
}

void TForm1::Timer1Timer() {
  const QString title = QString::fromLatin1(ProgramTitle);
  // Paused, rewinding, or just after a screenshot: the play features' title stands.
  if (const QString play = Play != nullptr ? Play->Title() : QString(); !play.isEmpty()) {
    setWindowTitle(play);
    DesktopSession().SpeedSliceCount.store(0);
    // A rewind held longer than its message lasts is still said on the screen.
    if (DesktopSession().Rewinding.load() && Messages != nullptr) Messages->Post(QStringLiteral("Rewinding"), 1500);
    return;
  }
  if (DesktopSession().Running.load() && debugger_ && debugger_->host().HoldsStopped()) {
    // The debugger holds the machine: no speed to tell.
    setWindowTitle(title + QStringLiteral(" - Stopped"));
    DesktopSession().SpeedSliceCount.store(0);
  } else if (DesktopSession().Running.load()) {
    // Read and cleared in one step, so that no slice counted in between is lost.
    const int percent = SpeedPercent(DesktopSession().SpeedSliceCount.exchange(0));
    setWindowTitle(title + QStringLiteral(" - ") + QString::number(percent) + QStringLiteral("%") +
                   MovieControls::TitleSuffix());
    // The rate on the screen too while fast-forwarding, each second.
    if (DesktopSession().FastForward.load() && !DesktopSession().Paused.load() && Messages != nullptr)
      Messages->Post(QStringLiteral("Fast forward %1%").arg(percent), 1500);
  } else {
    setWindowTitle(title);
  }
}

// ---------------------------------------------------------------------------------------
// Keys, mouse, paint and drops.

// While a secondary window shows, this one is disabled and the pads, like the keys, do not
// reach the handheld: a press then goes to the key window, which may be waiting for one.
void TForm1::PadTimerTimer() {
  pads_->Poll();
  if (PadTimer->interval() != pads_->PollInterval()) PadTimer->setInterval(pads_->PollInterval());
  SetPadButtons(isEnabled() ? PadButtonsHeld(pads_->Held()) : 0);
  // The inputs no button has may be hotkeys.
  if (Play != nullptr) Play->PadInputs(isEnabled() ? pads_->Pressed() : 0, isEnabled() ? pads_->Held() : 0);
  if (pads_->Pressed() != 0) emit PadPressed(FirstPadInput(pads_->Pressed()));
}

void TForm1::FormKeyDown(uint16_t key) { HandleKeyDown(key); }

void TForm1::FormKeyUp(uint16_t key) { HandleKeyUp(key); }

void TForm1::ReleaseHeldKeys() {
  ReleaseKeyboard();
  // A held fast-forward or rewind ends with its key.
  if (Play != nullptr) Play->LetGo();
}

// On X the window's focus-out comes first, and the toolkit waits for a focus-in before it
// reports a deactivation: a key let go in another window in between would stay held. Any
// focus-out of the window itself (another window took the focus, or a pop-up grabbed the
// keyboard) lets go of the keys; the pointer's passing does not.
bool TForm1::FocusOutFilter::nativeEventFilter(const QByteArray& type, void* message, qintptr*) {
  if (type != "xcb_generic_event_t") return false;
  const auto* event = static_cast<const xcb_generic_event_t*>(message);
  if ((event->response_type & 0x7F) != XCB_FOCUS_OUT) return false;
  const auto* focus = static_cast<const xcb_focus_out_event_t*>(message);
  if (focus->detail != XCB_NOTIFY_DETAIL_POINTER && window_->internalWinId() != 0 &&
      focus->event == window_->internalWinId())
    window_->ReleaseHeldKeys();
  return false;
}

// The window loses the keyboard when another window becomes the active one and when it
// is disabled (a secondary window shows): the keys held then are let go, since their
// releases go elsewhere. A key still held on return is pressed again by its next repeat.
void TForm1::changeEvent(QEvent* event) {
  if ((event->type() == QEvent::ActivationChange && !isActiveWindow()) ||
      (event->type() == QEvent::EnabledChange && !isEnabled()))
    ReleaseHeldKeys();
  QWidget::changeEvent(event);
}

// A key with no virtual-key code (0) drives nothing, not even a button mapped to 0. A key
// of a button is that button; any other may be a hotkey.
void TForm1::keyPressEvent(QKeyEvent* event) {
  const uint16_t key = VirtualKeyFromEvent(*event);
  if (Play != nullptr && Play->KeyPress(*event, key)) return;
  if (key) FormKeyDown(key);
}

void TForm1::keyReleaseEvent(QKeyEvent* event) {
  // A held key arrives as release and press pairs marked auto-repeat; it is still held.
  if (event->isAutoRepeat()) return;
  if (const uint16_t key = VirtualKeyFromEvent(*event)) {
    if (Play != nullptr) Play->KeyRelease(key);
    FormKeyUp(key);
  }
}

void TForm1::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::RightButton) {
    // At the pointer as the system reports it now, not where the press was seen.
    PopupMenu1->popup(QCursor::pos());
  } else if (event->button() == Qt::LeftButton && !FullScreenActive()) {
    drag_.Press(this, event->globalPosition().toPoint());
  }
}

void TForm1::mouseMoveEvent(QMouseEvent* event) {
  if ((event->buttons() & Qt::LeftButton) && !FullScreenActive()) drag_.Motion(this, event->globalPosition().toPoint());
}

void TForm1::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) drag_.Release();
}

// Paints what the window holds; taking a new frame is TakeHandOvers' work.
// The window's every pixel is painted here (it is opaque to the toolkit): the frame where
// there is one, black beyond it.
void TForm1::paintEvent(QPaintEvent* event) {
  QPainter painter(this);
  const QRect area = event->rect();
  if (FullScreenActive()) {
    PaintFullScreen(painter, area);
    return;
  }
  const QRect framed = area & shown_.rect();
  if (!framed.isEmpty()) painter.drawImage(framed.topLeft(), shown_, framed);
  for (const QRect& rest : QRegion(area).subtracted(QRegion(framed))) painter.fillRect(rest, Qt::black);
  // The message over the picture (drawn here only, never into the frame).
  if (Messages != nullptr && !Messages->Text().isEmpty()) {
    const QRect lcd = LcdInFrame();
    Messages->Paint(painter, lcd, shown_.rect() & rect(), std::clamp(lcd.height() / 6, 11, 40));
  }
}

void TForm1::TakeHandOvers() {
  const TakenMove move = ::TakeHandOvers([this](const uint32_t* pixels, int width, int height, int firstRow,
                                                 int endRow) {
    // Only what changed is copied and painted again: while a cartridge runs that is the
    // LCD, a small part of the window.
    QRect changed;
    if (shown_.width() != width || shown_.height() != height) {
      shown_ = QImage(width, height, QImage::Format_RGB32);
      shown_.fill(0u);  // no pixel of the frame matches: its top byte is 0xFF
      changed = rect();
      firstRow = 0;
      endRow = height;
    }
    int top = height, bottom = -1, left = width, right = -1;
    for (int y = firstRow; y < endRow; ++y) {
      auto* line = reinterpret_cast<uint32_t*>(shown_.scanLine(y));
      const uint32_t* from = pixels + y * FrameWidth;
      // The buffer's top byte is 0; an opaque image wants 0xFF there.
      int first = 0;
      while (first < width && line[first] == (from[first] | 0xFF000000u)) ++first;
      if (first == width) continue;
      int last = width - 1;
      while (line[last] == (from[last] | 0xFF000000u)) --last;
      for (int x = first; x <= last; ++x) line[x] = from[x] | 0xFF000000u;
      top = std::min(top, y);
      bottom = y;
      left = std::min(left, first);
      right = std::max(right, last);
    }
    if (bottom >= 0) changed |= QRect(QPoint(left, top), QPoint(right, bottom));
    // In full screen the picture is scaled: all of it is painted again.
    if (!changed.isEmpty()) FullScreenActive() ? update() : update(changed);
  });
  // The shake moves the window, never a full screen.
  if ((move.dx != 0 || move.dy != 0) && !FullScreenActive()) this->move(pos() + QPoint(move.dx, move.dy));
}

void TForm1::dragEnterEvent(QDragEnterEvent* event) {
  if (!DroppedCartridge(event->mimeData()).empty()) event->acceptProposedAction();
}

// The drop is accepted at once and the load follows as a queued call, once the drop has
// finished: a load that shows "Cant open file!" from inside the drop would keep the drag
// source waiting until the box is dismissed.
void TForm1::dropEvent(QDropEvent* event) {
  const std::string path = DroppedCartridge(event->mimeData());
  if (path.empty()) return;
  event->acceptProposedAction();
  QMetaObject::invokeMethod(this, [this, path] { OpenCartridge(path); }, Qt::QueuedConnection);
}
