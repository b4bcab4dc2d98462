// SPDX-License-Identifier: MIT
// The debugger window's breakpoints and watchpoints.
#include "shell/debugger/qt/points_pane_qt.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "debug/console.h"

using debugger_view::Hex;

// Lists the debugger's breakpoints and watchpoints and adds or deletes them. The buttons and the
// entry do not touch the list: they check the text, post the change to the host and ask for a
// snapshot, and Show then rebuilds the rows from the one it is given. Each row carries its point's
// id in the first column's user data, which DeletePoint reads to know what to delete and Show
// reads to keep the same point chosen across a rebuild.
PointsPane::PointsPane(std::shared_ptr<DebuggerPaneContext> context, QWidget* parent)
    : QWidget(parent), context_(std::move(context)) {
  Points = new QTreeWidget(this);
  Points->setObjectName(QStringLiteral("Points"));
  Points->setHeaderLabels({QStringLiteral("#"), QStringLiteral("Kind"), QStringLiteral("Where"), QStringLiteral("Condition"),
                           QStringLiteral("Hits")});
  Points->setRootIsDecorated(false);
  PointEntry = new QLineEdit(this);
  PointEntry->setObjectName(QStringLiteral("PointEntry"));
  PointEntry->setPlaceholderText(QStringLiteral("main  |  $1F00-$1F0F  |  sub if A==3 hits 2"));
  PointKind = new QComboBox(this);
  PointKind->setObjectName(QStringLiteral("PointKind"));
  // AddPoint goes by the position in this list, 0 to 3, not by the text, so the order here and the
  // tests there must change together.
  PointKind->addItems({QStringLiteral("Breakpoint"), QStringLiteral("Watch writes"), QStringLiteral("Watch reads"),
                       QStringLiteral("Watch reads and writes")});
  AddPointButton = new QPushButton(QStringLiteral("Add"), this);
  AddPointButton->setObjectName(QStringLiteral("AddPointButton"));
  DeletePointButton = new QPushButton(QStringLiteral("Delete"), this);
  DeletePointButton->setObjectName(QStringLiteral("DeletePointButton"));
  connect(AddPointButton, &QPushButton::clicked, this, &PointsPane::AddPoint);
  connect(PointEntry, &QLineEdit::returnPressed, this, &PointsPane::AddPoint);
  connect(DeletePointButton, &QPushButton::clicked, this, &PointsPane::DeletePoint);
  auto* layout = new QVBoxLayout(this);
  auto* entryRow = new QHBoxLayout;
  entryRow->addWidget(PointKind);
  entryRow->addWidget(PointEntry, 1);
  entryRow->addWidget(AddPointButton);
  entryRow->addWidget(DeletePointButton);
  layout->addLayout(entryRow);
  layout->addWidget(Points);
}

void PointsPane::AddPoint() {
  const std::string text = PointEntry->text().trimmed().toStdString();
  std::string why;
  const int kind = PointKind->currentIndex();
  // The kind decides how the text is read: a breakpoint takes one place with an optional condition
  // and hit count, a watchpoint takes a range. Both parsers run here against the pane's symbols,
  // so a mistake is reported at once and nothing is posted.
  if (kind == 0) {
    BreakpointSpec spec;
    if (!ParseBreakpointSpec(text, context_->symbols, spec, why)) {
      context_->message(QStringLiteral("Breakpoint: ") + QString::fromStdString(why));
      // Leaves before the entry is cleared, so the text can be corrected and tried again.
      return;
    }
    // Given by label, it follows its label across a reload or another cartridge's load.
    context_->host->Post(
        [spec](Debugger& d) { d.AddBreakpoint(spec.address, spec.condition, spec.stopAtHit, spec.label); });
  } else {
    uint32_t first = 0, last = 0;
    std::string firstLabel, lastLabel;
    if (!ParseWatchRange(text, context_->symbols, first, last, why, &firstLabel, &lastLabel)) {
      context_->message(QStringLiteral("Watchpoint: ") + QString::fromStdString(why));
      return;
    }
    // Positions 1 and 2 are writes and reads; what is left, 3, is both.
    const WatchKind watch = kind == 1 ? WatchKind::Write : kind == 2 ? WatchKind::Read : WatchKind::Both;
    // The labels go along with the addresses they gave. All of it is captured by value, since
    // these locals are gone once AddPoint returns.
    context_->host->Post([first, last, watch, firstLabel, lastLabel](Debugger& d) {
      d.AddWatchpoint(first, last, watch, firstLabel, lastLabel);
    });
  }
  // Reached only when the text was accepted, for either kind.
  PointEntry->clear();
  context_->host->RequestSnapshot();
}

