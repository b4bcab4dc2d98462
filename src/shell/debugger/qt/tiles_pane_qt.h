// SPDX-License-Identifier: MIT
// The debugger window's pictures of the display: the whole source plane that the LCD's
// lines are read from (the LCD's window on it outlined), the tiles at the graphics base,
// and the display registers in words.
#pragma once

#include <QWidget>

#include "shell/debugger/qt/debugger_pane_qt.h"

class QLabel;

class TilesPane : public QWidget {
  Q_OBJECT

 public:
  explicit TilesPane(QWidget* parent);

  QLabel* PlaneView;  // the display's source plane, the LCD's window on it outlined
  QLabel* SheetView;  // the tiles at the graphics base
  QLabel* DisplayInfo;

  // Draws the pictures of snapshot's address space (the dearer part: only while the pane
  // shows).
  void Show(const DebugSnapshot& snapshot);
};
