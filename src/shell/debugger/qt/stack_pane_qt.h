// SPDX-License-Identifier: MIT
// The debugger window's stack: each return address on it, where it lies and the call it
// returns from.
#pragma once

#include <QWidget>

#include <memory>
#include <vector>

#include "shell/debugger/qt/debugger_pane_qt.h"

class QMenu;
class QPoint;
class QTableWidget;

class StackPane : public QWidget {
  Q_OBJECT

 public:
  StackPane(std::shared_ptr<DebuggerPaneContext> context, QWidget* parent);

  QTableWidget* Stack;

  // Shows the stack of snapshot.
  void Show(const DebugSnapshot& snapshot);
  // The right-click menu's entries for the row or cell at pos (in the view's viewport).
  void FillContextMenu(QMenu& menu, const QPoint& pos);

 private:
  std::shared_ptr<DebuggerPaneContext> context_;
  std::vector<uint32_t> returns_;  // each row's return address
};
