// SPDX-License-Identifier: MIT
// The debugger window's hex view.
#include "shell/debugger/qt/memory_pane_qt.h"

#include <QColor>
#include <QFontDatabase>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QScrollBar>
#include <QTableView>
#include <QVBoxLayout>

#include "bus/memory.h"

using debugger_view::Hex;
using debugger_view::ParseHex;

namespace {

// Shows the emulated address space as a hex table, sixteen bytes a row with their characters at
// the end, and lets RAM and I/O bytes be edited while the machine is stopped. The model reads
// everything from one shared, constant snapshot and works out an address as row times sixteen plus
// column. An edit goes from setData through onEdit to a write posted to the debugger's host, never
// into the snapshot. The pane around it handles moving to an address, the right-click menu and the
// first scroll to RAM, which openedAtRam_ limits to one time.
QColor RegionColour(uint32_t address) {
  if (address < RamStart) return QColor(0xE4, 0xE4, 0xE4);        // the low area
  if (address < IoStart) return QColor(0xFF, 0xFF, 0xFF);         // RAM
  if (address < CartridgeStart) return QColor(0xFF, 0xF0, 0xC8);  // the I/O registers
  return QColor(0xDC, 0xE8, 0xF8);                                // the cartridge
}

}  // namespace

// ---- The model ----

QString MemoryModel::RegionName(uint32_t address) {
  if (address < RamStart) return QStringLiteral("low area");
  if (address < IoStart) return QStringLiteral("RAM");
  if (address < CartridgeStart) return QStringLiteral("I/O");
  return QStringLiteral("cartridge");
}

// The first snapshot resets the model, as until then the cells were empty and not editable. Later
// ones keep the same rows and columns, so dataChanged is enough, and it leaves the scroll position
// and the chosen cell as they were, which a reset would not.
void MemoryModel::SetSnapshot(std::shared_ptr<const DebugSnapshot> snapshot) {
  const bool first = !snapshot_;
  snapshot_ = std::move(snapshot);
  if (first) {
    beginResetModel();
    endResetModel();
  } else {
    emit dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1));
  }
}

int MemoryModel::rowCount(const QModelIndex& parent) const {
  // A table has no children, so a valid parent gets 0. The count is fixed by the size of the
  // address space and holds even before there is a snapshot.
  return parent.isValid() ? 0 : static_cast<int>(EmuMemorySize / BytesPerRow);
}

// One column more than the bytes: index BytesPerRow, 16, holds the characters.
int MemoryModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : BytesPerRow + 1; }

QVariant MemoryModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid()) return {};
  // Row 496 starts at 496 * 16 = 7936, which is $1F00.
  const uint32_t rowStart = static_cast<uint32_t>(index.row()) * BytesPerRow;
  if (index.column() == BytesPerRow) {  // the characters
    if (role != Qt::DisplayRole || !snapshot_) return {};
    QString text;
    for (int i = 0; i < BytesPerRow; ++i) {
      const uint8_t b = snapshot_->memory[rowStart + static_cast<uint32_t>(i)];
      // Printable ASCII is shown as it is, the rest as a dot: 0x41 gives "A", 0x7F and 0x00 give
      // ".". Each byte gives exactly one character, so the text lines up with the columns.
      text += b >= 0x20 && b < 0x7F ? QChar(b) : QChar('.');
    }
    return text;
  }
  const uint32_t address = rowStart + static_cast<uint32_t>(index.column());
  switch (role) {
    case Qt::DisplayRole:
    // The editor opens on the same two digits the cell shows. The colour and the tip below depend
    // on the address alone and need no snapshot.
    case Qt::EditRole: return snapshot_ ? Hex(snapshot_->memory[address], 2) : QString();
    case Qt::BackgroundRole: return RegionColour(address);
    case Qt::ToolTipRole: return QStringLiteral("$%1, %2").arg(Hex(address, 5), RegionName(address));
    default: return {};
  }
}

