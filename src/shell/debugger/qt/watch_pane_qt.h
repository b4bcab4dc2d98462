// SPDX-License-Identifier: MIT
// The debugger window's watch list: expressions of registers, labels and memory with
// their values after each stop, the ones that changed marked; a value that names memory
// can be edited while stopped. The list is the command line's "watch" (WatchList).
#pragma once

#include <QWidget>

#include <memory>
#include <optional>
#include <vector>

#include "shell/debugger/qt/debugger_pane_qt.h"

class QLineEdit;
class QMenu;
class QPoint;
class QPushButton;
class QTableWidget;

class WatchPane : public QWidget {
  Q_OBJECT

 public:
  WatchPane(std::shared_ptr<DebuggerPaneContext> context, QWidget* parent);

  QLineEdit* WatchEntryField;  // an expression to add
  QPushButton* AddWatchButton;
  QPushButton* DeleteWatchButton;
  QTableWidget* Watches;  // #, expression, value, at the stop before

  void Show(const DebugSnapshot& snapshot);
  // Adds text as a watch.
  void AddWatch(const QString& text);
  // The right-click menu's entries for the row or cell at pos (in the view's viewport).
  void FillContextMenu(QMenu& menu, const QPoint& pos);
  // The background of a watch whose value changed at the last stop.
  static const QColor ChangedColour;

 private:
  void ValueEdited(int row, int column);

  std::shared_ptr<DebuggerPaneContext> context_;
  bool filling_ = false;
  std::vector<std::optional<uint32_t>> memoryOf_;  // each row's address, where it names memory
};
