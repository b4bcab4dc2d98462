// SPDX-License-Identifier: MIT
// The debugger window's watch list.
#include "shell/debugger/qt/watch_pane_qt.h"

#include <QFontDatabase>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

using debugger_view::Hex;
using debugger_view::ParseHex;

// Keeps a table of watches in step with snapshots and turns the user's edits into debugger command
// lines. Adding, deleting and editing run a "watch" command on the host and then request a
// snapshot; the table itself is rewritten in Show, when a snapshot is handed in. Show also fills
// memoryOf_, which the context menu reads by row, and holds filling_ set so that its own writes to
// cells are not taken for edits.
const QColor WatchPane::ChangedColour(0xFF, 0xC8, 0xC8);

WatchPane::WatchPane(std::shared_ptr<DebuggerPaneContext> context, QWidget* parent)
    : QWidget(parent), context_(std::move(context)) {
  WatchEntryField = new QLineEdit(this);
  WatchEntryField->setObjectName(QStringLiteral("WatchEntryField"));
  WatchEntryField->setPlaceholderText(QStringLiteral("[CONTRAST]  |  HL+2  |  word [$1F10]"));
  AddWatchButton = new QPushButton(QStringLiteral("Add"), this);
  AddWatchButton->setObjectName(QStringLiteral("AddWatchButton"));
  DeleteWatchButton = new QPushButton(QStringLiteral("Delete"), this);
  DeleteWatchButton->setObjectName(QStringLiteral("DeleteWatchButton"));
  Watches = new QTableWidget(0, 4, this);
  Watches->setObjectName(QStringLiteral("Watches"));
  Watches->setHorizontalHeaderLabels(
      {QStringLiteral("#"), QStringLiteral("Expression"), QStringLiteral("Value"), QStringLiteral("Was")});
  Watches->verticalHeader()->hide();
  Watches->setSelectionBehavior(QAbstractItemView::SelectRows);
  Watches->setSelectionMode(QAbstractItemView::SingleSelection);
  Watches->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  Watches->horizontalHeader()->setStretchLastSection(true);
  const QFontMetrics metrics(Watches->font());
  Watches->setColumnWidth(0, metrics.horizontalAdvance(QStringLiteral("000")) + 12);
  Watches->setColumnWidth(1, metrics.horizontalAdvance(QStringLiteral("word [CURSOR_X]+2")) + 24);
  Watches->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed);
  connect(AddWatchButton, &QPushButton::clicked, this, [this] { AddWatch(WatchEntryField->text()); });
  connect(WatchEntryField, &QLineEdit::returnPressed, this, [this] { AddWatch(WatchEntryField->text()); });
  connect(DeleteWatchButton, &QPushButton::clicked, this, [this] {
    const int row = Watches->currentRow();
    // No row is current in an empty table, and a row without an id cell has nothing to delete.
    if (row < 0 || !Watches->item(row, 0)) return;
    // The command takes the watch's id from column 0, which need not equal the row number.
    context_->host->Execute("watch del " + Watches->item(row, 0)->text().toStdString());
    context_->host->RequestSnapshot();
  });
  // cellChanged also fires when the program changes an item, so ValueEdited has to tell the two
  // apart by filling_.
  connect(Watches, &QTableWidget::cellChanged, this, &WatchPane::ValueEdited);
  Watches->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(Watches, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
    auto* menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    FillContextMenu(*menu, pos);
    // popup returns at once, so the menu lives on the heap and deletes itself when it closes. An
    // empty menu is never shown and so never closes: it is deleted here.
    if (menu->isEmpty()) delete menu;
    else menu->popup(Watches->viewport()->mapToGlobal(pos));
  });
  auto* entryRow = new QHBoxLayout;
  entryRow->addWidget(WatchEntryField, 1);
  entryRow->addWidget(AddWatchButton);
  entryRow->addWidget(DeleteWatchButton);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(entryRow);
  layout->addWidget(Watches, 1);
}

