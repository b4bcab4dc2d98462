// SPDX-License-Identifier: MIT
// The window's shape mask and its drag on Qt.
#include "shell/window/qt/window_shape_qt.h"

#include <QApplication>
#include <QWidget>

#include "display/frame_buffer.h"
#include "display/skin.h"
#include "shell/session/desktop_session.h"

QRegion ShapeRegionToQRegion(const ShapeRegion& region) {
  QRegion result;
  for (const ShapeRect& r : region.rects)
    result += QRect(r.left, r.top, r.right - r.left, r.bottom - r.top);
  return result;
}

void ApplyWindowShape(QWidget* window) {
  const uint32_t* mask = ShapeMaskPicture();
  const int zoom = DesktopSession().screen().ZoomDivisor.load(std::memory_order_relaxed) == 1 ? 1 : 2;
  std::optional<ShapeRegion> region;
  if (mask != nullptr) {
    std::vector<uint32_t> scaled = ScaleShapeMask(mask, zoom);
    const int width = SkinWidth / zoom;
    region = BuildShapeRegion(scaled.data(), width, SkinHeight / zoom, width,
                              ShapeKeyColour, ShapeTolerance);
  }
  if (!region) {
    window->clearMask();
  } else if (region->rects.empty()) {
    // Qt takes an empty mask for no mask at all; a region wholly outside the window
    // keeps every pixel of it out, as a mask with nothing inside means.
    window->setMask(QRegion(-1, -1, 1, 1));
  } else {
    window->setMask(ShapeRegionToQRegion(*region));
  }
}

void WindowDrag::Press(QWidget* window, QPoint globalPos) {
  state_ = State::Pressed;
  pressGlobal_ = globalPos;
  windowAtPress_ = window->pos();
}

bool WindowDrag::Motion(QWidget* window, QPoint globalPos) {
  switch (state_) {
    case State::Idle:
      return false;
    case State::Pressed:
      if ((globalPos - pressGlobal_).manhattanLength() < QApplication::startDragDistance())
        return false;
      // The window follows the pointer itself: a window manager's move would start from
      // where the pointer is now and lose the distance it went before the threshold.
      state_ = State::FollowPointer;
      [[fallthrough]];
    case State::FollowPointer:
      window->move(windowAtPress_ + (globalPos - pressGlobal_));
      return true;
  }
  return false;
}

void WindowDrag::Release() { state_ = State::Idle; }
