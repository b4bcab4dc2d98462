// The main window: its components and menu, the start-up, close and shutdown sequences,
// the speed title, the frames and window moves handed over by the emulation thread, and
// the program's entry.
#include "shell/Unit1.h"
#include "shell/Unit2.h"
#include "shell/Unit3.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCloseEvent>
#include <QCursor>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QThread>
#include <QUrl>

#include <atomic>
#include <chrono>
#include <cstring>
#include <exception>
#include <mutex>
#include <thread>

#include "display/frame_buffer.h"
#include "display/shading.h"
#include "display/skin.h"
#include "machine/cartridge.h"
#include "machine/frame_driver.h"
#include "machine/platform.h"
#include "shell/rumble.h"
#include "shell/settings.h"
#include "shell/links_qt.h"
#include "sound/tone.h"

TForm1* Form1 = nullptr;
void (*ShowForm2)() = nullptr;
void (*ShowForm3)() = nullptr;

namespace {

const QString ProgramTitle = QStringLiteral("Zantivar Emulator");

// How often the window takes up what the emulation thread handed over: well inside one
// frame of a sixtieth of a second.
constexpr int HandOverMilliseconds = 4;

// The last frame that PresentFrame handed over, width x height pixels 500 a row. Written
// by the presentation operation (emulation or user-interface thread, under
// FrameBufferLock and HandedLock); read by the window (user-interface thread, under
// HandedLock).
std::mutex HandedLock;
uint32_t HandedPixels[FrameWidth * FrameHeight];
int HandedWidth = 0;
int HandedHeight = 0;
// Set by the presentation operation, cleared by the window when it takes the frame.
std::atomic<bool> FrameHandedOver{false};

// Window moves asked for by the shake and not yet made, summed so that however many
// frames pass before the window thread runs, one move catches up. Added to by the
// emulation thread, taken by the user-interface thread.
std::atomic<int> PendingMoveX{0};
std::atomic<int> PendingMoveY{0};

}  // namespace

// No toolkit call: the emulation thread never touches the window.
void PresentToWindow(const uint32_t* pixels, int width, int height, int stride) {
  width = std::clamp(width, 0, FrameWidth);
  height = std::clamp(height, 0, FrameHeight);
  {
    std::lock_guard<std::mutex> lock(HandedLock);
    for (int y = 0; y < height; ++y)
      std::memcpy(HandedPixels + y * FrameWidth, pixels + static_cast<std::ptrdiff_t>(y) * stride,
                  sizeof(uint32_t) * width);
    HandedWidth = width;
    HandedHeight = height;
  }
  FrameHandedOver.store(true, std::memory_order_release);
}

void MoveMainWindow(int dx, int dy) {
  PendingMoveX.fetch_add(dx, std::memory_order_relaxed);
  PendingMoveY.fetch_add(dy, std::memory_order_relaxed);
}

// A message from another thread waits for the window thread to show it.
void MessageBoxOperation(const std::string& text, const std::string& caption) {
  auto show = [&] {
    QMessageBox box(QMessageBox::NoIcon, QString::fromStdString(caption),
                    QString::fromStdString(text), QMessageBox::Ok);
    box.setTextFormat(Qt::PlainText);
    box.exec();
  };
  QCoreApplication* app = QCoreApplication::instance();
  if (app == nullptr) return;
  if (QThread::currentThread() == app->thread())
    show();
  else
    QMetaObject::invokeMethod(app, show, Qt::BlockingQueuedConnection);
}

namespace {

QImage PictureImage(const uint32_t* pixels) {
  if (pixels == nullptr) return QImage();
  QImage image(SkinWidth, SkinHeight, QImage::Format_RGB32);
  for (int y = 0; y < SkinHeight; ++y) {
    auto* line = reinterpret_cast<uint32_t*>(image.scanLine(y));
    for (int x = 0; x < SkinWidth; ++x) line[x] = pixels[y * SkinWidth + x] | 0xFF000000u;
  }
  return image;
}

QString DroppedCartridge(const QMimeData* data) {
  if (data == nullptr || !data->hasUrls()) return QString();
  for (const QUrl& url : data->urls())
    if (url.isLocalFile() && url.toLocalFile().endsWith(QLatin1String(".min"), Qt::CaseInsensitive))
      return url.toLocalFile();
  return QString();
}

}  // namespace

// ---------------------------------------------------------------------------------------
// The window and its menu.

