// SPDX-License-Identifier: MIT
// The debugger window's disassembly.
#include "shell/debugger/qt/disassembly_pane_qt.h"

#include <QFontDatabase>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QScrollBar>
#include <QShortcut>
#include <QTableWidget>
#include <QVBoxLayout>

#include <span>
#include <vector>

#include "debug/disassembler.h"

using debugger_view::Hex;

namespace {

// Instructions the disassembly shows from its first address.
constexpr int DisassemblyLines = 48;
// The characters of the instruction column that are kept whole: the indent and a long
// instruction with a local label ("    CARL contrast_keys.apply").
constexpr int InstructionCharacters = 36;
// The column of the source lines.
constexpr int SourceColumn = 4;

}  // namespace

DisassemblyPane::DisassemblyPane(std::shared_ptr<DebuggerPaneContext> context, QWidget* parent)
    : QWidget(parent), context_(std::move(context)) {
  const QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
  // A gutter column to click for breakpoints.
  Disassembly = new QTableWidget(0, 5, this);
  Disassembly->setObjectName(QStringLiteral("Disassembly"));
  Disassembly->setHorizontalHeaderLabels({QString(), QStringLiteral("Address"), QStringLiteral("Bytes"), QStringLiteral("Instruction"),
                                          QStringLiteral("Source")});
  Disassembly->verticalHeader()->hide();
  Disassembly->setEditTriggers(QAbstractItemView::NoEditTriggers);
  Disassembly->setSelectionBehavior(QAbstractItemView::SelectRows);
  Disassembly->setSelectionMode(QAbstractItemView::SingleSelection);
  Disassembly->setShowGrid(false);
  Disassembly->setFont(fixed);
  Disassembly->horizontalHeader()->setStretchLastSection(true);
  Disassembly->setTextElideMode(Qt::ElideNone);
  Disassembly->setWordWrap(false);
  const int digit = QFontMetrics(fixed).horizontalAdvance(QLatin1Char('0'));
  Disassembly->setColumnWidth(0, 22);
  Disassembly->setColumnWidth(1, 7 * digit);
  Disassembly->setColumnWidth(2, 13 * digit);
  // The source column (the listing's line beside each instruction) shows only with a
  // listing; the instruction column is then kept whole before it.
  Disassembly->setColumnWidth(3, InstructionCharacters * digit + 12);
  Disassembly->setColumnHidden(SourceColumn, true);
  Disassembly->verticalHeader()->setDefaultSectionSize(QFontMetrics(fixed).height() + 4);
  connect(Disassembly, &QTableWidget::cellClicked, this, &DisassemblyPane::Clicked);
  Disassembly->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(Disassembly, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
    auto* menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    FillContextMenu(*menu, pos);
    if (menu->isEmpty()) delete menu;
    else menu->popup(Disassembly->viewport()->mapToGlobal(pos));
  });
  DisassemblyAddress = new QLineEdit(this);
  DisassemblyAddress->setObjectName(QStringLiteral("DisassemblyAddress"));
  DisassemblyAddress->setPlaceholderText(QStringLiteral("Disassemble from an address ($9A) or a label (Ctrl+G)"));
  connect(DisassemblyAddress, &QLineEdit::returnPressed, this, &DisassemblyPane::GoTo);
  auto* goTo = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_G), this);
  goTo->setContext(Qt::WindowShortcut);
  connect(goTo, &QShortcut::activated, this, [this] {
    DisassemblyAddress->setFocus(Qt::ShortcutFocusReason);
    DisassemblyAddress->selectAll();
  });
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(DisassemblyAddress);
  layout->addWidget(Disassembly, 1);
}

void DisassemblyPane::Clicked(int row, int column) {
  if (column != 0) return;
  // The gutter toggles the line's breakpoint; it does not pick the line for Run to Cursor.
  Disassembly->clearSelection();
  const int64_t address = RowAddress(row);
  if (address < 0) return;
  context_->host->ToggleBreakpoint(static_cast<uint32_t>(address));
  context_->host->RequestSnapshot();
}

