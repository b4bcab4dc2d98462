// SPDX-License-Identifier: MIT
// Short messages drawn over the main window's picture ("Paused", "State 1 saved", ...):
// one message at a time, shown for about two seconds, none while [Interface]
// OnScreenMessages is off. They are painted by the window over what it shows, never into
// the frame buffer, so that no screenshot holds them.
#pragma once

#include <QObject>
#include <QString>

class QPainter;
class QRect;
class QTimer;

class ScreenMessages : public QObject {
  Q_OBJECT

 public:
  static constexpr int ShowMilliseconds = 2000;

  explicit ScreenMessages(QObject* parent = nullptr);

  // Shows text (lines parted by '\n') for milliseconds in place of the message showing;
  // nothing while the messages are turned off. User-interface thread.
  void Post(const QString& text, int milliseconds = ShowMilliseconds);
  // The message goes now.
  void Clear();
  // The message showing now, or an empty string.
  QString Text() const { return text_; }
  // Whether messages are shown: [Interface] OnScreenMessages. Turned off, the message
  // showing goes too.
  bool Enabled() const;
  void SetEnabled(bool on);

  // Draws the message showing (if any) centred under lcd, within picture: just below
  // the LCD where the box fits there, else at the picture's foot, over whatever is there,
  // white on a translucent black box that is its shadow. pixelSize: the text's height.
  void Paint(QPainter& painter, const QRect& lcd, const QRect& picture, int pixelSize) const;
  // Where Paint draws the message showing (an empty rectangle when there is none).
  QRect Bounds(const QRect& lcd, const QRect& picture, int pixelSize) const;

 signals:
  // A message appeared, changed or went: the window paints its place again.
  void Changed();

 private:
  QString text_;
  QTimer* timer_;
};
