// SPDX-License-Identifier: MIT
// The debugger window's stack.
#include "shell/debugger/qt/stack_pane_qt.h"

#include <QFontDatabase>
#include <QHeaderView>
#include <QMenu>
#include <QTableWidget>
#include <QVBoxLayout>

using debugger_view::Hex;

// The table shows text only; the addresses behind its rows are in returns_, which Show refills
// together with the table. A click and the context menu both look up their row there, so the two
// must stay in the same order and of the same length.
StackPane::StackPane(std::shared_ptr<DebuggerPaneContext> context, QWidget* parent)
    : QWidget(parent), context_(std::move(context)) {
  Stack = new QTableWidget(0, 3, this);
  Stack->setObjectName(QStringLiteral("Stack"));
  Stack->setHorizontalHeaderLabels({QStringLiteral("On the stack at"), QStringLiteral("Returns to"), QStringLiteral("Called from")});
  Stack->verticalHeader()->hide();
  Stack->setEditTriggers(QAbstractItemView::NoEditTriggers);
  Stack->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  Stack->horizontalHeader()->setStretchLastSection(true);
  Stack->setSelectionBehavior(QAbstractItemView::SelectRows);
  // A click on a row shows where it returns to in the disassembly.
  connect(Stack, &QTableWidget::cellClicked, this, [this](int row, int) {
    // showInDisassembly may be unset, so it is tested before the call.
    if (row >= 0 && row < static_cast<int>(returns_.size()) && context_->showInDisassembly)
      context_->showInDisassembly(returns_[static_cast<std::size_t>(row)]);
  });
  Stack->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(Stack, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
    // Freed by WA_DeleteOnClose once it has been shown; an empty menu is not shown and has to be
    // deleted here.
    auto* menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    FillContextMenu(*menu, pos);
    if (menu->isEmpty()) delete menu;
    else menu->popup(Stack->viewport()->mapToGlobal(pos));
  });
  // The table fills the pane, edge to edge.
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(Stack);
}

void StackPane::FillContextMenu(QMenu& menu, const QPoint& pos) {
  const int row = Stack->rowAt(pos.y());
  // rowAt gives -1 below the last row; the menu then stays empty.
  if (row < 0 || row >= static_cast<int>(returns_.size())) return;
  context_->AddAddressActions(menu, returns_[static_cast<std::size_t>(row)], RunToHere | ToggleBreakpointHere | ShowInDisassembly);
}

void StackPane::Show(const DebugSnapshot& snapshot) {
  const std::vector<StackReturn>& frames = snapshot.stack;
  // Rebuilt from nothing for each snapshot, so no address of an earlier, deeper stack remains.
  returns_.clear();
  for (const StackReturn& f : frames) returns_.push_back(f.returnAddress);
  Stack->setRowCount(static_cast<int>(frames.size()));
  for (int r = 0; r < static_cast<int>(frames.size()); ++r) {
    const StackReturn& f = frames[static_cast<std::size_t>(r)];
    const QString texts[3] = {QStringLiteral("$") + Hex(f.stackAddress, 4), context_->AddressText(f.returnAddress),
                              context_->AddressText(f.callAddress)};
    // The table owns its items, and setItem deletes the one it replaces, so new items on each Show
    // do not pile up.
    for (int c = 0; c < 3; ++c) Stack->setItem(r, c, new QTableWidgetItem(texts[c]));
  }
}
