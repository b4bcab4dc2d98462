// SPDX-License-Identifier: MIT
// The debugger window, "Zantivar Debugger": registers and flags, the disassembly around PC
// with a gutter of breakpoints, the run buttons, a hex view of the address space, the
// stack, the breakpoint and watchpoint lists, the trace and the display's tiles. It drives
// a DebugHost and shows the snapshots the host makes on the emulation thread, which it
// takes from the host when a queued signal wakes it: it never reads the machine itself.
#pragma once

#include <QWidget>

class QAction;
class QMenu;
class QMenuBar;

#include <memory>
#include <mutex>

#include "debug/debug_host.h"
#include "shell/debugger/qt/debugger_pane_qt.h"

class DisassemblyPane;
class MemoryModel;
class MemoryPane;
class PointsPane;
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
class RegistersPane;
class StackPane;
class TilesPane;
class ProfilePane;
class IoPane;
class WatchPane;
class SearchPane;
class TracePane;

// The window is built from one widget per pane (disassembly_pane_qt, registers_pane_qt,
// memory_pane_qt, stack_pane_qt, points_pane_qt, trace_pane_qt, tiles_pane_qt), each
// making and wiring its own components; the window holds the run buttons and the status
// line, lays the panes out and hands each snapshot to them.
class DebuggerWindow : public QWidget {
  Q_OBJECT

 public:
  // host: the debugging core this window drives (already running the machine's frames or
  // about to). beside: the main window, which this one opens next to.
  explicit DebuggerWindow(std::shared_ptr<DebugHost> host, QWidget* beside = nullptr);
  ~DebuggerWindow() override;

  // The components, reachable for tests as the other windows' are (the panes' own among
  // them).
  QPushButton* ContinueButton;
  QPushButton* PauseButton;
  QPushButton* StepButton;
  QPushButton* StepOverButton;
  QPushButton* StepOutButton;
  QPushButton* RunToCursorButton;
  QPushButton* FrameButton;
  QPushButton* StepLineButton;  // to the next source line (Ctrl+F11), with the listing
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
  // The views of the search, the watch list, the I/O registers and the profile, each in a
  // tab after the tiles'.
  MemoryPane* MemoryView() const { return memory_; }
  SearchPane* Search;
  WatchPane* WatchView;
  IoPane* IoView;
  ProfilePane* ProfileView;

  // The disassembly's rows: the address of an instruction row, or -1 for a label row.
  int64_t RowAddress(int row) const;
  int RowOf(uint32_t address) const;
  const std::shared_ptr<const DebugSnapshot>& snapshot() const { return snapshot_; }
  // After the owner loaded the cartridge at imagePath (the same file again, or another;
  // also the one in the machine when this window opens): its labels (the .sym beside it)
  // and source lines (the .lst) for the views and the debugger, whose breakpoints and
  // watchpoints given by label follow their labels (DebugHost::CartridgeLoaded). A file
  // that cannot be read is said in the status line, and then there are no labels. An
  // empty path: no labels.
  void CartridgeLoaded(const std::string& imagePath, CartridgeLoad load);
  DebugHost& host() { return *host_; }
  // The window's menu bar and its Cartridge menu, which the owner fills.
  QMenuBar* MenuBar;
  QMenu* CartridgeMenu;
  // The Debug menu after it, and its Step Line entry (Ctrl+F11).
  QMenu* RunMenu;
  QAction* StepLineAction;
  // Puts the owner's reload command (with its hotkey as this window's shortcut) and the
  // reload-on-change option into the Cartridge menu.
  void AddCartridgeCommands(QAction* reload, QAction* watch);
  // The inside's size at which the disassembly's instruction column, the memory's sixteen
  // columns with their characters and the flags are whole.
  QSize WholeSize() const;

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
  void StepLineClick();

 protected:
  void closeEvent(QCloseEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  void Run(void (DebugHost::*command)());
  void TakeSnapshot();
  void ShowSnapshot(std::shared_ptr<const DebugSnapshot> snapshot);
  // The trace's lines and the display's pictures, when their pane shows: the dearest.
  void ShowPageInView();
  QLayout* MakeRunButtons();
  void Message(const QString& text);
  // Keeps the window's place and size for the next time it opens ([Debugger] WindowGeometry).
  void RememberGeometry();

  // Hands snapshots from the emulation thread to this window while it lives.
  struct Relay {
    std::mutex lock;
    DebuggerWindow* window = nullptr;
  };

  std::shared_ptr<DebugHost> host_;
  std::shared_ptr<Relay> relay_;
  std::shared_ptr<const DebugSnapshot> snapshot_;
  // What the panes share: the host, the labels, the status line.
  std::shared_ptr<DebuggerPaneContext> context_;
  DisassemblyPane* disassembly_ = nullptr;
  RegistersPane* registers_ = nullptr;
  MemoryPane* memory_ = nullptr;
  StackPane* stack_ = nullptr;
  PointsPane* points_ = nullptr;
  TracePane* trace_ = nullptr;
  TilesPane* tiles_ = nullptr;
  SearchPane* search_ = nullptr;
  WatchPane* watches_ = nullptr;
  IoPane* io_ = nullptr;
  ProfilePane* profile_ = nullptr;
  uint64_t commandShown_ = 0;  // the last command line whose error was said
  QWidget* beside_ = nullptr;
  bool placed_ = false;
};
