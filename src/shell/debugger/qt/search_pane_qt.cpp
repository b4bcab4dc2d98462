// SPDX-License-Identifier: MIT
// The debugger window's memory search.
#include "shell/debugger/qt/search_pane_qt.h"

#include <QComboBox>
#include <QFontDatabase>
#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include "debug/console.h"

using debugger_view::Hex;

namespace {

// One word of a command line, or nothing (with why) when the text would be more than one:
// what is typed fills a place of the command, never adds words to it.
std::optional<std::string> OneWord(const QString& text, const char* what, QString& why) {
  // Blanks at the ends are dropped, so " 31 " gives "31", while "31 in" is refused. Empty input
  // gives an empty string, not nullopt; the callers decide whether a missing value is allowed.
  const QString t = text.trimmed();
  for (QChar c : t) {
    if (c.isSpace() || c == QLatin1Char('"')) {
      why = QStringLiteral("%1: one word, without blanks or quotes").arg(QLatin1String(what));
      return std::nullopt;
    }
  }
  return t.toStdString();
}

}  // namespace

// Searching is done by sending command lines: Find, Narrow and WatchResult each compose one,
// execute it on the host and request a snapshot, and Show then displays the results that come
// back. The pane keeps no results of its own beyond the table, whose items carry each address
// under Qt::UserRole for RowAddress.
SearchPane::SearchPane(std::shared_ptr<DebuggerPaneContext> context, QWidget* parent)
    : QWidget(parent), context_(std::move(context)) {
  auto named = [](QWidget* w, const char* name) {
    w->setObjectName(QLatin1String(name));
    return w;
  };
  SearchKindBox = new QComboBox(this);
  named(SearchKindBox, "SearchKindBox");
  // Find goes by the index, 0 for a byte and 2 for a text, so reordering these entries changes
  // which command is sent.
  SearchKindBox->addItems({QStringLiteral("Byte"), QStringLiteral("16-bit value"), QStringLiteral("Text")});
  SearchValue = new QLineEdit(this);
  named(SearchValue, "SearchValue");
  SearchValue->setPlaceholderText(QStringLiteral("31, $1F or a text; empty: every place"));
  SearchRange = new QLineEdit(this);
  named(SearchRange, "SearchRange");
  SearchRange->setPlaceholderText(QStringLiteral("in RAM, or $1000-$10FF"));
  FindButton = new QPushButton(QStringLiteral("&Find"), this);
  named(FindButton, "FindButton");
  NarrowKind = new QComboBox(this);
  named(NarrowKind, "NarrowKind");
  // Narrow uses the index to pick from its Words array and treats 4 as Equal to; both lists must
  // keep the same order.
  NarrowKind->addItems({QStringLiteral("Changed"), QStringLiteral("Unchanged"), QStringLiteral("Increased"),
                        QStringLiteral("Decreased"), QStringLiteral("Equal to")});
  NarrowValue = new QLineEdit(this);
  named(NarrowValue, "NarrowValue");
  NarrowValue->setPlaceholderText(QStringLiteral("the value, for Equal to"));
  NarrowButton = new QPushButton(QStringLiteral("&Narrow"), this);
  named(NarrowButton, "NarrowButton");
  WatchResultButton = new QPushButton(QStringLiteral("Watc&h"), this);
  named(WatchResultButton, "WatchResultButton");
  WatchResultButton->setToolTip(QStringLiteral("The chosen result becomes a watch"));
  SearchCount = new QLabel(QStringLiteral("No search yet"), this);
  named(SearchCount, "SearchCount");
  SearchResults = new QTableWidget(0, 4, this);
  named(SearchResults, "SearchResults");
  SearchResults->setHorizontalHeaderLabels(
      {QStringLiteral("#"), QStringLiteral("Address"), QStringLiteral("Value"), QStringLiteral("Was")});
  SearchResults->verticalHeader()->hide();
  SearchResults->setEditTriggers(QAbstractItemView::NoEditTriggers);
  SearchResults->setSelectionBehavior(QAbstractItemView::SelectRows);
  SearchResults->setSelectionMode(QAbstractItemView::SingleSelection);
  SearchResults->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  SearchResults->horizontalHeader()->setStretchLastSection(true);
  // Room for an address with its data label, and a word with its decimal.
  const QFontMetrics metrics(SearchResults->font());
  SearchResults->setColumnWidth(0, metrics.horizontalAdvance(QStringLiteral("00000")) + 12);
  SearchResults->setColumnWidth(1, metrics.horizontalAdvance(QStringLiteral("$00000 (CURSOR_X+$FF)")) + 12);
  SearchResults->setColumnWidth(2, metrics.horizontalAdvance(QStringLiteral("$0000 (65535)")) + 12);

  connect(FindButton, &QPushButton::clicked, this, &SearchPane::Find);
  connect(SearchValue, &QLineEdit::returnPressed, this, &SearchPane::Find);
  connect(NarrowButton, &QPushButton::clicked, this, &SearchPane::Narrow);
  connect(NarrowValue, &QLineEdit::returnPressed, this, &SearchPane::Narrow);
  // With no row chosen currentRow is -1, which WatchResult answers with a message.
  connect(WatchResultButton, &QPushButton::clicked, this, [this] { WatchResult(SearchResults->currentRow()); });
  connect(SearchResults, &QTableWidget::cellDoubleClicked, this, [this](int row, int) { WatchResult(row); });
  SearchResults->setContextMenuPolicy(Qt::CustomContextMenu);
  // The menu outlives this handler because popup does not wait. It frees itself on closing, except
  // when it is empty and so not shown; then it is deleted here.
  connect(SearchResults, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
    auto* menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    FillContextMenu(*menu, pos);
    if (menu->isEmpty()) delete menu;
    else menu->popup(SearchResults->viewport()->mapToGlobal(pos));
  });

  auto* grid = new QGridLayout;
  grid->addWidget(SearchKindBox, 0, 0);
  grid->addWidget(SearchValue, 0, 1);
  grid->addWidget(SearchRange, 0, 2);
  grid->addWidget(FindButton, 0, 3);
  grid->addWidget(NarrowKind, 1, 0);
  grid->addWidget(NarrowValue, 1, 1);
  grid->addWidget(NarrowButton, 1, 3);
  grid->setColumnStretch(1, 2);
  grid->setColumnStretch(2, 1);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(grid);
  auto* countRow = new QHBoxLayout;
  countRow->addWidget(SearchCount, 1);
  countRow->addWidget(WatchResultButton);
  layout->addLayout(countRow);
  layout->addWidget(SearchResults, 1);
}

