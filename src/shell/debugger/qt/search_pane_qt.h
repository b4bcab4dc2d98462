// SPDX-License-Identifier: MIT
// The debugger window's memory search, as a cheat search goes: find a byte, a 16-bit
// value or a text, run, then narrow the results by how their values moved; a result
// becomes a watch. The searching is the command line's "find" (MemorySearch).
#pragma once

#include <QWidget>

#include <memory>

#include "shell/debugger/qt/debugger_pane_qt.h"

class QComboBox;
class QMenu;
class QPoint;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;

class SearchPane : public QWidget {
  Q_OBJECT

 public:
  SearchPane(std::shared_ptr<DebuggerPaneContext> context, QWidget* parent);

  QComboBox* SearchKindBox;    // Byte, 16-bit value, Text
  QLineEdit* SearchValue;      // the value or text; empty: every place (byte, word)
  QLineEdit* SearchRange;      // ADDR-END, or empty for RAM
  QPushButton* FindButton;
  QComboBox* NarrowKind;       // Changed, Unchanged, Increased, Decreased, Equal to
  QLineEdit* NarrowValue;      // for Equal to
  QPushButton* NarrowButton;
  QPushButton* WatchResultButton;  // the chosen result becomes a watch
  QLabel* SearchCount;
  QTableWidget* SearchResults;  // #, address, value now, at the step before

  void Show(const DebugSnapshot& snapshot);
  // The address of a result row, or nothing.
  std::optional<uint32_t> RowAddress(int row) const;
  // Makes result `row` (from 0) a watch.
  void WatchResult(int row);
  // The right-click menu's entries for the row or cell at pos (in the view's viewport).
  void FillContextMenu(QMenu& menu, const QPoint& pos);

 private:
  void Find();
  void Narrow();

  std::shared_ptr<DebuggerPaneContext> context_;
};