void DisassemblyPane::GoTo() {
  std::optional<uint32_t> address = context_->AddressTyped(DisassemblyAddress, QStringLiteral("Disassembly"));
  if (!address) return;
  viewStart_ = *address;
  viewChosen_ = true;
  if (snapshot_) Fill();
  Disassembly->scrollToTop();
}

void DisassemblyPane::FillContextMenu(QMenu& menu, const QPoint& pos) {
  const int64_t address = RowAddress(Disassembly->rowAt(pos.y()));
  if (address < 0) return;
  Disassembly->setCurrentCell(Disassembly->rowAt(pos.y()), 1);
  context_->AddAddressActions(menu, static_cast<uint32_t>(address), RunToHere | ToggleBreakpointHere | ShowInMemory);
}

void DisassemblyPane::ShowAt(uint32_t address) {
  viewStart_ = address;
  viewChosen_ = true;
  if (snapshot_) Fill();
  Disassembly->scrollToTop();
  const int row = RowOf(address);
  if (row >= 0) Disassembly->setCurrentCell(row, 1);
}

int DisassemblyPane::WholeWidth() const {
  const int digit = QFontMetrics(Disassembly->font()).horizontalAdvance(QLatin1Char('0'));
  int width = 2 * Disassembly->frameWidth() + Disassembly->verticalScrollBar()->sizeHint().width() +
              InstructionCharacters * digit + 12;
  for (int c = 0; c < 3; ++c) width += Disassembly->columnWidth(c);
  return width;
}

int64_t DisassemblyPane::RowAddress(int row) const {
  if (row < 0 || row >= Disassembly->rowCount()) return -1;
  QTableWidgetItem* item = Disassembly->item(row, 1);
  return item ? item->data(Qt::UserRole).toLongLong() : -1;
}

int DisassemblyPane::RowOf(uint32_t address) const {
  for (int row = 0; row < Disassembly->rowCount(); ++row) {
    if (RowAddress(row) == address) return row;
  }
  return -1;
}

void DisassemblyPane::Show(std::shared_ptr<const DebugSnapshot> snapshot) {
  snapshot_ = std::move(snapshot);
  if (snapshot_) Fill();
}

void DisassemblyPane::SetListingName(const QString& name) {
  listingName_ = name;
  // The file in the header, each line's number in its row: the text keeps the room.
  Disassembly->horizontalHeaderItem(SourceColumn)->setText(QStringLiteral("Source (%1)").arg(name));
  if (snapshot_) Fill();
}