// Turns the fields into one command: Byte with 31 and the range $1000-$10FF gives "find byte 31 in
// $1000-$10FF". Bad input ends in a message before anything is executed, so the previous results
// stay.
void SearchPane::Find() {
  QString why;
  std::string line;
  const int kind = SearchKindBox->currentIndex();
  // A text may hold blanks, and those at its ends count, so it is quoted instead of passed through
  // OneWord. A quote inside it would end the quoted part early and is refused, as is an empty
  // text.
  if (kind == 2) {
    const QString text = SearchValue->text();
    if (text.isEmpty() || text.contains(QLatin1Char('"'))) {
      context_->message(QStringLiteral("Search: a text to find, without '\"'"));
      return;
    }
    line = "find text \"" + text.toStdString() + "\"";
  } else {
    std::optional<std::string> value = OneWord(SearchValue->text(), "the value", why);
    if (!value) {
      context_->message(QStringLiteral("Search: ") + why);
      return;
    }
    // An empty value is allowed for bytes and words and adds nothing, not even a blank: the
    // command is then just "find byte" or "find word".
    line = std::string(kind == 0 ? "find byte" : "find word") + (value->empty() ? "" : " " + *value);
  }
  // The range must be typed without blanks: "$1000 - $10FF" is refused, since its parts would
  // become separate words. An empty range leaves out the "in" part.
  std::optional<std::string> range = OneWord(SearchRange->text(), "the range", why);
  if (!range) {
    context_->message(QStringLiteral("Search: ") + why);
    return;
  }
  if (!range->empty()) line += " in " + *range;
  context_->host->Execute(line);
  context_->host->RequestSnapshot();
}

