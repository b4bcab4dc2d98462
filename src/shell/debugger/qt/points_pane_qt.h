// SPDX-License-Identifier: MIT
// The debugger window's breakpoints and watchpoints: the list with each one's hits, and
// the entry that adds one (an address or label with a condition and a hit count, or a
// range to watch) or deletes the one chosen.
#pragma once

#include <QWidget>

#include <memory>

#include "shell/debugger/qt/debugger_pane_qt.h"

class QComboBox;
class QLineEdit;
class QPushButton;
class QTreeWidget;

class PointsPane : public QWidget {
  Q_OBJECT

 public:
  PointsPane(std::shared_ptr<DebuggerPaneContext> context, QWidget* parent);

  QTreeWidget* Points;
  QLineEdit* PointEntry;
  QComboBox* PointKind;  // Breakpoint, Watch writes, Watch reads, Watch both
  QPushButton* AddPointButton;
  QPushButton* DeletePointButton;

  // Shows the lists of snapshot, keeping the one chosen chosen.
  void Show(const DebugSnapshot& snapshot);

 private:
  void AddPoint();
  void DeletePoint();

  std::shared_ptr<DebuggerPaneContext> context_;
};
