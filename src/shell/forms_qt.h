// What the About and key reconfiguration windows share: their window settings, the
// bundled display font, their labels and pictures, and the OK button's blink.
#pragma once

#include <QMouseEvent>
#include <QString>

#include <functional>

class QLabel;
class QWidget;

// The labels' colours: yellow text on the pictures' grey.
constexpr unsigned FormsLabelText = 0xFFFF00;
constexpr unsigned FormsLabelBackground = 0x555555;

// A borderless secondary window, parentless so that disabling the main window leaves it
// enabled: black, 420 x 400 client, 224/255 opaque (where a compositor shows it).
void SetUpSecondaryWindow(QWidget* window, const char* name, const QString& caption);

// The bundled display font's family; loaded from the program's resources on first use.
QString FormsFontFamily();

// A picture component showing the bundled picture at left, top.
QLabel* MakePicture(QWidget* parent, const char* name, const QString& resource, int left,
                    int top, int width, int height);
// A label in the display font, yellow on grey, word-wrapped, plain text.
QLabel* MakeFormLabel(QWidget* parent, const char* name, const QString& text, int left,
                      int top, int width, int height, int pixelSize, Qt::Alignment alignment);

// The OK button: hidden for ten pauses of 10 ms with the events processed after each,
// shown for ten more, then the window hides. pause sleeps the user-interface thread.
void BlinkAndHide(QLabel* button, QWidget* window, const std::function<void(int)>& pause);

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