void SearchPane::Narrow() {
  // Indexed by NarrowKind's current entry, so the order must match the items added in the
  // constructor.
  static const char* const Words[] = {"changed", "unchanged", "increased", "decreased", "equal"};
  std::string line = std::string("find ") + Words[NarrowKind->currentIndex()];
  if (NarrowKind->currentIndex() == 4) {
    QString why;
    std::optional<std::string> value = OneWord(NarrowValue->text(), "the value", why);
    // Two failures meet here: OneWord refused the text and set why, or the text was empty, which
    // OneWord accepts but Equal to cannot use.
    if (!value || value->empty()) {
      context_->message(QStringLiteral("Search: ") + (value ? QStringLiteral("Equal to needs a value") : why));
      return;
    }
    line += " " + *value;
  }
  context_->host->Execute(line);
  context_->host->RequestSnapshot();
}

void SearchPane::WatchResult(int row) {
  if (row < 0 || row >= SearchResults->rowCount()) {
    context_->message(QStringLiteral("Search: choose a result to watch"));
    return;
  }
  // The command counts from 1, like the # column: row 0 sends "find watch 1". This relies on Show
  // keeping the rows in the order of the snapshot's results.
  context_->host->Execute("find watch " + std::to_string(row + 1));
  context_->host->RequestSnapshot();
}

void SearchPane::FillContextMenu(QMenu& menu, const QPoint& pos) {
  const int row = SearchResults->rowAt(pos.y());
  const std::optional<uint32_t> address = RowAddress(row);
  // A click below the last row adds no entries, and the caller deletes the empty menu.
  if (!address) return;
  // Moves the highlight to the clicked row, so it marks the result that the menu's entries act on.
  SearchResults->setCurrentCell(row, 0);
  // The result as the search sees it (a byte, a word, a text's first byte).
  menu.addAction(QStringLiteral("Watch This"), this, [this, row] { WatchResult(row); });
  context_->AddAddressActions(menu, *address, ShowInMemory);
}

std::optional<uint32_t> SearchPane::RowAddress(int row) const {
  // Covers the -1 that rowAt gives outside the rows, and a cell that has no item yet.
  if (row < 0 || row >= SearchResults->rowCount() || !SearchResults->item(row, 1)) return std::nullopt;
  return static_cast<uint32_t>(SearchResults->item(row, 1)->data(Qt::UserRole).toUInt());
}

void SearchPane::Show(const DebugSnapshot& snapshot) {
  if (!snapshot.searching) {
    SearchCount->setText(QStringLiteral("No search yet"));
    SearchResults->setRowCount(0);
    return;
  }
  const std::size_t count = snapshot.searchCount;
  QString said = QStringLiteral("%1 result%2").arg(count).arg(count == 1 ? QString() : QStringLiteral("s"));
  // When the snapshot lists fewer results than were counted, the label says so: 5000 counted and
  // 200 listed gives "5000 results, the first 200 shown".
  if (snapshot.searchResults.size() < count) said += QStringLiteral(", the first %1 shown").arg(snapshot.searchResults.size());
  SearchCount->setText(said);
  // Words take four hex digits; bytes and texts take two.
  const int digits = snapshot.searchKind == SearchKind::Word ? 4 : 2;
  // Remembered before the row count changes, because removing rows can move or clear the current
  // cell.
  const int current = SearchResults->currentRow();
  SearchResults->setRowCount(static_cast<int>(snapshot.searchResults.size()));
  for (int r = 0; r < SearchResults->rowCount(); ++r) {
    const SearchResult& result = snapshot.searchResults[static_cast<std::size_t>(r)];
    // A byte of 0x1F reads "$1F (31)". The last column stays blank when previous equals value, so
    // it is filled just for results where the two differ.
    const QString texts[4] = {
        QString::number(r + 1), QString::fromStdString(DataAddressWithLabel(result.address, context_->symbols)),
        QStringLiteral("$%1 (%2)").arg(Hex(result.now, digits)).arg(result.now),
        result.previous != result.value ? QStringLiteral("$%1").arg(Hex(result.previous, digits)) : QString()};
    for (int c = 0; c < 4; ++c) {
      QTableWidgetItem* item = SearchResults->item(r, c);
      // Rows added by setRowCount start with null cells; older rows keep their items and get new
      // text and a new address.
      if (!item) {
        item = new QTableWidgetItem;
        SearchResults->setItem(r, c, item);
      }
      item->setText(texts[c]);
      item->setData(Qt::UserRole, result.address);
    }
  }
  // Restores the row by its number, not its address, so after a narrowing the same row may hold
  // another result. A row past the new end is not restored.
  if (current >= 0 && current < SearchResults->rowCount()) SearchResults->setCurrentCell(current, 0);
}