TForm1::TForm1(const QStringList& arguments, const QString& settingsPath, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint) {
  Form1 = this;
  setObjectName(QStringLiteral("Form1"));
  setWindowTitle(ProgramTitle);
  QPalette black = palette();
  black.setColor(QPalette::Window, Qt::black);
  setPalette(black);
  setAutoFillBackground(true);
  setAcceptDrops(true);

  Image1 = new QLabel(this);
  Image1->setObjectName(QStringLiteral("Image1"));
  Image1->setPixmap(QPixmap::fromImage(PictureImage(SkinPicture())));
  Image1->hide();
  Image2 = new QLabel(this);
  Image2->setObjectName(QStringLiteral("Image2"));
  Image2->setPixmap(QPixmap::fromImage(PictureImage(ShapeMaskPicture())));
  Image2->hide();

  OpenDialog1 = new QFileDialog(this, QString(), QString(),
                                QStringLiteral("Pokemon-Mini File (*.min)"));
  OpenDialog1->setObjectName(QStringLiteral("OpenDialog1"));
  OpenDialog1->setFileMode(QFileDialog::ExistingFile);
  OpenDialog1->setAcceptMode(QFileDialog::AcceptOpen);
  OpenDialog1->setDefaultSuffix(QStringLiteral("zantivar"));
  ChooseCartridge = [this]() -> QString {
    if (OpenDialog1->exec() != QDialog::Accepted) return QString();
    const QStringList files = OpenDialog1->selectedFiles();
    return files.isEmpty() ? QString() : files.first();
  };

  BuildMenu();

  Timer1 = new QTimer(this);
  Timer1->setObjectName(QStringLiteral("Timer1"));
  Timer1->setInterval(1000);
  connect(Timer1, &QTimer::timeout, this, &TForm1::Timer1Timer);
  Timer1->start();

  handOverTimer_ = new QTimer(this);
  handOverTimer_->setTimerType(Qt::PreciseTimer);
  handOverTimer_->setInterval(HandOverMilliseconds);
  connect(handOverTimer_, &QTimer::timeout, this, &TForm1::TakeHandOvers);
  handOverTimer_->start();

  SettingsPath = settingsPath.isEmpty() ? SettingsFilePath()
                                        : QFile::encodeName(settingsPath).toStdString();
  FormCreate(arguments);
}

TForm1::~TForm1() {
  if (!closed_) FormClose();
  FormDestroy();
  if (Form1 == this) Form1 = nullptr;
}

