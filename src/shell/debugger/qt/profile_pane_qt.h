// SPDX-License-Identifier: MIT
// The debugger window's profile: while its box is on, the instructions run over the last
// N frames per label (per 256-byte block below every label, or without labels), most
// first, with each one's share of the work (Profiler and BuildProfile of the core).
#pragma once

#include <QWidget>

#include <memory>

#include "shell/debugger/qt/debugger_pane_qt.h"

class QCheckBox;
class QLabel;
class QMenu;
class QPoint;
class QSpinBox;
class QTableWidget;

class ProfilePane : public QWidget {
  Q_OBJECT

 public:
  ProfilePane(std::shared_ptr<DebuggerPaneContext> context, QWidget* parent);

  QCheckBox* ProfileBox;     // counting on or off
  QSpinBox* ProfileFrames;   // over the last N frames
  QLabel* ProfileSummary;
  QTableWidget* Profile;     // share, instructions, where

  void Show(const DebugSnapshot& snapshot);
  // The address of a row's label or block, or nothing.
  std::optional<uint32_t> RowAddress(int row) const;
  // The right-click menu's entries for the row or cell at pos (in the view's viewport).
  void FillContextMenu(QMenu& menu, const QPoint& pos);

 private:
  void Aim();

  std::shared_ptr<DebuggerPaneContext> context_;
};
