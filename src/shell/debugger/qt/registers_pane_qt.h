// SPDX-License-Identifier: MIT
// The debugger window's registers and flags: a row a register with its value in hex, a
// box a flag; both can be changed while the machine is stopped.
#pragma once

#include <QWidget>

#include <memory>

#include "shell/debugger/qt/debugger_pane_qt.h"

class QCheckBox;
class QTableWidget;

class RegistersPane : public QWidget {
  Q_OBJECT

 public:
  RegistersPane(std::shared_ptr<DebuggerPaneContext> context, QWidget* parent);

  QTableWidget* Registers;  // a row a register: its name, its value in hex
  QCheckBox* FlagBoxes[4];  // Z C V N

  // Shows the registers and flags of snapshot, editable when it is of a stop.
  void Show(std::shared_ptr<const DebugSnapshot> snapshot);

 private:
  void RegisterEdited(int row, int column);
  void Fill();

  std::shared_ptr<DebuggerPaneContext> context_;
  std::shared_ptr<const DebugSnapshot> snapshot_;
  bool filling_ = false;  // the views are being filled: edits are not the user's
};
