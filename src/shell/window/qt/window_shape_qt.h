// SPDX-License-Identifier: MIT
// The main window's outline and drag on Qt: the shape mask as the window's mask, and a
// left-button drag through the window system's move, or by following the pointer.
#pragma once

#include <QPoint>
#include <QRegion>

#include "shell/window/window_shape.h"

class QWidget;

// The region as Qt holds it: the union of the spans, in scan order.
QRegion ShapeRegionToQRegion(const ShapeRegion& region);

// Shapes window for the desktop screen's ZoomDivisor: the shape mask at that size, key colour
// 0x000000 with tolerance 0xF0F0F0, set as the window's mask. With no mask picture the
// window stays a plain rectangle.
void ApplyWindowShape(QWidget* window);

// Moves a window while the left button is held: from the first motion beyond the
// platform's drag distance the window follows the pointer, by its whole distance from
// the press.
class WindowDrag {
 public:
  void Press(QWidget* window, QPoint globalPos);
  // True while this drag moves the window.
  bool Motion(QWidget* window, QPoint globalPos);
  void Release();
  bool Active() const { return state_ != State::Idle; }

 private:
  enum class State { Idle, Pressed, FollowPointer };
  State state_ = State::Idle;
  QPoint pressGlobal_;
  QPoint windowAtPress_;
};
