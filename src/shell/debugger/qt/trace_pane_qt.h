// SPDX-License-Identifier: MIT
// The debugger window's trace: the switch that keeps a trace of the instructions run, and
// the trace ring's last lines.
#pragma once

#include <QWidget>

#include <memory>

#include "shell/debugger/qt/debugger_pane_qt.h"

class QCheckBox;
class QPlainTextEdit;

class TracePane : public QWidget {
  Q_OBJECT

 public:
  TracePane(std::shared_ptr<DebuggerPaneContext> context, QWidget* parent);

  QCheckBox* TraceBox;
  QPlainTextEdit* TraceView;

  // Shows whether snapshot's machine keeps a trace.
  void ShowSwitch(const DebugSnapshot& snapshot);
  // Shows the trace's lines of snapshot (the dearer part: only while the pane shows).
  void ShowLines(const DebugSnapshot& snapshot);

 private:
  std::shared_ptr<DebuggerPaneContext> context_;
  bool filling_ = false;  // the switch is being set: its toggle is not the user's
};