void DisassemblyPane::Fill() {
  const SymbolTable* symbols = context_->symbols;
  const SourceLines* sources = snapshot_->sourceLines && !snapshot_->sourceLines->empty() ? snapshot_->sourceLines.get() : nullptr;
  Disassembly->setColumnHidden(SourceColumn, sources == nullptr);
  const std::span<const uint8_t> memory(snapshot_->memory);
  const uint32_t pc = snapshot_->cpu.PC;
  const bool stopped = snapshot_->stopped;
  // While it runs, the rows stay where they are (or where the user put them); at a stop
  // they stay while PC is well inside them, else they start at a label some way before PC
  // (labels are where instructions start), or at PC when none is near.
  const bool keep = viewChosen_ || (!stopped && viewEnd_ > viewStart_) ||
                    (pc >= viewStart_ && pc < viewEnd_ && RowOf(pc) >= 0 && RowOf(pc) < Disassembly->rowCount() - 6);
  if (!keep) {
    viewStart_ = pc;
    if (symbols) {
      const uint32_t back = pc > 0x30 ? pc - 0x30 : 0;
      if (std::optional<uint32_t> early = symbols->AddressAtOrBelow(back, back > 0x100 ? back - 0x100 : 0))
        viewStart_ = *early;
      else if (std::optional<uint32_t> near = symbols->AddressAtOrBelow(pc, pc > 0x100 ? pc - 0x100 : 0))
        viewStart_ = *near;
    }
  }
  struct Row {
    int64_t address;
    QString gutter, where, bytes, text, source, sourceTip;
  };
  std::vector<Row> rows;
  uint32_t at = viewStart_;
  for (int n = 0; n < DisassemblyLines && at <= AddressMask; ++n) {
    if (symbols) {
      for (const Symbol& s : symbols->At(at))
        rows.push_back({-1, QString(), QString(), QString(), QString::fromStdString(s.name) + ":", QString(), QString()});
    }
    DisassemblyNames names;
    names.symbols = symbols;
    if (symbols) names.scope = symbols->ScopeAt(at);
    DisassembledLine line = DisassembleOne(memory, at, names);
    const uint32_t length = line.length ? line.length : 1;
    QString bytes;
    for (uint32_t i = 0; i < length && at + i <= AddressMask; ++i) bytes += Hex(memory[at + i], 2) + QLatin1Char(' ');
    bool marked = false;
    for (const Breakpoint& b : snapshot_->breakpoints) marked = marked || b.address == at;
    // The line of the listing whose bytes start here: where it is, and its text.
    QString source, sourceTip;
    if (const SourceLine* from = sources ? sources->At(at) : nullptr)
    {
      // The numbers padded alike, so that the texts start in one column; the tip names
      // the file too, and shows a long line whole.
      const QString text = QString::fromStdString(from->text);
      source = QStringLiteral("%1  %2").arg(from->listingLine, 4).arg(text);
      sourceTip = QStringLiteral("%1:%2  %3").arg(listingName_).arg(from->listingLine).arg(text);
    }
    rows.push_back({at, marked ? QStringLiteral("\u25CF") : QString(), Hex(at, 5), bytes.trimmed(),
                    QStringLiteral("    ") + QString::fromStdString(line.text), source, sourceTip});
    at += length;
  }
  viewEnd_ = at;
  Disassembly->setRowCount(static_cast<int>(rows.size()));
  int pcRow = -1;
  for (int r = 0; r < static_cast<int>(rows.size()); ++r) {
    const Row& row = rows[static_cast<std::size_t>(r)];
    const QString texts[5] = {row.gutter, row.where, row.bytes, row.text, row.source};
    for (int c = 0; c < 5; ++c) {
      QTableWidgetItem* item = Disassembly->item(r, c);
      if (!item) {
        item = new QTableWidgetItem;
        Disassembly->setItem(r, c, item);
      }
      item->setText(texts[c]);
      item->setData(Qt::UserRole, QVariant::fromValue<qlonglong>(row.address));
      // The gutter's marks in red; the source lines in a quieter colour than the instructions.
      item->setForeground(c == 0 ? QBrush(QColor(0xC0, 0x10, 0x10)) : c == SourceColumn ? QBrush(QColor(0x30, 0x60, 0x30)) : QBrush());
      // The stopped PC's row in yellow; the gutter of an instruction row (where a click
      // toggles a breakpoint) in pink.
      const bool atPc = stopped && row.address == pc;
      if (atPc) item->setBackground(QBrush(QColor(0xFF, 0xF3, 0x9A)));
      else if (c == 0 && row.address >= 0) item->setBackground(QBrush(QColor(0xF4, 0xE0, 0xE0)));
      else item->setBackground(QBrush());
      QFont font = item->font();
      font.setBold(c == 3 && row.address < 0);  // the label rows
      item->setFont(font);
      item->setToolTip(c == SourceColumn ? row.sourceTip : QString());
    }
    if (stopped && row.address == pc) pcRow = r;
  }
  // With the source lines beside them, the instructions take the room they need and the
  // sources the rest; without, the instruction column keeps its width for a long one.
  const int digit = QFontMetrics(Disassembly->font()).horizontalAdvance(QLatin1Char('0'));
  if (sources) {
    Disassembly->resizeColumnToContents(3);
    Disassembly->setColumnWidth(3, Disassembly->columnWidth(3) + 2 * digit);
  }
  else Disassembly->setColumnWidth(3, InstructionCharacters * digit + 12);
  if (pcRow >= 0) Disassembly->scrollToItem(Disassembly->item(pcRow, 1), QAbstractItemView::EnsureVisible);
}