void PointsPane::DeletePoint() {
  QTreeWidgetItem* item = Points->currentItem();
  // Nothing is chosen in an empty list or before the first choice.
  if (!item) return;
  const int id = item->data(0, Qt::UserRole).toInt();
  // One call serves both kinds, so the id is all that is needed and the row's kind need not be
  // looked at.
  context_->host->Post([id](Debugger& d) { d.Delete(id); });
  context_->host->RequestSnapshot();
}

void PointsPane::Show(const DebugSnapshot& snapshot) {
  // Read before clear(), which deletes the items; 0 stands for no choice.
  const int current = Points->currentItem() ? Points->currentItem()->data(0, Qt::UserRole).toInt() : 0;
  Points->clear();
  for (const Breakpoint& b : snapshot.breakpoints) {
    // One given by address and kept from the cartridge before says so: its place may
    // mean something else now.
    const QString kind = b.fromEarlierCartridge ? QStringLiteral("breakpoint (earlier cartridge)") : QStringLiteral("breakpoint");
    // Giving Points as the parent adds the row to the list. The condition's column also holds the
    // hit count to stop at: with 2 it ends in " hits 2", while 1, a stop at the first hit, adds
    // nothing.
    auto* item = new QTreeWidgetItem(Points, {QString::number(b.id), kind, context_->AddressText(b.address),
                                              QString::fromStdString(b.condition ? b.condition->Text() : std::string()) +
                                                  (b.stopAtHit > 1 ? QStringLiteral(" hits %1").arg(b.stopAtHit) : QString()),
                                              QString::number(b.hits)});
    item->setData(0, Qt::UserRole, b.id);
  }
  for (const Watchpoint& w : snapshot.watchpoints) {
    const QString kind = (w.kind == WatchKind::Read ? QStringLiteral("watch reads")
                          : w.kind == WatchKind::Write ? QStringLiteral("watch writes")
                                                       : QStringLiteral("watch reads and writes")) +
                         (w.fromEarlierCartridge ? QStringLiteral(" (earlier cartridge)") : QString());
    // A single address is shown once, as $01F00; a range shows both ends, as $01F00-$01F0F.
    const QString where = QStringLiteral("$") + Hex(w.first, 5) + (w.last != w.first ? QStringLiteral("-$") + Hex(w.last, 5) : QString());
    auto* item = new QTreeWidgetItem(Points, {QString::number(w.id), kind, where, QString(), QString::number(w.hits)});
    item->setData(0, Qt::UserRole, w.id);
  }
  // The ones the last load took away, a line each (their ids are gone: nothing to choose).
  for (const DroppedPoint& p : snapshot.droppedPoints) {
    auto* item = new QTreeWidgetItem(
        Points, {QString::number(p.id), p.breakpoint ? QStringLiteral("breakpoint dropped") : QStringLiteral("watchpoint dropped"),
                 QStringLiteral("no label '%1' in the cartridge loaded").arg(QString::fromStdString(p.label)), QString(),
                 QString()});
    item->setData(0, Qt::UserRole, 0);
    // Leaving out the selectable flag keeps the line readable but stops it from being selected
    // like a live point.
    item->setFlags(Qt::ItemIsEnabled);
  }
  for (int i = 0; i < Points->topLevelItemCount(); ++i) {
    // The rows are new objects after the rebuild, so the chosen point is found by its id and not
    // by its position, which shifts when a point before it goes. If that point has been deleted,
    // no row has its id.
    if (Points->topLevelItem(i)->data(0, Qt::UserRole).toInt() == current) Points->setCurrentItem(Points->topLevelItem(i));
  }
}
