// SPDX-License-Identifier: MIT
// The debugger window's hex view of the address space, 16 bytes a row, the regions told
// apart by colour; RAM and the I/O registers can be edited while the machine is stopped.
#pragma once

#include <QAbstractTableModel>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>

#include "shell/debugger/qt/debugger_pane_qt.h"

class QLineEdit;
class QMenu;
class QPoint;
class QTableView;

// The address space as a table of bytes.
class MemoryModel : public QAbstractTableModel {
  Q_OBJECT

 public:
  explicit MemoryModel(QObject* parent = nullptr) : QAbstractTableModel(parent) {}

  void SetSnapshot(std::shared_ptr<const DebugSnapshot> snapshot);
  // Called with the address and the new byte for an edit.
  std::function<void(uint32_t address, uint8_t value)> onEdit;

  static constexpr int BytesPerRow = 16;
  static QString RegionName(uint32_t address);

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;
  bool setData(const QModelIndex& index, const QVariant& value, int role) override;

 private:
  std::shared_ptr<const DebugSnapshot> snapshot_;
};

class MemoryPane : public QWidget {
  Q_OBJECT

 public:
  MemoryPane(std::shared_ptr<DebuggerPaneContext> context, QWidget* parent);

  QTableView* Memory;
  MemoryModel* MemoryData;
  QLineEdit* MemoryAddress;  // go to an address or a label

  // Shows the address space of snapshot; the first time the view shows, at RAM's start.
  void Show(std::shared_ptr<const DebugSnapshot> snapshot);
  // The width at which the sixteen byte columns and the characters are whole.
  int WholeWidth() const;
  // Scrolls to address and chooses its byte (another view's "Go to in Memory").
  void ShowAt(uint32_t address);
  // The right-click menu's entries for the row or cell at pos (in the view's viewport).
  void FillContextMenu(QMenu& menu, const QPoint& pos);

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void GoTo();
  void OpenAtRam();
  bool openedAtRam_ = false;

  std::shared_ptr<DebuggerPaneContext> context_;
};
