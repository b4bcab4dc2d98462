// SPDX-License-Identifier: MIT
// The debugger window's stack.
#include "shell/debugger/qt/stack_pane_qt.h"

#include <QFontDatabase>
#include <QHeaderView>
#include <QTableWidget>
#include <QVBoxLayout>

using debugger_view::Hex;

StackPane::StackPane(std::shared_ptr<DebuggerPaneContext> context, QWidget* parent)
    : QWidget(parent), context_(std::move(context)) {
  Stack = new QTableWidget(0, 3, this);
  Stack->setObjectName(QStringLiteral("Stack"));
  Stack->setHorizontalHeaderLabels({QStringLiteral("On the stack at"), QStringLiteral("Returns to"), QStringLiteral("Called from")});
  Stack->verticalHeader()->hide();
  Stack->setEditTriggers(QAbstractItemView::NoEditTriggers);
  Stack->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  Stack->horizontalHeader()->setStretchLastSection(true);
  // The table fills the pane, edge to edge.
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(Stack);
}

void StackPane::Show(const DebugSnapshot& snapshot) {
  const std::vector<StackReturn>& frames = snapshot.stack;
  Stack->setRowCount(static_cast<int>(frames.size()));
  for (int r = 0; r < static_cast<int>(frames.size()); ++r) {
    const StackReturn& f = frames[static_cast<std::size_t>(r)];
    const QString texts[3] = {QStringLiteral("$") + Hex(f.stackAddress, 4), context_->AddressText(f.returnAddress),
                              context_->AddressText(f.callAddress)};
    for (int c = 0; c < 3; ++c) Stack->setItem(r, c, new QTableWidgetItem(texts[c]));
  }
}
