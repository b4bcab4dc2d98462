// The About and key reconfiguration windows' shared window settings, font, labels and blink.
#include "shell/forms_qt.h"

#include <QApplication>
#include <QFontDatabase>
#include <QLabel>
#include <QPixmap>
#include <QWidget>

#include <chrono>
#include <thread>

// Builds the fixed-layout pieces that the secondary windows are put together from and runs their
// closing effect. Labels take their font from FormsFontFamily, which loads it once and keeps the
// name in a static; pictures and labels are children of the widget passed in, which deletes them.
// BlinkAndHide blocks its caller and keeps the window painted by processing events itself.
void SetUpSecondaryWindow(QWidget* window, const char* name, const QString& caption) {
  window->setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
  window->setObjectName(QString::fromLatin1(name));
  window->setWindowTitle(caption);
  QPalette black = window->palette();
  black.setColor(QPalette::Window, Qt::black);
  window->setPalette(black);
  window->setAutoFillBackground(true);
  window->setFixedSize(420, 400);
  window->setWindowOpacity(224.0 / 255.0);
}

QString FormsFontFamily() {
  // Loaded once by the user-interface thread; the family name stays valid to the end.
  static const QString family = [] {
    // A font that cannot be loaded gives id -1 and an empty family list; the name is then empty
    // and later calls do not try again.
    const int id = QFontDatabase::addApplicationFont(QStringLiteral(":/forms/fonts/LeckerliOne-Regular.ttf"));
    const QStringList families = QFontDatabase::applicationFontFamilies(id);
    return families.isEmpty() ? QString() : families.first();
  }();
  return family;
}

QLabel* MakePicture(QWidget* parent, const char* name, const QString& resource, int left,
                    int top, int width, int height) {
  auto* picture = new QLabel(parent);
  picture->setObjectName(QString::fromLatin1(name));
  picture->setGeometry(left, top, width, height);
  // The picture is not scaled to the label, so width and height should suit the resource's own
  // size.
  picture->setPixmap(QPixmap(resource));
  return picture;
}

QLabel* MakeFormLabel(QWidget* parent, const char* name, const QString& text, int left,
                      int top, int width, int height, int pixelSize, Qt::Alignment alignment) {
  auto* label = new QLabel(parent);
  label->setObjectName(QString::fromLatin1(name));
  label->setGeometry(left, top, width, height);
  label->setTextFormat(Qt::PlainText);
  label->setWordWrap(true);
  label->setAlignment(alignment);
  QFont font(FormsFontFamily());
  // Pixels, not points: the label's rectangle is in pixels too, so the text keeps its proportion
  // to it whatever the screen's DPI.
  font.setPixelSize(pixelSize);
  label->setFont(font);
  QPalette colours = label->palette();
  colours.setColor(QPalette::Window, QColor::fromRgb(FormsLabelBackground));
  colours.setColor(QPalette::WindowText, QColor::fromRgb(FormsLabelText));
  label->setPalette(colours);
  // A child label does not paint its own background by default; without this the grey set above
  // would not show.
  label->setAutoFillBackground(true);
  label->setText(text);
  return label;
}

void BlinkAndHide(QLabel* button, QWidget* window, const std::function<void(int)>& pause) {
  button->hide();
  for (int i = 0; i < 10; ++i) {
    pause(10);
    // pause holds up the event loop, so the hidden button is painted only if events are processed
    // here. Other waiting events, input included, are handled here too.
    QCoreApplication::processEvents();
  }
  button->show();
  for (int i = 0; i < 10; ++i) {
    pause(10);
    QCoreApplication::processEvents();
  }
  window->hide();
}

void ShowOnTop(QWidget* window) {
  if (window == nullptr) return;
  window->show();
  window->raise();
  window->activateWindow();
}

void SleepMilliseconds(int milliseconds) {
  std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}
