// SPDX-License-Identifier: MIT
// The debugger window's registers and flags.
#include "shell/debugger/qt/registers_pane_qt.h"

#include <QCheckBox>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QShortcut>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>

#include "debug/registers.h"

using debugger_view::Hex;
using debugger_view::ParseHex;

namespace {

// The registers in the order the table shows them.
constexpr CpuRegister ShownRegisters[] = {CpuRegister::PC, CpuRegister::A,  CpuRegister::B,  CpuRegister::L,
                                          CpuRegister::H,  CpuRegister::BA, CpuRegister::HL, CpuRegister::IX,
                                          CpuRegister::IY, CpuRegister::SP, CpuRegister::BR, CpuRegister::SC,
                                          CpuRegister::EP, CpuRegister::XP, CpuRegister::YP};
// Same order as FlagBoxes, since one index is used for both.
constexpr CpuRegister FlagRegisters[4] = {CpuRegister::Z, CpuRegister::C, CpuRegister::V, CpuRegister::N};

}  // namespace

const QColor RegistersPane::ChangedColour(0xFF, 0xC8, 0xC8);

namespace {

// Hex digits needed for the register's largest value: a maximum of 0xFFFF gives 4, anything above
// it 5, and 0xFF or less 2. The cells and the limit in the error message use the same width.
int DigitsOf(CpuRegister reg) {
  const uint32_t max = RegisterMax(reg);
  return max > 0xFFFF ? 5 : max > 0xFF ? 4 : 2;
}

}  // namespace

// Builds the widgets once; after that Show and Fill only rewrite them. An edit goes the other way:
// the cell or box signal posts a WriteRegister to the host, and the snapshot held here is not
// touched. Since the same signals also fire when Fill writes to the widgets, filling_ tells the
// two cases apart.
RegistersPane::RegistersPane(std::shared_ptr<DebuggerPaneContext> context, QWidget* parent)
    : QWidget(parent), context_(std::move(context)) {
  const QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
  Registers = new QTableWidget(static_cast<int>(std::size(ShownRegisters)), 2, this);
  Registers->setObjectName(QStringLiteral("Registers"));
  Registers->setHorizontalHeaderLabels({QStringLiteral("Reg"), QStringLiteral("Value")});
  Registers->verticalHeader()->hide();
  Registers->setFont(fixed);
  Registers->horizontalHeader()->setStretchLastSection(true);
  Registers->verticalHeader()->setDefaultSectionSize(QFontMetrics(fixed).height() + 4);
  Registers->setColumnWidth(0, QFontMetrics(fixed).horizontalAdvance(QStringLiteral("Reg")) + 12);
  Registers->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // Each cell gets its item here, so Fill and RegisterEdited can use item(row, 1) without testing
  // for null.
  for (int row = 0; row < Registers->rowCount(); ++row) {
    auto* name = new QTableWidgetItem(QString::fromLatin1(RegisterName(ShownRegisters[row])));
    name->setFlags(Qt::ItemIsEnabled);
    Registers->setItem(row, 0, name);
    Registers->setItem(row, 1, new QTableWidgetItem());
  }
  // Connected after the items are in place, so building the table does not run RegisterEdited.
  connect(Registers, &QTableWidget::cellChanged, this, &RegistersPane::RegisterEdited);
  // Alt+R: to the registers, on PC's value, ready for F2.
  auto* toRegisters = new QShortcut(QKeySequence(Qt::ALT | Qt::Key_R), this);
  toRegisters->setContext(Qt::WindowShortcut);
  connect(toRegisters, &QShortcut::activated, this, [this] {
    Registers->setFocus(Qt::ShortcutFocusReason);
    Registers->setCurrentCell(0, 1);
  });
  auto* flags = new QHBoxLayout;
  for (int i = 0; i < 4; ++i) {
    FlagBoxes[i] = new QCheckBox(QString::fromLatin1(RegisterName(FlagRegisters[i])), this);
    FlagBoxes[i]->setObjectName(QStringLiteral("Flag") + QString::fromLatin1(RegisterName(FlagRegisters[i])));
    flags->addWidget(FlagBoxes[i]);
    // A copy for the lambda, which runs long after the loop and its index are gone.
    const CpuRegister flag = FlagRegisters[i];
    connect(FlagBoxes[i], &QCheckBox::toggled, this, [this, flag](bool on) {
      // Fill's setChecked also emits toggled; without the filling_ test each shown snapshot could
      // write its flags back to the machine.
      if (filling_ || !snapshot_ || !snapshot_->stopped) return;
      context_->host->Post([flag, on](Debugger& d) { WriteRegister(d.machine().Cpu, flag, on ? 1 : 0); });
    });
  }
  flags->addStretch(1);
  // Kept from before any highlighting, so that Fill can return a box to its normal look.
  palette_ = FlagBoxes[0]->palette();

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  auto* title = new QLabel(QStringLiteral("Registers"), this);
  title->setToolTip(QStringLiteral("Alt+R, then F2 to edit while stopped"));
  layout->addWidget(title);
  layout->addWidget(Registers, 2);
  layout->addLayout(flags);
  // As wide as the four flags need (their row measured in the pane's layout), so that
  // none is cut off.
  const int wide = std::max(QFontMetrics(fixed).horizontalAdvance(QStringLiteral("Reg 00000")) + 60,
                            flags->sizeHint().width() + 4);
  // Equal minimum and maximum fix the width, so a surrounding layout can neither squeeze nor
  // stretch the pane.
  setMinimumWidth(wide);
  setMaximumWidth(wide);
}

