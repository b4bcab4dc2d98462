// SPDX-License-Identifier: MIT
// The debugger window's disassembly: the instructions from an address (around PC at a
// stop, or where the user asked), the labels between them, and a gutter that toggles each
// instruction's breakpoint.
#pragma once

#include <QString>
#include <QWidget>

#include <cstdint>
#include <memory>

#include "shell/debugger/qt/debugger_pane_qt.h"

class QLineEdit;
class QMenu;
class QPoint;
class QTableWidget;

class DisassemblyPane : public QWidget {
  Q_OBJECT

 public:
  DisassemblyPane(std::shared_ptr<DebuggerPaneContext> context, QWidget* parent);

  // The gutter, the address, the bytes, the instruction, and with the listing its source
  // line: the listing's line number and the text ("  98  LD B,#250"), the file in the
  // column's header ("Source (demo.lst)") and both in the cell's tip.
  QTableWidget* Disassembly;
  QLineEdit* DisassemblyAddress;  // disassemble from an address or a label (Ctrl+G)

  // Shows the instructions of snapshot.
  void Show(std::shared_ptr<const DebugSnapshot> snapshot);
  // The rows: the address of an instruction row, or -1 for a label row.
  int64_t RowAddress(int row) const;
  int RowOf(uint32_t address) const;
  // The machine runs again: the view follows PC from the next stop on, wherever the user
  // had put it.
  void FollowPc() { viewChosen_ = false; }
  // The width at which the gutter, the address, the bytes and the instruction are whole.
  int WholeWidth() const;
  // Disassembles from address (another view's "Show in Disassembly").
  void ShowAt(uint32_t address);
  // The right-click menu's entries for the row or cell at pos (in the view's viewport).
  void FillContextMenu(QMenu& menu, const QPoint& pos);
  // The listing's file name, for the source column's header and tips.
  void SetListingName(const QString& name);

 private:
  void Clicked(int row, int column);
  void GoTo();
  void Fill();

  std::shared_ptr<DebuggerPaneContext> context_;
  std::shared_ptr<const DebugSnapshot> snapshot_;
  uint32_t viewStart_ = 0, viewEnd_ = 0;  // the address range shown
  bool viewChosen_ = false;
  QString listingName_ = QStringLiteral("listing");  // the user chose where it starts (kept until the next stop)
};
