// SPDX-License-Identifier: MIT
#include "shell/window/qt/full_screen_qt.h"

#include <QScreen>
#include <QWidget>

#include "bus/machine.h"
#include "shell/window/picture_fit.h"

// Moves one widget between its own place and the whole screen, and works out where the picture
// goes there. Enter must record the position before it changes the geometry, and Leave hands that
// position back last, after the callback has restored size and shape. active_ makes a repeated
// Enter or Leave do nothing, so the stored place is not overwritten. Arrange and LcdDots are
// static and use none of this state.
FullScreenMode::FullScreenMode(QWidget* window, std::function<void()> restoreWindow)
    : window_(window), restoreWindow_(std::move(restoreWindow)) {}

void FullScreenMode::Enter() {
  if (active_) return;
  active_ = true;
  windowPlace_ = window_->pos();
  // The shape and the fixed size belong to the window's own picture.
  window_->clearMask();
  window_->setMinimumSize(0, 0);
  window_->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
  const QRect screen = window_->screen() != nullptr ? window_->screen()->geometry() : window_->geometry();
  // With no window manager to act on the full-screen state, the geometry does it.
  window_->setGeometry(screen);
  window_->showFullScreen();
  window_->activateWindow();
  window_->update();
}

void FullScreenMode::Leave() {
  if (!active_) return;
  active_ = false;
  window_->showNormal();
  if (restoreWindow_) restoreWindow_();
  window_->move(windowPlace_);
  window_->activateWindow();
  window_->update();
}

FullScreenMode::Layout FullScreenMode::Arrange(QSize frame, QRect lcdInFrame, QSize area, bool lcdOnly) {
  Layout layout;
  if (lcdOnly) {
    const PictureFit fit = FitByWholeScale(LcdWidth, LcdHeight, area.width(), area.height());
    layout.source = QRect(0, 0, LcdWidth, LcdHeight);
    layout.target = QRect(fit.x, fit.y, fit.width, fit.height);
    layout.lcd = layout.target;
    layout.scale = fit.scale;
    return layout;
  }
  const PictureFit fit = FitByWholeScale(frame.width(), frame.height(), area.width(), area.height());
  layout.source = QRect(QPoint(0, 0), frame);
  layout.target = QRect(fit.x, fit.y, fit.width, fit.height);
  // The LCD moves with the scaled frame: with the target at x 100, scale 2 and the LCD 30 pixels
  // into the frame, it starts at 100 + 30 * 2 = 160.
  layout.lcd = QRect(fit.x + lcdInFrame.x() * fit.scale, fit.y + lcdInFrame.y() * fit.scale,
                     lcdInFrame.width() * fit.scale, lcdInFrame.height() * fit.scale);
  layout.scale = fit.scale;
  return layout;
}

QImage FullScreenMode::LcdDots(const QImage& frame, QRect lcdInFrame, int dot) {
  QImage dots(LcdWidth, LcdHeight, QImage::Format_RGB32);
  dots.fill(Qt::black);
  // A dot size below 1, or an LCD rectangle reaching outside the frame, gives an all-black
  // picture.
  if (dot < 1 || !frame.rect().contains(lcdInFrame)) return dots;
  for (int y = 0; y < LcdHeight; ++y) {
    // Rows are read as 32-bit pixels, so frame must have such a format. The top left pixel of each
    // dot is taken: with dot 3 and the LCD at x 10, columns 10, 13, 16.
    const auto* from = reinterpret_cast<const uint32_t*>(frame.constScanLine(lcdInFrame.y() + y * dot));
    auto* to = reinterpret_cast<uint32_t*>(dots.scanLine(y));
    for (int x = 0; x < LcdWidth; ++x) to[x] = from[lcdInFrame.x() + x * dot];
  }
  return dots;
}