void RegistersPane::Show(std::shared_ptr<const DebugSnapshot> snapshot) {
  // The snapshot is kept because later edits check whether it is of a stop. A null one is
  // accepted: Fill then blanks the values and disables the flags.
  snapshot_ = std::move(snapshot);
  Fill();
}

void RegistersPane::Fill() {
  // The old value is restored at the end rather than false, so a Fill inside another filling would
  // not end the outer one's protection.
  const bool wasFilling = filling_;
  filling_ = true;
  const bool stopped = snapshot_ && snapshot_->stopped;
  Registers->setEditTriggers(stopped ? QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                                           QAbstractItemView::AnyKeyPressed
                                     : QAbstractItemView::NoEditTriggers);
  for (int row = 0; row < Registers->rowCount(); ++row) {
    const CpuRegister reg = ShownRegisters[row];
    QTableWidgetItem* item = Registers->item(row, 1);
    item->setText(snapshot_ ? Hex(ReadRegister(snapshot_->cpu, reg), DigitsOf(reg)) : QString());
    item->setFlags(stopped ? Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable : Qt::ItemIsEnabled);
    // What the last run changed, at each stop.
    item->setBackground(Changed(reg) ? QBrush(ChangedColour) : QBrush());
  }
  for (int i = 0; i < 4; ++i) {
    FlagBoxes[i]->setChecked(snapshot_ && ReadRegister(snapshot_->cpu, FlagRegisters[i]));
    FlagBoxes[i]->setEnabled(stopped);
    const bool changed = Changed(FlagRegisters[i]);
    // Starts from the saved palette each time, so a flag that is no longer changed loses its
    // colour. The box paints the Window colour behind itself only with autoFillBackground on.
    QPalette palette = palette_;
    if (changed) palette.setColor(QPalette::Window, ChangedColour);
    FlagBoxes[i]->setPalette(palette);
    FlagBoxes[i]->setAutoFillBackground(changed);
  }
  filling_ = wasFilling;
}

bool RegistersPane::Changed(CpuRegister reg) const {
  return snapshot_ && snapshot_->stopped && RegisterChanged(snapshot_->changedRegisters, reg);
}

void RegistersPane::RegisterEdited(int row, int column) {
  // Leaves out the pane's own writes, the name column, and edits before the first snapshot.
  if (filling_ || column != 1 || !snapshot_) return;
  const CpuRegister reg = ShownRegisters[row];
  const QString text = Registers->item(row, 1)->text();
  // Parsing and range are checked apart: for a register whose maximum is 0xFF, "100" parses as
  // 0x100 and is still refused.
  std::optional<uint32_t> value = ParseHex(text);
  if (!snapshot_->stopped) {
    context_->message(QStringLiteral("Registers can be changed while the machine is stopped"));
  } else if (!value || *value > RegisterMax(reg)) {
    context_->message(QStringLiteral("%1: '%2' is not a hex value up to %3")
                          .arg(QString::fromLatin1(RegisterName(reg)), text, Hex(RegisterMax(reg), DigitsOf(reg))));
  } else {
    const uint32_t v = *value;
    // The lambda holds copies, so it does not depend on the cell or the pane. Returning here skips
    // Fill, which would put the old snapshot's value over the typed one; the text stays until the
    // next Show.
    context_->host->Post([reg, v](Debugger& d) { WriteRegister(d.machine().Cpu, reg, v); });
    return;
  }
  // Both refusals end here. Fill sets filling_, so restoring the text does not enter
  // RegisterEdited again.
  Fill();  // back to what the machine holds
}