void TForm1::BuildMenu() {
  PopupMenu1 = new QMenu(this);
  PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
  auto command = [this](QMenu* menu, const char* name, const char* caption, void (TForm1::*handler)()) {
    QAction* action = menu->addAction(QString::fromUtf8(caption));
    action->setObjectName(QString::fromLatin1(name));
    // Each item's own signal: the root menu's triggered also fires for submenu items.
    connect(action, &QAction::triggered, this, handler);
    return action;
  };
  auto check = [&](QMenu* menu, const char* name, const char* caption, void (TForm1::*handler)(),
                   QActionGroup* group) {
    QAction* action = command(menu, name, caption, handler);
    action->setCheckable(true);
    if (group != nullptr) group->addAction(action);
    return action;
  };
  auto submenu = [this](QMenu* menu, const char* name, const char* caption) {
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
  SoundEmulation1 = check(Options1, "SoundEmulation1", "Sound Emulation", &TForm1::SoundEmulation1Click, nullptr);
  GreyEmulation1 = check(Options1, "GreyEmulation1", "Grey Emulation", &TForm1::GreyEmulation1Click, nullptr);
  RumbleStrengh1 = submenu(Options1, "RumbleStrengh1", "Rumble Strengh");
  RumbleGroup = new QActionGroup(this);
  RumbleGroup->setExclusive(true);
  NoRumble1 = check(RumbleStrengh1, "NoRumble1", "No Rumble", &TForm1::NoRumble1Click, RumbleGroup);
  Weak1 = check(RumbleStrengh1, "Weak1", "Weak", &TForm1::Weak1Click, RumbleGroup);
  Medium1 = check(RumbleStrengh1, "Medium1", "Medium", &TForm1::Medium1Click, RumbleGroup);
  Strong1 = check(RumbleStrengh1, "Strong1", "Strong", &TForm1::Strong1Click, RumbleGroup);
  Zoom1 = submenu(Options1, "Zoom1", "Zoom");
  ZoomGroup = new QActionGroup(this);
  ZoomGroup->setExclusive(true);
  NormalZoom1 = check(Zoom1, "NormalZoom1", "Normal (250x300)", &TForm1::NormalZoom1Click, ZoomGroup);
  BigZoom1 = check(Zoom1, "BigZoom1", "Big (500x600)", &TForm1::BigZoom1Click, ZoomGroup);
  KeysReconfiguration1 = command(Options1, "KeysReconfiguration1", "Keys Reconfiguration",
                                 &TForm1::KeysReconfiguration1Click);

  About1 = command(PopupMenu1, "About1", "About", &TForm1::About1Click);

  // The form's own marks, until the settings say otherwise.
  SoundEmulation1->setChecked(true);
  Weak1->setChecked(true);
  NormalZoom1->setChecked(true);
}

// ---------------------------------------------------------------------------------------
// Start-up, close and shutdown.

void TForm1::FormCreate(const QStringList& arguments) {
  ReadProgramSettings(SettingsPath);
  SoundEmulation1->setChecked(SoundEnabled.load() != 0);
  QAction* rumble[] = {NoRumble1, Weak1, Medium1, Strong1};
  rumble[RumbleStrength.load() & 3]->setChecked(true);
  (ZoomDivisor.load() == 1 ? BigZoom1 : NormalZoom1)->setChecked(true);
  GreyEmulation1->setChecked(GreyEmulation.load() != 0);

  // Qt paints the window through its own backing store: there is no device context to
  // take, and presenting hands frames over instead.
  SetPresentOperation(PresentToWindow);
  SetWindowMoveOperation(MoveMainWindow);

  ApplyWindowShape(this);
  SetUpFramePacing();
  const int zoom = ZoomDivisor.load();
  SetClientSize(FrameWidth / zoom, FrameHeight / zoom);
  if (QScreen* screen = this->screen()) {
    // (screen - window) / 2: QRect::center() lies half a pixel up and left of the middle.
    const QRect area = screen->availableGeometry();
    move(area.x() + (area.width() - width()) / 2, area.y() + (area.height() - height()) / 2);
  }

  // Without a frame buffer the program runs with no picture: nothing is composed into it.
  if (CreateFrameBuffer(FrameWidth, FrameHeight)) ComposeSkin(zoom);
  StartProgramSound();
  StartEmulation(RumbleFrameStep);

  if (arguments.size() == 1) LoadCartridge(QFile::encodeName(arguments.first()).toStdString());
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
  Running.store(false);
  QuitRequested.store(true);
  // Keep the window's events going while the threads end: the emulation thread's last
  // frame may still be handing over a frame or a move.
  while (!EmulationEnded()) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  while (!SoundEnded()) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  JoinEndedThreads();
  closed_ = true;
}

void TForm1::FormDestroy() {
  SetPresentOperation(nullptr);
  SetWindowMoveOperation(nullptr);
  // A settings file that cannot be written has been reported; the rest is skipped.
  if (!WriteProgramSettings(SettingsPath)) return;
  FreeFrameBuffer();
  StopProgramSound();
}

void TForm1::SetClientSize(int width, int height) {
  setFixedWidth(width);
  setFixedHeight(height);
}

// ---------------------------------------------------------------------------------------
// The commands.

void TForm1::OpenROM1Click() {
  const QString path = ChooseCartridge ? ChooseCartridge() : QString();
  if (!path.isEmpty()) LoadCartridge(QFile::encodeName(path).toStdString());
}

void TForm1::Reset1Click() { ResetCommand(); }

void TForm1::StopEmulation1Click() { StopCommand(); }

void TForm1::Exit1Click() { close(); }

void TForm1::SoundEmulation1Click() {
  const uint8_t on = SoundEnabled.load() ? 0 : 1;
  SoundEnabled.store(on);
  SoundEmulation1->setChecked(on != 0);
}

void TForm1::GreyEmulation1Click() {
  const uint8_t on = GreyEmulation.load() ? 0 : 1;
  GreyEmulation.store(on);
  GreyEmulation1->setChecked(on != 0);
}

void TForm1::NoRumble1Click() {
  NoRumble1->setChecked(true);
  RumbleStrength.store(0);
}

void TForm1::Weak1Click() {
  Weak1->setChecked(true);
  RumbleStrength.store(1);
}

void TForm1::Medium1Click() {
  Medium1->setChecked(true);
  RumbleStrength.store(2);
}

void TForm1::Strong1Click() {
  Strong1->setChecked(true);
  RumbleStrength.store(3);
}

// The window grows or shrinks by 250 x 300 about its centre.
void TForm1::NormalZoom1Click() {
  if (ZoomDivisor.load() != 1) return;
  ZoomDivisor.store(2);
  NormalZoom1->setChecked(true);
  move(x() + 500 / (2 * 2), y());
  move(x(), y() + 600 / (2 * 2));
  SetClientSize(250, 300);
  ApplyWindowShape(this);
  ComposeSkin(2);
  update();
}

void TForm1::BigZoom1Click() {
  if (ZoomDivisor.load() != 2) return;
  ZoomDivisor.store(1);
  BigZoom1->setChecked(true);
  move(x() - 500 / (1 * 4), y());
  move(x(), y() - 600 / (1 * 4));
  SetClientSize(500, 600);
  ApplyWindowShape(this);
  ComposeSkin(1);
  update();
}

void TForm1::KeysReconfiguration1Click() {
  if (ShowForm3 != nullptr) ShowForm3();
}

void TForm1::About1Click() {
  if (ShowForm2 != nullptr) ShowForm2();
}

void TForm1::Timer1Timer() {
  if (Running.load()) {
    const uint32_t percent = SpeedSliceCount.load() * 10u / 768u;
    setWindowTitle(ProgramTitle + QStringLiteral(" - ") + QString::number(percent) +
                   QStringLiteral("%"));
    SpeedSliceCount.store(0);
  } else {
    setWindowTitle(ProgramTitle);
  }
}

// ---------------------------------------------------------------------------------------
// Keys, mouse, paint and drops.

void TForm1::FormKeyDown(uint16_t key) { ProgramKeyDown(key); }

void TForm1::FormKeyUp(uint16_t key) { ProgramKeyUp(key); }

void TForm1::keyPressEvent(QKeyEvent* event) { FormKeyDown(VirtualKeyOf(*event)); }

void TForm1::keyReleaseEvent(QKeyEvent* event) {
  // A held key arrives as release and press pairs marked auto-repeat; it is still held.
  if (event->isAutoRepeat()) return;
  FormKeyUp(VirtualKeyOf(*event));
}

void TForm1::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::RightButton) {
    // At the pointer as the system reports it now, not where the press was seen.
    PopupMenu1->popup(QCursor::pos());
  } else if (event->button() == Qt::LeftButton) {
    drag_.Press(this, event->globalPosition().toPoint());
  }
}

