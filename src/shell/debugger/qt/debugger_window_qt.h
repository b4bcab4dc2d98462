// The debugger window, "Zantivar Debugger": registers and flags, the disassembly around PC
// with a gutter of breakpoints, the run buttons, a hex view of the address space, the
// stack, the breakpoint and watchpoint lists, the trace and the display's tiles. It drives
// a DebugHost and shows the snapshots the host makes on the emulation thread, which it
// takes from the host when a queued signal wakes it: it never reads the machine itself.
#pragma once

#include <QAbstractTableModel>
#include <QWidget>

#include <memory>
#include <mutex>
#include <optional>

#include "debug/debug_host.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTableView;
class QTableWidget;
class QTabWidget;
class QTreeWidget;

// The address space, 16 bytes a row, the regions told apart by colour; RAM and the I/O
// registers can be edited while the machine is stopped.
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

class DebuggerWindow : public QWidget {
  Q_OBJECT

 public:
  // host: the debugging core this window drives (already running the machine's frames or
  // about to). beside: the main window, which this one opens next to.
  explicit DebuggerWindow(std::shared_ptr<DebugHost> host, QWidget* beside = nullptr);
  ~DebuggerWindow() override;

  // The components, reachable for tests as the other windows' are.
  QPushButton* ContinueButton;
  QPushButton* PauseButton;
  QPushButton* StepButton;
  QPushButton* StepOverButton;
  QPushButton* StepOutButton;
  QPushButton* RunToCursorButton;
  QPushButton* FrameButton;
  QLabel* StatusLabel;
  QTableWidget* Registers;  // a row a register: its name, its value in hex
  QCheckBox* FlagBoxes[4];  // Z C V N
  QTableWidget* Disassembly;  // the gutter, the address, the bytes, the instruction
  QLineEdit* DisassemblyAddress;  // disassemble from an address or a label (Ctrl+G)
  QTabWidget* Tabs;
  QTableView* Memory;
  MemoryModel* MemoryData;
  QLineEdit* MemoryAddress;  // go to an address or a label
  QTableWidget* Stack;
  QTreeWidget* Points;
  QLineEdit* PointEntry;
  QComboBox* PointKind;  // Breakpoint, Watch writes, Watch reads, Watch both
  QPushButton* AddPointButton;
  QPushButton* DeletePointButton;
  QCheckBox* TraceBox;
  QPlainTextEdit* TraceView;
  QLabel* PlaneView;  // the display's source plane, the LCD's window on it outlined
  QLabel* SheetView;  // the tiles at the graphics base
  QLabel* DisplayInfo;

  // The disassembly's rows: the address of an instruction row, or -1 for a label row.
  int64_t RowAddress(int row) const;
  int RowOf(uint32_t address) const;
  const std::shared_ptr<const DebugSnapshot>& snapshot() const { return snapshot_; }
  // The labels of the image at path (its .sym beside it), for the views and the debugger;
  // a bad file is said in the status line. An empty path: no labels.
  void UseSymbolsOf(const std::string& imagePath);
  DebugHost& host() { return *host_; }

 signals:
  // Sent from the emulation thread when a snapshot waits in the host; queued to this
  // window's thread, which takes the newest.
  void SnapshotReady();
  // After the views show a new snapshot.
  void SnapshotShown();
  // The window was closed: the owner detaches the host.
  void Closed();

 public slots:
  void ContinueClick();
  void PauseClick();
  void StepClick();
  void StepOverClick();
  void StepOutClick();
  void RunToCursorClick();
  void FrameClick();

 protected:
  void closeEvent(QCloseEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  void Run(void (DebugHost::*command)());
  void TakeSnapshot();
  void ShowSnapshot(std::shared_ptr<const DebugSnapshot> snapshot);
  void ShowRegisters();
  void ShowDisassembly();
  void ShowStack();
  void ShowPoints();
  void ShowTrace();
  void ShowTiles();
  void RegisterEdited(int row, int column);
  void DisassemblyClicked(int row, int column);
  void AddPoint();
  void DeletePoint();
  // The address typed into a view's field (a number or a label), or nothing with the
  // reason shown under the view's name.
  std::optional<uint32_t> AddressTyped(const QLineEdit* field, const QString& view);
  void GoToMemory();
  void GoToDisassembly();
  void Message(const QString& text);
  QString AddressText(uint32_t address) const;

  // Hands snapshots from the emulation thread to this window while it lives.
  struct Relay {
    std::mutex lock;
    DebuggerWindow* window = nullptr;
  };

  std::shared_ptr<DebugHost> host_;
  std::shared_ptr<Relay> relay_;
  std::shared_ptr<const DebugSnapshot> snapshot_;
  std::shared_ptr<const SymbolTable> symbolTable_;
  const SymbolTable* symbols_ = nullptr;  // symbolTable_'s, or null when it is empty
  QWidget* beside_ = nullptr;
  QWidget* tracePage_ = nullptr;
  QWidget* tilesPage_ = nullptr;
  bool placed_ = false;
  bool filling_ = false;  // the views are being filled: edits are not the user's
  uint32_t viewStart_ = 0, viewEnd_ = 0;  // the disassembly's address range
  bool viewChosen_ = false;  // the user chose where it starts (kept until the next stop)
};