void WatchPane::FillContextMenu(QMenu& menu, const QPoint& pos) {
  const int row = Watches->rowAt(pos.y());
  // rowAt gives -1 below the last row. A row whose watch names no memory, or has no value, holds
  // nullopt and gets no entries.
  if (row < 0 || row >= static_cast<int>(memoryOf_.size()) || !memoryOf_[static_cast<std::size_t>(row)]) return;
  Watches->setCurrentCell(row, 1);
  context_->AddAddressActions(menu, *memoryOf_[static_cast<std::size_t>(row)], ShowInMemory);
}

void WatchPane::AddWatch(const QString& text) {
  const QString expression = text.trimmed();
  if (expression.isEmpty()) return;
  // The whole line is the expression: it cannot become another command.
  context_->host->Execute("watch " + expression.toStdString());
  context_->host->RequestSnapshot();
  // The field is cleared when it holds the text just added; a call with some other text leaves
  // what the user is typing.
  if (text == WatchEntryField->text()) WatchEntryField->clear();
}

void WatchPane::ValueEdited(int row, int column) {
  // Column 2 is the value. The id cell is needed to name the watch in the command.
  if (filling_ || column != 2 || !Watches->item(row, 0)) return;
  const QString typed = Watches->item(row, 2)->text();
  std::optional<uint32_t> value = ParseHex(typed);
  if (!value) {
    context_->message(QStringLiteral("Watch: '%1' is not a hex value").arg(typed));
    context_->host->RequestSnapshot();  // the value as it is comes back
    return;
  }
  context_->host->Execute("watch set " + Watches->item(row, 0)->text().toStdString() + " $" + Hex(*value, 1).toStdString());
  context_->host->RequestSnapshot();
}

void WatchPane::Show(const DebugSnapshot& snapshot) {
  // Each setText, setFlags or setBackground below can emit cellChanged; without the flag,
  // refreshed values would be sent back as "watch set" commands.
  filling_ = true;
  // Rebuilt in the order of snapshot.watches, which is also the row order, so one index serves
  // both.
  memoryOf_.clear();
  for (const WatchEntry& w : snapshot.watches)
    memoryOf_.push_back(w.namesMemory && w.value ? std::optional<uint32_t>(w.address) : std::nullopt);
  Watches->setRowCount(static_cast<int>(snapshot.watches.size()));
  for (int r = 0; r < Watches->rowCount(); ++r) {
    const WatchEntry& w = snapshot.watches[static_cast<std::size_t>(r)];
    // A watch without a parsed expression has no width of its own and gets two digits.
    const int digits = w.expression ? w.expression->digits() : 2;
    const QString value = w.value ? QStringLiteral("%1").arg(Hex(*w.value, digits)) : QString::fromStdString(w.error);
    const QString was = w.changed() ? QStringLiteral("%1").arg(Hex(*w.previous, digits)) : QString();
    const QString texts[4] = {QString::number(w.id), QString::fromStdString(w.text), value, was};
    for (int c = 0; c < 4; ++c) {
      QTableWidgetItem* item = Watches->item(r, c);
      // Rows added by setRowCount start without items; existing items are reused, so a refresh
      // does not replace them.
      if (!item) {
        item = new QTableWidgetItem;
        Watches->setItem(r, c, item);
      }
      item->setText(texts[c]);
      // The value is edited where it names memory, while stopped.
      Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
      if (c == 2 && w.namesMemory && w.value && snapshot.stopped) flags |= Qt::ItemIsEditable;
      item->setFlags(flags);
      // The empty brush is needed as well: it takes the mark off a reused cell whose watch did not
      // change this time.
      item->setBackground(snapshot.stopped && w.changed() ? QBrush(ChangedColour) : QBrush());
      if (c == 2) item->setToolTip(w.namesMemory ? QStringLiteral("$%1").arg(Hex(w.address, 5)) : QString());
    }
  }
  filling_ = false;
}
