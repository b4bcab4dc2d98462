// SPDX-License-Identifier: MIT
// The debugger window's profile.
#include "shell/debugger/qt/profile_pane_qt.h"

#include <QCheckBox>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QTableWidget>
#include <QVBoxLayout>

// Lets the user count executed instructions over a chosen number of frames and lists the counts by
// place. The check box and the spin box both lead to Aim, which posts the frame count to the host
// and asks for a snapshot; the table changes when Show is given one. Show stores each row's
// address in its items under Qt::UserRole, and RowAddress reads it back for the double click and
// the context menu, so neither has to parse displayed text.
ProfilePane::ProfilePane(std::shared_ptr<DebuggerPaneContext> context, QWidget* parent)
    : QWidget(parent), context_(std::move(context)) {
  ProfileBox = new QCheckBox(QStringLiteral("Co&unt the instructions over the last"), this);
  ProfileBox->setObjectName(QStringLiteral("ProfileBox"));
  ProfileFrames = new QSpinBox(this);
  ProfileFrames->setObjectName(QStringLiteral("ProfileFrames"));
  ProfileFrames->setRange(1, 3600);
  ProfileFrames->setValue(60);
  ProfileFrames->setSuffix(QStringLiteral(" frames"));
  ProfileSummary = new QLabel(QStringLiteral("Not counting"), this);
  ProfileSummary->setObjectName(QStringLiteral("ProfileSummary"));
  Profile = new QTableWidget(0, 3, this);
  Profile->setObjectName(QStringLiteral("Profile"));
  Profile->setHorizontalHeaderLabels({QStringLiteral("Share"), QStringLiteral("Instructions"), QStringLiteral("Where")});
  Profile->verticalHeader()->hide();
  Profile->setEditTriggers(QAbstractItemView::NoEditTriggers);
  Profile->setSelectionBehavior(QAbstractItemView::SelectRows);
  Profile->setSelectionMode(QAbstractItemView::SingleSelection);
  Profile->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  Profile->horizontalHeader()->setStretchLastSection(true);
  connect(ProfileBox, &QCheckBox::toggled, this, &ProfilePane::Aim);
  Profile->setContextMenuPolicy(Qt::CustomContextMenu);
  // popup returns at once, so the menu lives on the heap and WA_DeleteOnClose frees it when it
  // closes. An empty menu is not shown and so would not close, hence the delete by hand.
  connect(Profile, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
    auto* menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    FillContextMenu(*menu, pos);
    if (menu->isEmpty()) delete menu;
    else menu->popup(Profile->viewport()->mapToGlobal(pos));
  });
  connect(Profile, &QTableWidget::cellDoubleClicked, this, [this](int row, int) {
    if (std::optional<uint32_t> at = RowAddress(row); at && context_->showInDisassembly) context_->showInDisassembly(*at);
  });
  // While the box is off, a new frame count just stays in the spin box; Aim reads it when counting
  // is turned on.
  connect(ProfileFrames, &QSpinBox::valueChanged, this, [this] {
    if (ProfileBox->isChecked()) Aim();
  });
  auto* row = new QHBoxLayout;
  row->addWidget(ProfileBox);
  row->addWidget(ProfileFrames);
  row->addStretch(1);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(row);
  layout->addWidget(ProfileSummary);
  layout->addWidget(Profile, 1);
}

void ProfilePane::Aim() {
  // An unticked box sends 0, a value the spin box cannot give because its range starts at 1.
  const uint32_t frames = ProfileBox->isChecked() ? static_cast<uint32_t>(ProfileFrames->value()) : 0;
  context_->host->Post([frames](Debugger& d) { d.profiler().SetFrames(frames); });
  context_->host->RequestSnapshot();
}

void ProfilePane::FillContextMenu(QMenu& menu, const QPoint& pos) {
  const int row = Profile->rowAt(pos.y());
  // Below the last row rowAt gives -1, RowAddress gives nothing, and the menu stays empty for the
  // caller to delete.
  const std::optional<uint32_t> address = RowAddress(row);
  if (!address) return;
  Profile->setCurrentCell(row, 2);
  context_->AddAddressActions(menu, *address, ShowInDisassembly | ToggleBreakpointHere | RunToHere);
}

std::optional<uint32_t> ProfilePane::RowAddress(int row) const {
  // The item test matters because setRowCount alone leaves the cells of new rows null.
  if (row < 0 || row >= Profile->rowCount() || !Profile->item(row, 2)) return std::nullopt;
  return static_cast<uint32_t>(Profile->item(row, 2)->data(Qt::UserRole).toUInt());
}

void ProfilePane::Show(const DebugSnapshot& snapshot) {
  {
    // setChecked would emit toggled and so run Aim, which posts again and asks for another
    // snapshot. With the signal blocked, showing a snapshot sends nothing back.
    const QSignalBlocker quiet(ProfileBox);
    ProfileBox->setChecked(snapshot.profiling);
  }
  if (!snapshot.profiling) {
    ProfileSummary->setText(QStringLiteral("Not counting"));
    Profile->setRowCount(0);
    return;
  }
  const ProfileReport& report = snapshot.profile;
  ProfileSummary->setText(QStringLiteral("%1 instructions over %2 frame%3%4")
                              .arg(report.total)
                              .arg(report.frames)
                              .arg(report.frames == 1 ? QString() : QStringLiteral("s"))
                              .arg(report.partFrame ? QStringLiteral(" and part of this one") : QString()));
  Profile->setRowCount(static_cast<int>(report.rows.size()));
  for (int r = 0; r < Profile->rowCount(); ++r) {
    const ProfileRow& p = report.rows[static_cast<std::size_t>(r)];
    // The share is a fraction: 0.1234 becomes 12.34 and is shown as 12.3%, padded to five
    // characters before the percent sign.
    const QString texts[3] = {QStringLiteral("%1%").arg(p.share * 100.0, 5, 'f', 1), QString::number(p.instructions),
                              QString::fromStdString(p.name)};
    for (int c = 0; c < 3; ++c) {
      // Items from the previous snapshot are reused; just the cells of added rows are null and
      // need one.
      QTableWidgetItem* item = Profile->item(r, c);
      if (!item) {
        item = new QTableWidgetItem;
        Profile->setItem(r, c, item);
      }
      item->setText(texts[c]);
      item->setData(Qt::UserRole, p.address);
      if (c < 2) item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    }
  }
}
