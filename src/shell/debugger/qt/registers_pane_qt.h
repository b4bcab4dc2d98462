// SPDX-License-Identifier: MIT
// The debugger window's registers and flags: a row a register with its value in hex, a
// box a flag; both can be changed while the machine is stopped.
#pragma once

#include <QColor>
#include <QPalette>
#include <QWidget>

#include <memory>

#include "debug/registers.h"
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
  // The background of a register or flag that the last run changed, at a stop.
  static const QColor ChangedColour;

 private:
  // Whether the snapshot is of a stop after a run that changed reg.
  bool Changed(CpuRegister reg) const;
  QPalette palette_;  // the flag boxes' own
  void RegisterEdited(int row, int column);
  void Fill();

  std::shared_ptr<DebuggerPaneContext> context_;
  std::shared_ptr<const DebugSnapshot> snapshot_;
  bool filling_ = false;  // the views are being filled: edits are not the user's
};
