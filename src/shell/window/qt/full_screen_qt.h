// SPDX-License-Identifier: MIT
// Full screen for the main window: the window's place kept and given back, and where
// paint puts the picture (the handheld or the LCD alone, scaled by the largest whole
// number that fits, centred on black) and the on-screen message.
#pragma once

#include <QImage>
#include <QPoint>
#include <QRect>
#include <QSize>

#include <functional>

class QPainter;
class QWidget;

class FullScreenMode {
 public:
  // window: the main window. restoreWindow: gives it back its size and shape at the
  // current zoom (called on the way out, before it goes back to its place).
  FullScreenMode(QWidget* window, std::function<void()> restoreWindow);

  bool Active() const { return active_; }
  // Covers the screen the window is on, remembering where the window was.
  void Enter();
  // Back to the window at its old place.
  void Leave();
  void Toggle() { Active() ? Leave() : Enter(); }

  // Where paint puts things on a screen of area's size, for the shown frame (the handheld
  // at the zoom, whose LCD lies at lcdInFrame): the picture's source in the frame, its
  // target on the screen, and the LCD's place on the screen. lcdOnly: the LCD alone.
  struct Layout {
    QRect source;
    QRect target;
    QRect lcd;
    int scale = 1;
  };
  static Layout Arrange(QSize frame, QRect lcdInFrame, QSize area, bool lcdOnly);

  // The LCD's dots out of the shown frame, one pixel a dot (dot: the frame's pixels a dot).
  static QImage LcdDots(const QImage& frame, QRect lcdInFrame, int dot);

 private:
  QWidget* window_;
  std::function<void()> restoreWindow_;
  bool active_ = false;
  QPoint windowPlace_;
};
