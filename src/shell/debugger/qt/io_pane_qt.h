// SPDX-License-Identifier: MIT
// The debugger window's I/O registers: every register of the I/O block by name, with its
// value, its group and what the value means now; the value of one that takes a write can
// be edited while stopped (through the register's rule, as the command line's "io" does).
#pragma once

#include <QWidget>

#include <memory>

#include "shell/debugger/qt/debugger_pane_qt.h"

class QTableWidget;

class IoPane : public QWidget {
  Q_OBJECT

 public:
  IoPane(std::shared_ptr<DebuggerPaneContext> context, QWidget* parent);

  QTableWidget* IoRegisterTable;  // address, name, value, group, meaning

  void Show(const DebugSnapshot& snapshot);

 private:
  void ValueEdited(int row, int column);

  std::shared_ptr<DebuggerPaneContext> context_;
  bool filling_ = false;
};
