// SPDX-License-Identifier: MIT
// The About and key reconfiguration windows' shared window settings, place, font, labels
// and OK button.
#include "shell/window/qt/forms_qt.h"

#include <QApplication>
#include <QFontDatabase>
#include <QHideEvent>
#include <QLabel>
#include <QPixmap>
#include <QShowEvent>
#include <QWidget>
#include <QWindow>

#include <chrono>
#include <thread>

// Gives both secondary windows their frameless look, their OK button and their hold on the main
// window, and supplies the pictures, labels and font they are built from. Showing the window runs
// FormShow and then disables the main window; hiding it runs FormHide and enables the main window
// again. A click on Image2 ends in hide(), so it takes that same path back. The derived
// constructor has to set Image2 and install this object as its event filter.
SecondaryForm::SecondaryForm(QWidget* mainWindow, const char* name, const QString& caption)
    : QWidget(nullptr, Qt::Dialog | Qt::FramelessWindowHint), mainWindow_(mainWindow) {
  setObjectName(QString::fromLatin1(name));
  setWindowTitle(caption);
  QPalette black = palette();
  black.setColor(QPalette::Window, Qt::black);
  setPalette(black);
  setAutoFillBackground(true);
  setFixedSize(420, 400);
  setWindowOpacity(224.0 / 255.0);
  // Held in a member, so the button's blink and the derived windows' waits go through whatever is
  // set here.
  Pause = SleepMilliseconds;
}

SecondaryForm::~SecondaryForm() = default;

bool SecondaryForm::eventFilter(QObject* watched, QEvent* event) {
  auto* mouse = MouseEventOf(event);
  if (mouse == nullptr || watched != Image2 || Image2 == nullptr) return QWidget::eventFilter(watched, event);
  // A click: the left button pressed and released over the button.
  if (event->type() == QEvent::MouseButtonPress && mouse->button() == Qt::LeftButton) {
    okPressed_ = true;
    return true;
  }
  if (event->type() == QEvent::MouseButtonRelease && mouse->button() == Qt::LeftButton) {
    // The pressed label keeps the mouse until the release, which can therefore come from outside
    // it; the position is relative to Image2.
    const bool click = okPressed_ && Image2->rect().contains(mouse->position().toPoint());
    // Cleared before the click runs, because Image2Click processes events.
    okPressed_ = false;
    if (click) Image2Click();
    return true;
  }
  return QWidget::eventFilter(watched, event);
}

// Blinks the button, about 100 ms hidden and 100 ms shown, then closes. The waits are cut into 10
// ms steps with events processed between them, so that each change gets painted.
void SecondaryForm::Image2Click() {
  Image2->hide();
  for (int i = 0; i < 10; ++i) {
    Pause(10);
    QCoreApplication::processEvents();
  }
  Image2->show();
  for (int i = 0; i < 10; ++i) {
    Pause(10);
    QCoreApplication::processEvents();
  }
  hide();
}

void SecondaryForm::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // A spontaneous event comes from the window system, as on restoring a minimised window, and must
  // not place the window again.
  if (event->spontaneous()) return;
  FormShow();
  if (mainWindow_ != nullptr) {
    // Above the main window under a window manager, though not its child: a child would
    // be disabled with it.
    winId();
    if (windowHandle() != nullptr) windowHandle()->setTransientParent(mainWindow_->windowHandle());
    mainWindow_->setEnabled(false);
  }
  emit Shown();
}

void SecondaryForm::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  if (event->spontaneous()) return;
  FormHide();
  // Comes before Hidden, so its receivers find the main window enabled.
  if (mainWindow_ != nullptr) mainWindow_->setEnabled(true);
  emit Hidden();
}

QStringList FormsFontFiles() {
  QStringList files{QStringLiteral(ZANTIVAR_SYSTEM_FONT)};
#ifdef ZANTIVAR_EMBED_FONT
  files << QStringLiteral(":/forms/fonts/LeckerliOne-Regular.ttf");
#endif
  return files;
}

// The order of files is the order of preference. A file that fails to load yields id -1 and no
// families, so the next is tried; when none loads, both fields stay empty.
LoadedFont LoadFirstFont(const QStringList& files) {
  for (const QString& file : files) {
    const int id = QFontDatabase::addApplicationFont(file);
    const QStringList families = QFontDatabase::applicationFontFamilies(id);
    if (!families.isEmpty()) return {families.first(), file};
  }
  return {};
}

namespace {
// Loaded once by the user-interface thread; the family name stays valid to the end.
const LoadedFont& FormsFont() {
  // Put off to the first call, since the font database needs the application object.
  static const LoadedFont font = LoadFirstFont(FormsFontFiles());
  return font;
}
}  // namespace

QString FormsFontFamily() { return FormsFont().family; }

QString FormsFontFile() { return FormsFont().file; }

// The parent owns the label. The pixmap is not scaled to the given size.
QLabel* MakePicture(QWidget* parent, const char* name, const QString& resource, int left,
                    int top, int width, int height) {
  auto* picture = new QLabel(parent);
  picture->setObjectName(QString::fromLatin1(name));
  picture->setGeometry(left, top, width, height);
  picture->setPixmap(QPixmap(resource));
  return picture;
}

QLabel* MakeFormLabel(QWidget* parent, const char* name, const QString& text, int left,
                      int top, int width, int height, int pixelSize, Qt::Alignment alignment) {
  auto* label = new QLabel(parent);
  label->setObjectName(QString::fromLatin1(name));
  label->setGeometry(left, top, width, height);
  // Keeps Qt from taking text that looks like markup as rich text.
  label->setTextFormat(Qt::PlainText);
  label->setWordWrap(true);
  label->setAlignment(alignment);
  QFont font(FormsFontFamily());
  font.setPixelSize(pixelSize);
  label->setFont(font);
  QPalette colours = label->palette();
  colours.setColor(QPalette::Window, QColor::fromRgb(FormsLabelBackground));
  colours.setColor(QPalette::WindowText, QColor::fromRgb(FormsLabelText));
  label->setPalette(colours);
  // Without this a child label would not paint its Window colour.
  label->setAutoFillBackground(true);
  label->setText(text);
  return label;
}

// Raising and activating also bring forward a window that is already visible, for which show()
// does nothing.
void ShowOnTop(QWidget* window) {
  if (window == nullptr) return;
  window->show();
  window->raise();
  window->activateWindow();
}

void SleepMilliseconds(int milliseconds) {
  std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}