QVariant MemoryModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (role != Qt::DisplayRole) return {};
  // The byte columns are headed 0 to F, the last digit of their addresses; the characters' column
  // has no heading.
  if (orientation == Qt::Horizontal) return section < BytesPerRow ? Hex(static_cast<uint32_t>(section), 1) : QString();
  const uint32_t address = static_cast<uint32_t>(section) * BytesPerRow;
  // The row is named after the region of its first byte.
  return Hex(address, 5) + QStringLiteral(" ") + RegionName(address);
}

Qt::ItemFlags MemoryModel::flags(const QModelIndex& index) const {
  Qt::ItemFlags f = QAbstractTableModel::flags(index);
  if (!index.isValid() || index.column() >= BytesPerRow || !snapshot_ || !snapshot_->stopped) return f;
  const uint32_t address = static_cast<uint32_t>(index.row()) * BytesPerRow + static_cast<uint32_t>(index.column());
  // The I/O block lies between RAM and the cartridge, so this one range takes in both editable
  // regions. The low area and the cartridge stay read only.
  if (address >= RamStart && address < CartridgeStart) f |= Qt::ItemIsEditable;
  return f;
}

bool MemoryModel::setData(const QModelIndex& index, const QVariant& value, int role) {
  // The flags are asked again here because an editor may have been opened while the machine was
  // stopped and closed after it ran on; such an edit is refused.
  if (role != Qt::EditRole || !(flags(index) & Qt::ItemIsEditable)) return false;
  std::optional<uint32_t> v = ParseHex(value.toString());
  if (!v || *v > 0xFF) return false;
  const uint32_t address = static_cast<uint32_t>(index.row()) * BytesPerRow + static_cast<uint32_t>(index.column());
  // The snapshot is constant and is not changed here: the cell shows the new byte once a later
  // snapshot holds it.
  if (onEdit) onEdit(address, static_cast<uint8_t>(*v));
  return true;
}

// ---- The pane ----

MemoryPane::MemoryPane(std::shared_ptr<DebuggerPaneContext> context, QWidget* parent)
    : QWidget(parent), context_(std::move(context)) {
  const QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
  MemoryData = new MemoryModel(this);
  // The address and the byte are captured by value, so the posted call does not depend on anything
  // local to the edit.
  MemoryData->onEdit = [host = context_->host](uint32_t address, uint8_t value) {
    host->Post([address, value](Debugger& d) { WriteMemory(d.machine(), address, value); });
  };
  Memory = new QTableView(this);
  Memory->setObjectName(QStringLiteral("Memory"));
  Memory->setModel(MemoryData);
  Memory->setFont(fixed);
  // Fixed sizes: sizing 65,536 rows to their contents would read them all at every snapshot.
  const QFontMetrics memoryMetrics(fixed);
  Memory->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  // Two digits and a little room: the style's own least (wider, for its header's font)
  // would not leave the sixteen columns and the characters whole in a window that fits.
  Memory->horizontalHeader()->setMinimumSectionSize(memoryMetrics.horizontalAdvance(QStringLiteral("00")) + 6);
  Memory->horizontalHeader()->setDefaultSectionSize(memoryMetrics.horizontalAdvance(QStringLiteral("00")) + 10);
  Memory->horizontalHeader()->setStretchLastSection(true);
  Memory->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  Memory->verticalHeader()->setDefaultSectionSize(memoryMetrics.height() + 4);
  // Wide enough for the longest of the region names with its five-digit address; in a fixed-width
  // font the shorter names then fit as well.
  Memory->verticalHeader()->setFixedWidth(memoryMetrics.horizontalAdvance(QStringLiteral("00000 cartridge")) + 12);
  Memory->horizontalHeader()->resizeSection(MemoryModel::BytesPerRow,
                                            memoryMetrics.horizontalAdvance(QString(MemoryModel::BytesPerRow, QLatin1Char('W'))) + 12);
  MemoryAddress = new QLineEdit(this);
  MemoryAddress->setObjectName(QStringLiteral("MemoryAddress"));
  MemoryAddress->setPlaceholderText(QStringLiteral("Go to an address ($1F00) or a label"));
  connect(MemoryAddress, &QLineEdit::returnPressed, this, &MemoryPane::GoTo);
  Memory->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(Memory, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
    auto* menu = new QMenu(this);
    // popup returns at once, so the menu has to outlive this handler and deletes itself on
    // closing. An empty menu is never shown and so never closes, which is why it is deleted by
    // hand below.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    FillContextMenu(*menu, pos);
    if (menu->isEmpty()) delete menu;
    else menu->popup(Memory->viewport()->mapToGlobal(pos));
  });
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(MemoryAddress);
  layout->addWidget(Memory);
  auto* legend = new QLabel(QStringLiteral("Grey: low area $00000-$00FFF. White: RAM $01000-$01FFF. "
                                           "Yellow: I/O $02000-$020FF. Blue: cartridge. RAM and I/O can be "
                                           "edited while stopped."),
                            this);
  legend->setWordWrap(true);
  layout->addWidget(legend);
}

