// SPDX-License-Identifier: MIT
// What the About and key reconfiguration windows share: their window settings, their
// place above the main window, the bundled display font, their labels and pictures, and
// the OK button with its blink.
#pragma once

#include <QMouseEvent>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>

class QLabel;

// The labels' colours: yellow text on the pictures' grey.
constexpr unsigned FormsLabelText = 0xFFFF00;
constexpr unsigned FormsLabelBackground = 0x555555;

// A secondary window: borderless, black, 420 x 400 client, 224/255 opaque (where a
// compositor shows it), and parentless, so that disabling the main window leaves it
// enabled. Created hidden. While it shows, the main window is disabled and this one stays
// above it under a window manager. Its OK button (Image2, in both windows) is clicked by
// the left button pressed and then released over it, and blinks before the window hides.
class SecondaryForm : public QWidget {
  Q_OBJECT

 public:
  ~SecondaryForm() override;

  // The OK button.
  QLabel* Image2 = nullptr;

  // Sleeps the user-interface thread during the OK button's blink and the window's own
  // pauses. Tests record it.
  std::function<void(int)> Pause;

  // The OK button's click: hidden for ten pauses of 10 ms with the events processed
  // after each, shown for ten more, then the window hides.
  void Image2Click();

 signals:
  // After the main window is disabled on show, and after it is enabled again on hide.
  void Shown();
  void Hidden();

 protected:
  SecondaryForm(QWidget* mainWindow, const char* name, const QString& caption);

  // The window's own steps on show (before the main window is disabled) and on hide
  // (before it is enabled again).
  virtual void FormShow() {}
  virtual void FormHide() {}

  QWidget* MainWindow() const { return mainWindow_; }

  // The OK button's press and release; the subclasses' filters pass everything else here.
  bool eventFilter(QObject* watched, QEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  QPointer<QWidget> mainWindow_;
  bool okPressed_ = false;
};

// The display font, loaded on first use from the first of FormsFontFiles() that Qt can
// read: the system's copy from Debian's fonts-leckerli-one, then the copy built into the
// program's resources (only in a build that embeds it, ZANTIVAR_EMBED_FONT). Its family,
// or an empty string (Qt's default font) when neither is there.
QString FormsFontFamily();
// Where the display font came from: the file FormsFontFamily() loaded, or empty.
QString FormsFontFile();
// The places FormsFontFamily() tries, in order.
QStringList FormsFontFiles();

struct LoadedFont {
  QString family;  // empty when no file could be loaded
  QString file;    // the file it came from
};
// Adds the first of files that Qt reads as a font to the application's fonts.
LoadedFont LoadFirstFont(const QStringList& files);

// A picture component showing the bundled picture at left, top.
QLabel* MakePicture(QWidget* parent, const char* name, const QString& resource, int left,
                    int top, int width, int height);
// A label in the display font, yellow on grey, word-wrapped, plain text.
QLabel* MakeFormLabel(QWidget* parent, const char* name, const QString& text, int left,
                      int top, int width, int height, int pixelSize, Qt::Alignment alignment);

// Shows a secondary window (when there is one) above the others and gives it the focus.
void ShowOnTop(QWidget* window);

// Sleeps the calling thread for milliseconds.
void SleepMilliseconds(int milliseconds);

// The event as a mouse event when it is a press, release, double click or move; else null.
inline QMouseEvent* MouseEventOf(QEvent* event) {
  switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
      return static_cast<QMouseEvent*>(event);
    default:
      return nullptr;
  }
}