void TForm1::mouseMoveEvent(QMouseEvent* event) {
  if (event->buttons() & Qt::LeftButton) drag_.Motion(this, event->globalPosition().toPoint());
}

void TForm1::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) drag_.Release();
}

void TForm1::paintEvent(QPaintEvent*) {
  PresentFrame();
  TakeHandOvers();
  QPainter painter(this);
  if (!shown_.isNull()) painter.drawImage(QPoint(0, 0), shown_);
}

void TForm1::TakeHandOvers() {
  if (FrameHandedOver.exchange(false, std::memory_order_acquire)) {
    std::lock_guard<std::mutex> lock(HandedLock);
    if (shown_.width() != HandedWidth || shown_.height() != HandedHeight)
      shown_ = QImage(HandedWidth, HandedHeight, QImage::Format_RGB32);
    for (int y = 0; y < HandedHeight; ++y) {
      auto* line = reinterpret_cast<uint32_t*>(shown_.scanLine(y));
      const uint32_t* from = HandedPixels + y * FrameWidth;
      // The buffer's top byte is 0; an opaque image wants 0xFF there.
      for (int x = 0; x < HandedWidth; ++x) line[x] = from[x] | 0xFF000000u;
    }
    update();
  }
  const int dx = PendingMoveX.exchange(0, std::memory_order_relaxed);
  const int dy = PendingMoveY.exchange(0, std::memory_order_relaxed);
  if (dx != 0 || dy != 0) move(pos() + QPoint(dx, dy));
}

void TForm1::dragEnterEvent(QDragEnterEvent* event) {
  if (!DroppedCartridge(event->mimeData()).isEmpty()) event->acceptProposedAction();
}

void TForm1::dropEvent(QDropEvent* event) {
  const QString path = DroppedCartridge(event->mimeData());
  if (path.isEmpty()) return;
  event->acceptProposedAction();
  LoadCartridge(QFile::encodeName(path).toStdString());
}

// ---------------------------------------------------------------------------------------
// The program's entry.

int ZantivarProgram(int argc, char** argv) {
  // On a Wayland session a client cannot place its own window, which the zoom switches
  // and the shake do: take the X server (XWayland) when there is one and nothing else
  // was asked for.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && !qEnvironmentVariableIsEmpty("DISPLAY"))
    qputenv("QT_QPA_PLATFORM", "xcb");
  QApplication app(argc, argv);
  try {
    SetMessageOperation(MessageBoxOperation);
    QStringList arguments = QCoreApplication::arguments();
    arguments.removeFirst();
    int result = 0;
    {
      TForm1 form(arguments);
      TForm2 form2(&form);
      TForm3 form3(&form);
      form.show();
      result = QApplication::exec();
    }
    SetMessageOperation(nullptr);
    return result;
  } catch (const std::exception& error) {
    QMessageBox::critical(nullptr, ProgramTitle, QString::fromLocal8Bit(error.what()));
  } catch (...) {
    QMessageBox::critical(nullptr, ProgramTitle, QStringLiteral("Unknown error"));
  }
  SetMessageOperation(nullptr);
  return 1;
}