void MemoryPane::Show(std::shared_ptr<const DebugSnapshot> snapshot) {
  MemoryData->SetSnapshot(std::move(snapshot));
  OpenAtRam();
}

void MemoryPane::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  OpenAtRam();
}

// The program's own data is in RAM: the view starts there, not in the low area at 0.
void MemoryPane::OpenAtRam() {
  // Called both when a snapshot arrives and when the pane is shown, as either can come first.
  // While the view is hidden the flag stays clear, so the scroll is left for a later call.
  if (openedAtRam_ || !Memory->isVisible()) return;
  openedAtRam_ = true;
  // RAM starts at $1000, so the row is 4096 / 16 = 256.
  Memory->scrollTo(MemoryData->index(static_cast<int>(RamStart / MemoryModel::BytesPerRow), 0),
                   QAbstractItemView::PositionAtTop);
}

int MemoryPane::WholeWidth() const {
  const QHeaderView* columns = Memory->horizontalHeader();
  // The scroll bar counts by its size hint, so the result does not depend on whether it is showing
  // or already laid out.
  int width = Memory->verticalHeader()->width() + 2 * Memory->frameWidth() +
              Memory->verticalScrollBar()->sizeHint().width();
  // Up to and including BytesPerRow, to count the characters' column.
  for (int c = 0; c <= MemoryModel::BytesPerRow; ++c) width += columns->sectionSize(c);
  const QMargins margins = layout()->contentsMargins();
  return width + margins.left() + margins.right();
}

void MemoryPane::FillContextMenu(QMenu& menu, const QPoint& pos) {
  const QModelIndex at = Memory->indexAt(pos);
  // A cell of characters stands for sixteen addresses, not one, so it adds no entries and the
  // caller drops the empty menu.
  if (!at.isValid() || at.column() >= MemoryModel::BytesPerRow) return;
  Memory->setCurrentIndex(at);
  const uint32_t address = static_cast<uint32_t>(at.row() * MemoryModel::BytesPerRow + at.column());
  context_->AddAddressActions(menu, address, WatchThisByte | ShowInDisassembly);
}

// Setting openedAtRam_ first matters when the pane has not been seen yet: otherwise its first
// showing would scroll back to RAM and lose the address asked for. $1F05 gives row 496, column 5.
// The byte is centred to show what lies around it, where GoTo puts its row at the top.
void MemoryPane::ShowAt(uint32_t address) {
  openedAtRam_ = true;  // no longer the first look
  const QModelIndex at = MemoryData->index(static_cast<int>(address / MemoryModel::BytesPerRow),
                                           static_cast<int>(address % MemoryModel::BytesPerRow));
  Memory->scrollTo(at, QAbstractItemView::PositionAtCenter);
  Memory->setCurrentIndex(at);
}

void MemoryPane::GoTo() {
  std::optional<uint32_t> address = context_->AddressTyped(MemoryAddress, QStringLiteral("Memory"));
  // With no address from the entry, the view and the chosen byte stay where they were.
  if (!address) return;
  const QModelIndex at = MemoryData->index(static_cast<int>(*address / MemoryModel::BytesPerRow),
                                           static_cast<int>(*address % MemoryModel::BytesPerRow));
  Memory->scrollTo(at, QAbstractItemView::PositionAtTop);
  Memory->setCurrentIndex(at);
}
