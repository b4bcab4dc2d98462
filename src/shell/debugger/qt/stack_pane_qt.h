// SPDX-License-Identifier: MIT
// The debugger window's stack: each return address on it, where it lies and the call it
// returns from.
#pragma once

#include <QWidget>

#include <memory>

#include "shell/debugger/qt/debugger_pane_qt.h"

class QTableWidget;

class StackPane : public QWidget {
  Q_OBJECT

 public:
  StackPane(std::shared_ptr<DebuggerPaneContext> context, QWidget* parent);

  QTableWidget* Stack;

  // Shows the stack of snapshot.
  void Show(const DebugSnapshot& snapshot);

 private:
  std::shared_ptr<DebuggerPaneContext> context_;
};
