// SPDX-License-Identifier: MIT
// The debugger window's I/O registers.
#include "shell/debugger/qt/io_pane_qt.h"

#include <QFontDatabase>
#include <QHeaderView>
#include <QTableWidget>
#include <QVBoxLayout>

using debugger_view::Hex;
using debugger_view::ParseHex;

// Lists the machine's I/O registers in a five-column table, a row for each register in the
// snapshot, and turns an edit of a value cell into an "io" command for the host. Show writes the
// cells and ValueEdited hears of each change to them, so the two share filling_, which keeps
// Show's own writes from being taken for the user's. An edit does not settle the cell's content:
// it ends by asking the host for a snapshot, and the cells are rewritten when one reaches Show.
IoPane::IoPane(std::shared_ptr<DebuggerPaneContext> context, QWidget* parent)
    : QWidget(parent), context_(std::move(context)) {
  IoRegisterTable = new QTableWidget(0, 5, this);
  IoRegisterTable->setObjectName(QStringLiteral("IoRegisterTable"));
  IoRegisterTable->setHorizontalHeaderLabels({QStringLiteral("Address"), QStringLiteral("Name"), QStringLiteral("Value"),
                                              QStringLiteral("Group"), QStringLiteral("Meaning")});
  IoRegisterTable->verticalHeader()->hide();
  IoRegisterTable->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  IoRegisterTable->horizontalHeader()->setStretchLastSection(true);
  const QFontMetrics metrics(IoRegisterTable->font());
  IoRegisterTable->setColumnWidth(0, metrics.horizontalAdvance(QStringLiteral("$0000")) + 12);
  IoRegisterTable->setColumnWidth(1, metrics.horizontalAdvance(QStringLiteral("TIMER24_CTRL_")) + 12);
  IoRegisterTable->setColumnWidth(2, metrics.horizontalAdvance(QStringLiteral("Value")) + 16);
  IoRegisterTable->setColumnWidth(3, metrics.horizontalAdvance(QStringLiteral("LCD controller")) + 12);
  IoRegisterTable->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed);
  IoRegisterTable->setSelectionBehavior(QAbstractItemView::SelectRows);
  connect(IoRegisterTable, &QTableWidget::cellChanged, this, &IoPane::ValueEdited);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(IoRegisterTable);
}

void IoPane::ValueEdited(int row, int column) {
  // Column 2 is the value, the one column an edit can come from. The name in column 1 goes into
  // the command, so a row that has no name item yet is left alone.
  if (filling_ || column != 2 || !IoRegisterTable->item(row, 1)) return;
  const QString typed = IoRegisterTable->item(row, 2)->text();
  std::optional<uint32_t> value = ParseHex(typed);
  // Typing 1F sends the register's name followed by $1F; typing 100 parses but is above 0xFF, so
  // it only gives the message.
  if (!value || *value > 0xFF) {
    context_->message(QStringLiteral("I/O: '%1' is not a hex byte").arg(typed));
  } else {
    context_->host->Execute("io " + IoRegisterTable->item(row, 1)->text().toStdString() + " $" +
                            Hex(*value, 2).toStdString());
  }
  // Asked for after a refused entry too, so that the rejected text does not stay in the cell as if
  // it were the register's value.
  context_->host->RequestSnapshot();  // the register as it is now
}

void IoPane::Show(const DebugSnapshot& snapshot) {
  filling_ = true;
  IoRegisterTable->setRowCount(static_cast<int>(snapshot.io.size()));
  for (int r = 0; r < IoRegisterTable->rowCount(); ++r) {
    const IoRegisterRow& row = snapshot.io[static_cast<std::size_t>(r)];
    const QString texts[5] = {QStringLiteral("$") + Hex(row.reg.address, 4), QString::fromLatin1(row.reg.name),
                              Hex(row.value, 2), QString::fromLatin1(row.reg.group),
                              QString::fromStdString(row.meaning) +
                                  (row.reg.writable ? QString() : QStringLiteral(" (read only)"))};
    for (int c = 0; c < 5; ++c) {
      QTableWidgetItem* item = IoRegisterTable->item(r, c);
      // Rows added by setRowCount start with no items. Items from an earlier snapshot are reused,
      // so a refresh rewrites the cells in place.
      if (!item) {
        item = new QTableWidgetItem;
        IoRegisterTable->setItem(r, c, item);
      }
      item->setText(texts[c]);
      Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
      if (c == 2 && row.reg.writable && snapshot.stopped) flags |= Qt::ItemIsEditable;
      // Setting the flags emits cellChanged just as setting the text does, so this too has to
      // happen before filling_ is cleared.
      item->setFlags(flags);
    }
  }
  filling_ = false;
}
