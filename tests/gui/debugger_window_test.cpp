// SPDX-License-Identifier: MIT
// The debugger window offscreen, over a machine that runs on an emulation thread of its
// own: the gutter, the run buttons and their keys, the register, flag and memory edits,
// the breakpoint list, the trace, the stack and the tile views.
#include "shell/debugger/qt/debugger_window_qt.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGuiApplication>
#include <QHeaderView>
#include <QScreen>
#include <QSpinBox>
#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTableView>
#include <QTabWidget>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <sstream>
#include <thread>

#include "asm/assembler.h"
#include "bus/memory.h"
#include "debug/io_registers.h"
#include "cpu/operands.h"
#include "display/frame_buffer.h"
#include "machine/cartridge.h"
#include "session/play_session.h"
#include "shell/debugger/qt/registers_pane_qt.h"
#include "shell/debugger/qt/disassembly_pane_qt.h"
#include "shell/debugger/qt/memory_pane_qt.h"
#include "shell/debugger/qt/stack_pane_qt.h"
#include "shell/debugger/qt/watch_pane_qt.h"
#include "shell/debugger/qt/search_pane_qt.h"
#include "shell/debugger/qt/profile_pane_qt.h"
#include "shell/debugger/qt/io_pane_qt.h"
#include "shell/session/desktop_session.h"
#include "shell/settings/debugger.h"

namespace {

const char* const Program =
    "    .org $9A\n"
    "start:\n"
    "    LD BR,#$20\n"
    "    LD [BR:$80],#$0A\n"   // tile mode, display on
    "    LD [BR:$81],#$01\n"
    "    LD [BR:$83],#$40\n"   // tile graphics at $4000
    "    LD B,#0\n"
    "loop:\n"
    "    INC B\n"
    "    CARL sub\n"
    "after:\n"
    "    LD [$1800],A\n"
    "    JRS loop\n"
    "sub:\n"
    "    LD A,B\n"
    "    RET\n"
    // Not reached from the loop: a line that loops on itself, for the line steps.
    "spin:\n"
    "    LD B,#3\n"
    ".again:\n"
    "    DJR NZ,.again\n"
    "    LD A,B\n";

class DebuggerWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    static const bool made = CreateFrameBuffer(DesktopSession().screen(), FrameWidth, FrameHeight);
    (void)made;
    FrameSteps steps = DefaultFrameSteps();
    steps.EndOfFrame = [](Machine&) {};
    steps.Present = [](Screen&) {};
    DesktopSession().Steps = steps;
    AsmResult r = Assemble("test.s", [](const std::string&, std::string& out) {
      out = Program;
      return true;
    });
    ASSERT_TRUE(r.ok);
    labels_ = SymbolTable(r.labels);
    assembled_ = r;
    char path[] = "/tmp/zantivar_debugger_window_XXXXXX";
    const int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(write(fd, r.image.data(), r.image.size()), static_cast<ssize_t>(r.image.size()));
    close(fd);
    ASSERT_TRUE(DesktopSession().LoadCartridge(path));
    unlink(path);

    host_ = std::make_shared<DebugHost>(DesktopSession(), std::make_shared<const SymbolTable>(labels_));
    window_ = std::make_unique<DebuggerWindow>(host_);
    window_->show();
    // The machine stands before its first instruction when the test begins.
    host_->Pause();
    DesktopSession().QuitRequested.store(false);
    thread_ = std::thread([this] {
      while (!DesktopSession().QuitRequested.load()) {
        host_->RunFrame();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
    });
  }
  void TearDown() override {
    DesktopSession().QuitRequested.store(true);
    thread_.join();
    window_.reset();
    DesktopSession().QuitRequested.store(false);
  }

  uint32_t At(const char* label) const { return labels_.Find(label).value_or(0); }
  // Puts the image with its labels and listing (test.min, .sym, .lst) in a directory and
  // tells the window the cartridge was loaded from there, as a reload does.
  void LoadWithListing() {
    ASSERT_TRUE(files_.isValid());
    const std::string image = files_.filePath("test.min").toStdString();
    std::ofstream(image, std::ios::binary)
        .write(reinterpret_cast<const char*>(assembled_.image.data()), static_cast<std::streamsize>(assembled_.image.size()));
    std::ofstream(files_.filePath("test.sym").toStdString()) << FormatSymbolFile(assembled_.labels);
    std::ofstream(files_.filePath("test.lst").toStdString()) << assembled_.listing;
    window_->CartridgeLoaded(image, CartridgeLoad::Reload);
    ASSERT_TRUE(Shows([](const DebugSnapshot& s) { return s.sourceLines && !s.sourceLines->empty(); }));
  }
  // Line n (from 1) of the assembler's listing.
  std::string ListingLine(int n) const {
    std::istringstream in(assembled_.listing);
    std::string line;
    for (int i = 0; i < n && std::getline(in, line); ++i) {
    }
    return line;
  }
  // Brings the tab of a view to the front (the views fill while in view).
  void Show(QWidget* view) {
    window_->Tabs->setCurrentWidget(view);
    host_->RequestSnapshot();
  }

  // Processes events until the window shows a snapshot that satisfies want (10 s at most).
  bool Shows(const std::function<bool(const DebugSnapshot&)>& want) {
    return QTest::qWaitFor([&] { return window_->snapshot() && want(*window_->snapshot()); }, 10000);
  }
  bool StoppedAt(uint32_t pc) {
    return Shows([pc](const DebugSnapshot& s) { return s.stopped && s.cpu.PC == pc; });
  }
  // Runs the machine to the label: a breakpoint set through the gutter, Continue, and the
  // breakpoint taken away again.
  void StopAt(const char* label) {
    ASSERT_TRUE(Shows([](const DebugSnapshot& s) { return s.stopped; }));
    ClickGutter(At(label));
    ASSERT_TRUE(Shows([](const DebugSnapshot& s) { return !s.breakpoints.empty(); }));
    window_->ContinueButton->click();
    ASSERT_TRUE(StoppedAt(At(label))) << label << ": " << window_->StatusLabel->text().toStdString();
    ClickGutter(At(label));
    ASSERT_TRUE(Shows([](const DebugSnapshot& s) { return s.breakpoints.empty(); }));
  }
  void ClickGutter(uint32_t address) {
    ASSERT_TRUE(QTest::qWaitFor([&] { return window_->RowOf(address) >= 0; }, 10000)) << address;
    QTableWidget* view = window_->Disassembly;
    QTableWidgetItem* cell = view->item(window_->RowOf(address), 0);
    view->scrollToItem(cell);
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualItemRect(cell).center());
  }
  int RegisterRow(const char* name) const {
    for (int row = 0; row < window_->Registers->rowCount(); ++row) {
      if (window_->Registers->item(row, 0)->text() == QLatin1String(name)) return row;
    }
    return -1;
  }

  SymbolTable labels_;
  AsmResult assembled_;
  QTemporaryDir files_;
  std::shared_ptr<DebugHost> host_;
  std::unique_ptr<DebuggerWindow> window_;
  std::thread thread_;
};

TEST_F(DebuggerWindowTest, GutterClickStopsThereAndMarksTheLine) {
  EXPECT_EQ(window_->windowTitle(), "Zantivar Debugger");
  StopAt("sub");
  const DebugSnapshot& s = *window_->snapshot();
  EXPECT_EQ(s.event.reason, StopReason::Breakpoint);
  EXPECT_EQ(window_->StatusLabel->text().toStdString(),
            "Stopped at $000B1 (frame 0, slice 0): breakpoint 1 at $000B1 (sub), hit 1");
  // The run buttons are for a stopped machine; Pause is for a running one.
  EXPECT_TRUE(window_->StepButton->isEnabled());
  EXPECT_FALSE(window_->PauseButton->isEnabled());
  // The PC's row, its label row above it, and the stack with the return into the loop.
  const int row = window_->RowOf(At("sub"));
  ASSERT_GT(row, 0);
  EXPECT_EQ(window_->Disassembly->item(row - 1, 3)->text(), "sub:");
  EXPECT_EQ(window_->Disassembly->item(row, 3)->text().trimmed(), "LD A,B");
  ASSERT_EQ(window_->Stack->rowCount(), 1);
  EXPECT_EQ(window_->Stack->item(0, 1)->text(), "$000AB (after)");
  // A breakpoint shows in the gutter and in the list.
  ClickGutter(At("after"));
  ASSERT_TRUE(Shows([](const DebugSnapshot& s) { return s.breakpoints.size() == 1; }));
  EXPECT_EQ(window_->Disassembly->item(window_->RowOf(At("after")), 0)->text(), QString::fromUtf8("\u25CF"));
  ASSERT_EQ(window_->Points->topLevelItemCount(), 1);
  EXPECT_EQ(window_->Points->topLevelItem(0)->text(2), "$000AB (after)");
}

TEST_F(DebuggerWindowTest, RunButtonsAndTheirKeys) {
  StopAt("loop");
  struct Case {
    const char* name;
    std::function<void()> press;
    const char* pc;
    uint32_t offset;
    StopReason reason;
  };
  const Case cases[] = {
      {"Step (F11)", [&] { QTest::keyClick(window_.get(), Qt::Key_F11); }, "loop", 1, StopReason::Step},
      {"Step Over (F10) a call", [&] { QTest::keyClick(window_.get(), Qt::Key_F10); }, "after", 0, StopReason::StepOver},
      {"Run to Cursor", [&] {
         window_->Disassembly->setCurrentCell(window_->RowOf(At("sub")), 1);
         window_->RunToCursorButton->click();
       }, "sub", 0, StopReason::RunTo},
      {"Step Out (Shift+F11)", [&] { QTest::keyClick(window_.get(), Qt::Key_F11, Qt::ShiftModifier); }, "after", 0,
       StopReason::StepOut},
      {"Step button", [&] { window_->StepButton->click(); }, "after", 4, StopReason::Step},
      {"Step Over button on a plain instruction", [&] { window_->StepOverButton->click(); }, "loop", 0, StopReason::Step},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const uint64_t before = window_->snapshot()->stops;
    c.press();
    ASSERT_TRUE(Shows([&](const DebugSnapshot& s) { return s.stops > before && s.stopped; }));
    EXPECT_EQ(window_->snapshot()->cpu.PC, At(c.pc) + c.offset);
    EXPECT_EQ(window_->snapshot()->event.reason, c.reason);
  }
  // Frame: to the end of this frame.
  const uint64_t frame = window_->snapshot()->position.frame;
  window_->FrameButton->click();
  ASSERT_TRUE(Shows([&](const DebugSnapshot& s) { return s.stopped && s.event.reason == StopReason::Frames; }));
  EXPECT_EQ(window_->snapshot()->position.frame, frame + 1);
  // Continue (F5) runs on; Pause stops it again wherever it is.
  QTest::keyClick(window_.get(), Qt::Key_F5);
  ASSERT_TRUE(Shows([](const DebugSnapshot& s) { return !s.stopped; }));
  EXPECT_TRUE(window_->PauseButton->isEnabled());
  EXPECT_FALSE(window_->StepButton->isEnabled());
  window_->PauseButton->click();
  ASSERT_TRUE(Shows([](const DebugSnapshot& s) { return s.stopped && s.event.reason == StopReason::Pause; }));
}

TEST_F(DebuggerWindowTest, SourceColumnShowsTheListingLineOfEachInstruction) {
  StopAt("sub");
  constexpr int SourceColumn = 4;
  // Without the listing the column is not there and Step Line cannot be used.
  EXPECT_TRUE(window_->Disassembly->isColumnHidden(SourceColumn));
  EXPECT_FALSE(window_->StepLineButton->isEnabled());
  EXPECT_FALSE(window_->StepLineAction->isEnabled());

  LoadWithListing();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !window_->Disassembly->isColumnHidden(SourceColumn); }, 10000));
  EXPECT_TRUE(window_->StepLineButton->isEnabled());
  EXPECT_TRUE(window_->StepLineAction->isEnabled());
  // The column's header names the listing; each instruction row gives the line in it and
  // the source as written, and the tip both: that line of the listing is the one that put
  // the instruction's bytes there.
  EXPECT_EQ(window_->Disassembly->horizontalHeaderItem(SourceColumn)->text(), "Source (test.lst)");
  struct Case {
    const char* label;
    const char* text;
  };
  const Case cases[] = {{"loop", "INC B"}, {"sub", "LD A,B"}, {"spin.again", "DJR NZ,.again"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const int row = window_->RowOf(At(c.label));
    ASSERT_GT(row, 0);
    const QTableWidgetItem* cell = window_->Disassembly->item(row, SourceColumn);
    const QRegularExpressionMatch m = QRegularExpression(QStringLiteral("^ *(\\d+)  (.*)$")).match(cell->text());
    ASSERT_TRUE(m.hasMatch()) << cell->text().toStdString();
    EXPECT_EQ(m.captured(2).toStdString(), c.text);
    EXPECT_EQ(cell->toolTip(), QStringLiteral("test.lst:%1  %2").arg(m.captured(1), QLatin1String(c.text)));
    const std::string listed = ListingLine(m.captured(1).toInt());
    EXPECT_EQ(listed.substr(0, 5), window_->Disassembly->item(row, 1)->text().toStdString()) << listed;
    EXPECT_NE(listed.find(c.text), std::string::npos) << listed;
    // The label row above has no source line of its own.
    EXPECT_TRUE(window_->Disassembly->item(row - 1, SourceColumn)->text().isEmpty());
  }
  // The instruction column stays whole beside the new one.
  EXPECT_EQ(window_->Disassembly->item(window_->RowOf(At("sub")), 3)->text().trimmed(), "LD A,B");
}

TEST_F(DebuggerWindowTest, StepLineStepsToTheNextSourceLine) {
  StopAt("loop");
  LoadWithListing();
  ASSERT_TRUE(QTest::qWaitFor([&] { return window_->StepLineButton->isEnabled(); }, 10000));
  // Its entry sits in the Debug menu after the Cartridge menu, with a key of its own.
  EXPECT_EQ(window_->MenuBar->actions().indexOf(window_->RunMenu->menuAction()),
            window_->MenuBar->actions().indexOf(window_->CartridgeMenu->menuAction()) + 1);
  EXPECT_EQ(window_->StepLineAction->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_F11));
  auto toSpin = [&] {
    const uint32_t spin = At("spin");
    host_->Post([spin](Debugger& d) { d.machine().Cpu.PC = spin; });
    host_->RequestSnapshot();
    ASSERT_TRUE(StoppedAt(spin));
  };
  struct Case {
    const char* name;
    std::function<void()> press;
    const char* pc;
    uint32_t offset;
  };
  const Case cases[] = {
      {"Ctrl+F11 from INC B", [&] { QTest::keyClick(window_.get(), Qt::Key_F11, Qt::ControlModifier); }, "loop", 1},
      {"the button steps into the call", [&] { window_->StepLineButton->click(); }, "sub", 0},
      {"the menu entry", [&] { window_->StepLineAction->trigger(); }, "sub", 1},
      {"to the line that loops on itself", [&] {
         toSpin();
         window_->StepLineButton->click();
       }, "spin.again", 0},
      // DJR counts B down to 0 on its own line: the line step runs it to its end.
      {"through the loop on one line", [&] { window_->StepLineButton->click(); }, "spin.again", 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const uint64_t before = window_->snapshot()->stops;
    c.press();
    ASSERT_TRUE(Shows([&](const DebugSnapshot& s) { return s.stops > before && s.stopped; }));
    EXPECT_EQ(window_->snapshot()->cpu.PC, At(c.pc) + c.offset);
    EXPECT_EQ(window_->snapshot()->event.reason, StopReason::StepLine);
  }
  EXPECT_EQ(RegB(window_->snapshot()->cpu), 0u);
}

TEST_F(DebuggerWindowTest, RegistersFlagsAndMemoryAreEditedWhileStopped) {
  StopAt("sub");
  const int b = RegisterRow("B");
  ASSERT_GE(b, 0);
  EXPECT_EQ(window_->Registers->item(b, 1)->text(), "01");
  window_->Registers->item(b, 1)->setText("41");
  ASSERT_TRUE(Shows([](const DebugSnapshot& s) { return RegB(s.cpu) == 0x41; }));
  EXPECT_EQ(window_->Registers->item(b, 1)->text(), "41");
  // A value that does not fit is refused and the machine's value comes back.
  window_->Registers->item(b, 1)->setText("1FF");
  EXPECT_EQ(window_->Registers->item(b, 1)->text(), "41");
  EXPECT_TRUE(window_->StatusLabel->text().startsWith("B: '1FF' is not a hex value up to FF"));
  // A flag.
  window_->FlagBoxes[1]->setChecked(true);  // C
  ASSERT_TRUE(Shows([](const DebugSnapshot& s) { return (s.cpu.SC & FlagC) != 0; }));
  // The step takes the edited B: LD A,B.
  window_->StepButton->click();
  ASSERT_TRUE(Shows([](const DebugSnapshot& s) { return RegA(s.cpu) == 0x41; }));
  // RAM is edited through the hex view; the cartridge is not editable.
  QAbstractItemModel* memory = window_->Memory->model();
  const QModelIndex ram = memory->index(0x1800 / 16, 0x1800 % 16);
  EXPECT_TRUE(memory->flags(ram) & Qt::ItemIsEditable);
  EXPECT_FALSE(memory->flags(memory->index(0x4000 / 16, 0)) & Qt::ItemIsEditable);
  EXPECT_EQ(memory->headerData(0x1800 / 16, Qt::Vertical, Qt::DisplayRole).toString(), "01800 RAM");
  EXPECT_EQ(memory->headerData(0x2080 / 16, Qt::Vertical, Qt::DisplayRole).toString(), "02080 I/O");
  EXPECT_TRUE(memory->setData(ram, "5A", Qt::EditRole));
  ASSERT_TRUE(Shows([](const DebugSnapshot& s) { return s.memory[0x1800] == 0x5A; }));
  EXPECT_EQ(memory->data(ram, Qt::DisplayRole).toString(), "5A");
  // While it runs, nothing is editable.
  window_->ContinueButton->click();
  ASSERT_TRUE(Shows([](const DebugSnapshot& s) { return !s.stopped; }));
  EXPECT_FALSE(memory->flags(ram) & Qt::ItemIsEditable);
  EXPECT_FALSE(window_->Registers->item(b, 1)->flags() & Qt::ItemIsEditable);
}

TEST_F(DebuggerWindowTest, BreakpointListTakesConditionsAndWatchpoints) {
  ASSERT_TRUE(Shows([](const DebugSnapshot& s) { return s.stopped; }));
  EXPECT_EQ(window_->snapshot()->cpu.PC, At("start"));
  window_->PointEntry->setText("sub if B==3");
  window_->AddPointButton->click();
  ASSERT_TRUE(Shows([](const DebugSnapshot& s) { return s.breakpoints.size() == 1; }));
  window_->ContinueButton->click();
  ASSERT_TRUE(StoppedAt(At("sub")));
  EXPECT_EQ(RegB(window_->snapshot()->cpu), 3u);
  ASSERT_EQ(window_->Points->topLevelItemCount(), 1);
  EXPECT_EQ(window_->Points->topLevelItem(0)->text(3), "B==3");
  EXPECT_EQ(window_->Points->topLevelItem(0)->text(4), "1");
  // A watchpoint on the RAM byte the loop writes stops after the write.
  window_->PointKind->setCurrentIndex(1);  // Watch writes
  window_->PointEntry->setText("$1800");
  window_->AddPointButton->click();
  ASSERT_TRUE(Shows([](const DebugSnapshot& s) { return s.watchpoints.size() == 1; }));
  window_->ContinueButton->click();
  ASSERT_TRUE(Shows([](const DebugSnapshot& s) { return s.stopped && s.event.reason == StopReason::Watchpoint; }));
  EXPECT_EQ(window_->snapshot()->cpu.PC, At("after") + 4);
  // Delete both; a bad entry says why.
  for (int i = 0; i < 2; ++i) {
    window_->Points->setCurrentItem(window_->Points->topLevelItem(0));
    window_->DeletePointButton->click();
    ASSERT_TRUE(Shows([i](const DebugSnapshot& s) { return s.breakpoints.size() + s.watchpoints.size() == 1u - i; }));
  }
  window_->PointKind->setCurrentIndex(0);
  window_->PointEntry->setText("nowhere");
  window_->AddPointButton->click();
  EXPECT_EQ(window_->StatusLabel->text(), "Breakpoint: no label 'nowhere'");
}

TEST_F(DebuggerWindowTest, TraceAndTilesShowWhatRan) {
  StopAt("loop");
  window_->Tabs->setCurrentIndex(window_->Tabs->indexOf(window_->TraceView->parentWidget()));
  window_->TraceBox->setChecked(true);
  ASSERT_TRUE(Shows([](const DebugSnapshot& s) { return s.tracing; }));
  window_->StepButton->click();
  ASSERT_TRUE(Shows([](const DebugSnapshot& s) { return s.trace.size() == 1; }));
  EXPECT_TRUE(window_->TraceView->toPlainText().contains("loop: INC B")) << window_->TraceView->toPlainText().toStdString();
  // The tiles are drawn when their page is shown.
  window_->Tabs->setCurrentIndex(window_->Tabs->indexOf(window_->PlaneView->parentWidget()));
  EXPECT_EQ(window_->DisplayInfo->text(), "Display on, tile mode; map width 12 cells, tile graphics at $4000, scroll 0,0");
  ASSERT_FALSE(window_->PlaneView->pixmap().isNull());
  EXPECT_EQ(window_->PlaneView->pixmap().size(), QSize(256, 256));
  EXPECT_EQ(window_->SheetView->pixmap().size(), QSize(256, 256));
}

TEST_F(DebuggerWindowTest, KeysForTheDisassemblyTheRegistersAndPause) {
  ASSERT_TRUE(Shows([](const DebugSnapshot& s) { return s.stopped; }));
  // Ctrl+G, a label and Return: the disassembly starts there, its label row first.
  QTest::keyClick(window_.get(), Qt::Key_G, Qt::ControlModifier);
  EXPECT_TRUE(window_->DisassemblyAddress->hasFocus());
  QTest::keyClicks(window_->DisassemblyAddress, "sub");
  QTest::keyClick(window_->DisassemblyAddress, Qt::Key_Return);
  EXPECT_EQ(window_->Disassembly->item(0, 3)->text(), "sub:");
  EXPECT_EQ(window_->RowAddress(1), At("sub"));
  window_->DisassemblyAddress->setText("nowhere");
  QTest::keyClick(window_->DisassemblyAddress, Qt::Key_Return);
  EXPECT_EQ(window_->StatusLabel->text(), "Disassembly: no label 'nowhere'");
  // Alt+R, F2, a value and Return: PC is set, and the PC's row follows.
  QTest::keyClick(window_.get(), Qt::Key_R, Qt::AltModifier);
  EXPECT_TRUE(window_->Registers->hasFocus());
  EXPECT_EQ(window_->Registers->currentRow(), 0);
  QTest::keyClick(window_->Registers, Qt::Key_F2);
  QWidget* editor = QApplication::focusWidget();
  ASSERT_NE(editor, window_->Registers);
  QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
  QTest::keyClicks(editor, "B1");
  QTest::keyClick(editor, Qt::Key_Return);
  ASSERT_TRUE(Shows([&](const DebugSnapshot& s) { return s.cpu.PC == At("sub"); }));
  EXPECT_EQ(window_->Disassembly->item(window_->RowOf(At("sub")), 1)->background().color(), QColor(0xFF, 0xF3, 0x9A));
  // F5 runs, F6 pauses.
  QTest::keyClick(window_.get(), Qt::Key_F5);
  ASSERT_TRUE(Shows([](const DebugSnapshot& s) { return !s.stopped; }));
  QTest::keyClick(window_.get(), Qt::Key_F6);
  ASSERT_TRUE(Shows([](const DebugSnapshot& s) { return s.stopped && s.event.reason == StopReason::Pause; }));
}

// After each stop the registers and flags the run changed are marked, and only those.
TEST_F(DebuggerWindowTest, ChangedRegistersAreMarkedAfterEachStop) {
  StopAt("loop");
  auto marked = [&](const char* name) {
    return window_->Registers->item(RegisterRow(name), 1)->background().color() == RegistersPane::ChangedColour;
  };
  const uint64_t before = window_->snapshot()->stops;
  window_->StepButton->click();  // INC B
  ASSERT_TRUE(Shows([&](const DebugSnapshot& s) { return s.stops > before && s.stopped; }));
  EXPECT_TRUE(marked("B"));
  EXPECT_TRUE(marked("PC"));
  EXPECT_FALSE(marked("A"));
  EXPECT_FALSE(marked("SP"));
  // CARL: SP and PC change, B does not any more.
  const uint64_t next = window_->snapshot()->stops;
  window_->StepButton->click();
  ASSERT_TRUE(Shows([&](const DebugSnapshot& s) { return s.stops > next && s.stopped; }));
  EXPECT_TRUE(marked("SP"));
  EXPECT_FALSE(marked("B"));
  // While it runs nothing is marked.
  window_->ContinueButton->click();
  ASSERT_TRUE(Shows([](const DebugSnapshot& s) { return !s.stopped; }));
  EXPECT_FALSE(marked("SP"));
  EXPECT_FALSE(marked("PC"));
}

// The memory view opens at RAM, where the program's data is, not at address 0.
TEST_F(DebuggerWindowTest, TheMemoryViewOpensAtRam) {
  ASSERT_TRUE(Shows([](const DebugSnapshot& s) { return s.stopped; }));
  ASSERT_TRUE(QTest::qWaitFor([&] { return window_->Memory->rowAt(0) >= 0; }, 10000));
  EXPECT_EQ(window_->Memory->rowAt(0), static_cast<int>(RamStart / 16));
  EXPECT_EQ(window_->Memory->model()->headerData(window_->Memory->rowAt(0), Qt::Vertical, Qt::DisplayRole).toString(),
            "01000 RAM");
}

// Opened beside a main window, it lies inside that screen's available area, title bar and
// all, with the disassembly's instructions, the memory's sixteen columns with their
// characters and the four flags whole; its place and size are kept for the next opening.
TEST_F(DebuggerWindowTest, OpensInsideTheScreenWithItsViewsWholeAndRemembersWhere) {
  // Windows of a host of their own, which no thread runs: only their places matter here.
  auto idle = std::make_shared<DebugHost>(DesktopSession());
  std::unique_ptr<DebuggerWindow> window;
  DebuggerWindowGeometry.clear();
  QWidget main;
  main.resize(250, 300);
  QScreen* screen = QGuiApplication::primaryScreen();
  const QRect room = screen->availableGeometry();
  main.move(room.center() - QPoint(125, 150));
  main.show();
  window = std::make_unique<DebuggerWindow>(idle, &main);
  window->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
  QCoreApplication::processEvents();
  EXPECT_TRUE(room.contains(window->frameGeometry())) << room.width() << "x" << room.height();
  ASSERT_LT(window->WholeSize().width(), room.width() - 16) << "a screen too small for this test";
  EXPECT_FALSE(window->frameGeometry().intersects(main.frameGeometry()) && room.width() >= 250 + 16 + window->width() + 8);
  // The memory's character column is wide enough for sixteen characters and in view.
  QTableView* memory = window->Memory;
  const QFontMetrics metrics(memory->font());
  const int characters = memory->horizontalHeader()->sectionViewportPosition(16) + memory->horizontalHeader()->sectionSize(16);
  EXPECT_LE(characters, memory->viewport()->width());
  EXPECT_GE(memory->horizontalHeader()->sectionSize(16), metrics.horizontalAdvance(QString(16, 'W')));
  // The disassembly's instruction column holds 36 characters.
  QTableWidget* dis = window->Disassembly;
  EXPECT_GE(dis->viewport()->width() - dis->columnViewportPosition(3),
            36 * QFontMetrics(dis->font()).horizontalAdvance('0'));
  // The flags: each box inside the registers' pane.
  QWidget* pane = window->FlagBoxes[0]->parentWidget();
  for (QCheckBox* box : window->FlagBoxes) {
    EXPECT_TRUE(pane->rect().contains(box->geometry())) << box->text().toStdString();
    EXPECT_GE(box->width(), box->sizeHint().width()) << box->text().toStdString();
  }
  // Moved and resized, closed: the next window opens there, at that size.
  window->resize(640, 500);
  window->move(room.topLeft() + QPoint(10, 10));
  const QPoint at = window->pos();
  window->close();
  EXPECT_FALSE(DebuggerWindowGeometry.empty());
  window = std::make_unique<DebuggerWindow>(idle, &main);
  window->show();
  EXPECT_EQ(window->pos(), at);
  EXPECT_EQ(window->size(), QSize(640, 500));
  // One remembered off every screen is not used.
  window.reset();
  DebuggerWindowGeometry = "-5000,-5000,640,500";
  window = std::make_unique<DebuggerWindow>(idle, &main);
  window->show();
  EXPECT_TRUE(room.contains(window->frameGeometry()));
  window.reset();
  DebuggerWindowGeometry.clear();
}

// The search as a cheat search goes: every byte of a range, a run, the ones that went up;
// a result becomes a watch. Bad input says why and searches nothing.
TEST_F(DebuggerWindowTest, SearchFindsNarrowsAndMakesAWatch) {
  StopAt("loop");  // B is 0, [$1800] not yet written
  Show(window_->Search);
  window_->Search->SearchRange->setText("$1800-$180F");
  window_->Search->FindButton->click();
  ASSERT_TRUE(Shows([](const DebugSnapshot& s) { return s.searching && s.searchCount == 16; }));
  EXPECT_EQ(window_->Search->SearchCount->text(), "16 results");
  EXPECT_EQ(window_->Search->SearchResults->rowCount(), 16);
  // Two rounds of the loop write 1 and then 2 to $1800.
  for (int round = 0; round < 2; ++round) {
    window_->StepButton->click();
    ASSERT_TRUE(Shows([](const DebugSnapshot& s) { return s.stopped && s.cpu.PC != 0x0; }));
    StopAt("loop");
  }
  window_->Search->NarrowKind->setCurrentIndex(2);  // Increased
  window_->Search->NarrowButton->click();
  ASSERT_TRUE(Shows([](const DebugSnapshot& s) { return s.searchCount == 1; }));
  EXPECT_EQ(window_->Search->SearchResults->item(0, 1)->text(), "$01800");
  EXPECT_EQ(window_->Search->SearchResults->item(0, 2)->text(), "$02 (2)");
  EXPECT_EQ(window_->Search->SearchResults->item(0, 3)->text(), "$00");
  {
    QMenu menu;
    window_->Search->FillContextMenu(menu, window_->Search->SearchResults->visualItemRect(window_->Search->SearchResults->item(0, 1)).center());
    QStringList texts;
    for (QAction* a : menu.actions()) texts << a->text();
    EXPECT_EQ(texts, QStringList({"Watch This", "Go to in Memory"}));
  }
  // Equal to a value it does not hold: none left.
  window_->Search->NarrowKind->setCurrentIndex(4);
  window_->Search->NarrowValue->setText("3");
  window_->Search->NarrowButton->click();
  ASSERT_TRUE(Shows([](const DebugSnapshot& s) { return s.searchCount == 0; }));
  // A 16-bit value, then the result as a watch.
  window_->Search->SearchKindBox->setCurrentIndex(1);
  window_->Search->SearchValue->setText("2");
  window_->Search->SearchRange->setText("$1800-$1801");
  window_->Search->FindButton->click();
  ASSERT_TRUE(Shows([](const DebugSnapshot& s) { return s.searchKind == SearchKind::Word && s.searchCount == 1; }));
  window_->Search->SearchResults->setCurrentCell(0, 0);
  window_->Search->WatchResultButton->click();
  ASSERT_TRUE(Shows([](const DebugSnapshot& s) { return s.watches.size() == 1; }));
  EXPECT_EQ(window_->snapshot()->watches[0].text, "word [$01800]");
  // Text, after an edit puts one in RAM.
  QAbstractItemModel* memory = window_->Memory->model();
  ASSERT_TRUE(memory->setData(memory->index(0x1810 / 16, 0), "48", Qt::EditRole));
  ASSERT_TRUE(memory->setData(memory->index(0x1810 / 16, 1), "49", Qt::EditRole));
  window_->Search->SearchKindBox->setCurrentIndex(2);
  window_->Search->SearchValue->setText("HI");
  window_->Search->SearchRange->clear();
  window_->Search->FindButton->click();
  ASSERT_TRUE(Shows([](const DebugSnapshot& s) { return s.searchKind == SearchKind::Text; }));
  ASSERT_EQ(window_->snapshot()->searchCount, 1u);
  EXPECT_EQ(window_->snapshot()->searchResults[0].address, 0x1810u);
  // What is typed fills its place and adds no words; a range the command refuses says why.
  window_->Search->SearchKindBox->setCurrentIndex(0);
  window_->Search->SearchValue->setText("1 in $0-$FFFFF");
  window_->Search->FindButton->click();
  EXPECT_EQ(window_->StatusLabel->text(), "Search: the value: one word, without blanks or quotes");
  window_->Search->SearchValue->setText("1");
  window_->Search->SearchRange->setText("nowhere");
  window_->Search->FindButton->click();
  ASSERT_TRUE(QTest::qWaitFor([&] { return window_->StatusLabel->text().startsWith("error: find:"); }, 10000))
      << window_->StatusLabel->text().toStdString();
}

// The watch list: values after each stop, the changed ones marked, a value that names
// memory edited in place, a bad expression refused with why.
TEST_F(DebuggerWindowTest, WatchListShowsValuesMarksChangesAndStoresIntoMemory) {
  StopAt("loop");
  Show(window_->WatchView);
  for (const char* text : {"B", "[$1800]", "word [$1800]+1"}) {
    window_->WatchView->WatchEntryField->setText(text);
    window_->WatchView->AddWatchButton->click();
  }
  ASSERT_TRUE(Shows([](const DebugSnapshot& s) { return s.watches.size() == 3; }));
  QTableWidget* table = window_->WatchView->Watches;
  ASSERT_EQ(table->rowCount(), 3);
  EXPECT_EQ(table->item(0, 1)->text(), "B");
  EXPECT_EQ(table->item(0, 2)->text(), "00");
  // INC B: B's row is marked, with what it was; the others are not.
  window_->StepButton->click();
  ASSERT_TRUE(Shows([](const DebugSnapshot& s) { return s.stopped && !s.watches.empty() && s.watches[0].value == 1u; }));
  EXPECT_EQ(table->item(0, 2)->text(), "01");
  EXPECT_EQ(table->item(0, 3)->text(), "00");
  EXPECT_EQ(table->item(0, 2)->background().color(), WatchPane::ChangedColour);
  EXPECT_NE(table->item(1, 2)->background().color(), WatchPane::ChangedColour);
  // Only what names memory is editable: B is not, [$1800] is, and takes a byte.
  EXPECT_FALSE(table->item(0, 2)->flags() & Qt::ItemIsEditable);
  EXPECT_FALSE(table->item(2, 2)->flags() & Qt::ItemIsEditable);
  ASSERT_TRUE(table->item(1, 2)->flags() & Qt::ItemIsEditable);
  table->item(1, 2)->setText("5A");
  ASSERT_TRUE(Shows([](const DebugSnapshot& s) { return s.memory[0x1800] == 0x5A; }));
  EXPECT_EQ(table->item(1, 2)->text(), "5A");
  table->item(1, 2)->setText("1FF");
  ASSERT_TRUE(QTest::qWaitFor([&] { return window_->StatusLabel->text().startsWith("error: watch:"); }, 10000))
      << window_->StatusLabel->text().toStdString();
  EXPECT_EQ(window_->snapshot()->memory[0x1800], 0x5A);
  // A name that is no label.
  window_->WatchView->WatchEntryField->setText("[nowhere]");
  window_->WatchView->AddWatchButton->click();
  ASSERT_TRUE(QTest::qWaitFor([&] { return window_->StatusLabel->text().contains("nowhere"); }, 10000));
  EXPECT_EQ(window_->snapshot()->watches.size(), 3u);
  // Deleted.
  table->setCurrentCell(0, 0);
  window_->WatchView->DeleteWatchButton->click();
  ASSERT_TRUE(Shows([](const DebugSnapshot& s) { return s.watches.size() == 2; }));
  EXPECT_EQ(table->item(0, 1)->text(), "[$1800]");
}

// Every I/O register by name with its value and meaning; one that takes a write is edited
// through its rule, one that does not cannot be.
TEST_F(DebuggerWindowTest, IoRegistersByNameEditableWhereAWriteMeansSomething) {
  StopAt("loop");  // the display is on, in tile mode
  Show(window_->IoView);
  QTableWidget* table = window_->IoView->IoRegisterTable;
  ASSERT_EQ(table->rowCount(), static_cast<int>(IoRegisters().size()));
  auto rowOf = [&](const char* name) {
    for (int r = 0; r < table->rowCount(); ++r)
      if (table->item(r, 1)->text() == QLatin1String(name)) return r;
    return -1;
  };
  const int mode = rowOf("DISPLAY_MODE");
  const int keys = rowOf("KEYS");
  ASSERT_GE(mode, 0);
  ASSERT_GE(keys, 0);
  EXPECT_EQ(table->item(mode, 0)->text(), "$2080");
  EXPECT_EQ(table->item(mode, 2)->text(), "0A");
  EXPECT_TRUE(table->item(mode, 4)->text().startsWith("on, tile mode")) << table->item(mode, 4)->text().toStdString();
  EXPECT_TRUE(table->item(keys, 4)->text().endsWith("(read only)"));
  EXPECT_FALSE(table->item(keys, 2)->flags() & Qt::ItemIsEditable);
  ASSERT_TRUE(table->item(mode, 2)->flags() & Qt::ItemIsEditable);
  table->item(mode, 2)->setText("08");
  ASSERT_TRUE(Shows([](const DebugSnapshot& s) { return s.memory[0x2080] == 0x08; }));
  EXPECT_EQ(table->item(mode, 2)->text(), "08");
  // While it runs nothing is editable.
  window_->ContinueButton->click();
  ASSERT_TRUE(Shows([](const DebugSnapshot& s) { return !s.stopped; }));
  EXPECT_FALSE(table->item(mode, 2)->flags() & Qt::ItemIsEditable);
}

// The profile over the last frames: per label, most first, the shares adding up.
TEST_F(DebuggerWindowTest, ProfileCountsPerLabelSortedWithShares) {
  ASSERT_TRUE(Shows([](const DebugSnapshot& s) { return s.stopped; }));
  Show(window_->ProfileView);
  window_->ProfileView->ProfileFrames->setValue(2);
  window_->ProfileView->ProfileBox->setChecked(true);
  ASSERT_TRUE(Shows([](const DebugSnapshot& s) { return s.profiling; }));
  window_->FrameButton->click();
  ASSERT_TRUE(Shows([](const DebugSnapshot& s) { return s.stopped && s.profiling && s.profile.frames == 1; }));
  for (uint64_t frame : {2u, 3u}) {
    window_->FrameButton->click();
    ASSERT_TRUE(Shows([frame](const DebugSnapshot& s) { return s.stopped && s.position.frame == frame; }));
  }
  const ProfileReport& report = window_->snapshot()->profile;
  EXPECT_EQ(report.frames, 2u);  // the last two, not all three
  QTableWidget* table = window_->ProfileView->Profile;
  ASSERT_EQ(table->rowCount(), static_cast<int>(report.rows.size()));
  QStringList names;
  double shares = 0;
  for (int r = 0; r < table->rowCount(); ++r) {
    names << table->item(r, 2)->text();
    shares += report.rows[static_cast<std::size_t>(r)].share;
    if (r > 0) {
      EXPECT_GE(table->item(r - 1, 1)->text().toULongLong(), table->item(r, 1)->text().toULongLong());
    }
  }
  EXPECT_TRUE(names.contains("loop") && names.contains("sub") && names.contains("after")) << names.join(",").toStdString();
  EXPECT_NEAR(shares, 1.0, 1e-9);
  EXPECT_TRUE(table->item(0, 0)->text().endsWith("%"));
  EXPECT_TRUE(window_->ProfileView->ProfileSummary->text().contains("over 2 frames"))
      << window_->ProfileView->ProfileSummary->text().toStdString();
  // A row's menu shows its label in the disassembly.
  {
    const int row = static_cast<int>(names.indexOf("sub"));
    QMenu menu;
    window_->ProfileView->FillContextMenu(menu, table->visualItemRect(table->item(row, 2)).center());
    QStringList texts;
    for (QAction* a : menu.actions()) texts << a->text();
    EXPECT_EQ(texts, QStringList({"Run to Here", "Set Breakpoint", "Show in Disassembly"}));
    menu.actions().back()->trigger();
    EXPECT_EQ(window_->RowAddress(1), At("sub"));
  }
  // Off: no counting, no table.
  window_->ProfileView->ProfileBox->setChecked(false);
  ASSERT_TRUE(Shows([](const DebugSnapshot& s) { return !s.profiling; }));
  EXPECT_EQ(table->rowCount(), 0);
}

// The right-click menus: run to here, set and clear a breakpoint, watch this, go to in
// memory, show in the disassembly; a click on a stack row shows where it returns to.
TEST_F(DebuggerWindowTest, RightClickMenusAndTheStackRowsClick) {
  StopAt("sub");
  auto entries = [](QMenu& menu) {
    QStringList texts;
    for (QAction* a : menu.actions()) texts << a->text() + (a->isEnabled() ? "" : " (disabled)");
    return texts;
  };
  auto trigger = [](QMenu& menu, const QString& text) {
    for (QAction* a : menu.actions()) {
      if (a->text() == text) {
        a->trigger();
        return true;
      }
    }
    return false;
  };
  QTableWidget* dis = window_->Disassembly;
  auto disRow = [&](const char* label) { return dis->visualItemRect(dis->item(window_->RowOf(At(label)), 1)).center(); };
  {
    QMenu menu;
    window_->findChild<DisassemblyPane*>()->FillContextMenu(menu, disRow("after"));
    EXPECT_EQ(entries(menu), QStringList({"Run to Here", "Set Breakpoint", "Go to in Memory"}));
    ASSERT_TRUE(trigger(menu, "Set Breakpoint"));
    ASSERT_TRUE(Shows([&](const DebugSnapshot& s) { return s.breakpoints.size() == 1 && s.breakpoints[0].address == At("after"); }));
  }
  {
    QMenu menu;
    window_->findChild<DisassemblyPane*>()->FillContextMenu(menu, disRow("after"));
    EXPECT_EQ(entries(menu), QStringList({"Run to Here", "Clear Breakpoint", "Go to in Memory"}));
    ASSERT_TRUE(trigger(menu, "Clear Breakpoint"));
    ASSERT_TRUE(Shows([](const DebugSnapshot& s) { return s.breakpoints.empty(); }));
  }
  {
    // RET back to after: Run to Here on its row.
    QMenu menu;
    window_->findChild<DisassemblyPane*>()->FillContextMenu(menu, disRow("after"));
    ASSERT_TRUE(trigger(menu, "Run to Here"));
    ASSERT_TRUE(StoppedAt(At("after")));
    EXPECT_EQ(window_->snapshot()->event.reason, StopReason::RunTo);
  }
  {
    QMenu menu;
    window_->findChild<DisassemblyPane*>()->FillContextMenu(menu, disRow("sub"));
    ASSERT_TRUE(trigger(menu, "Go to in Memory"));
    EXPECT_EQ(window_->Tabs->currentWidget(), window_->Memory->parentWidget());
    EXPECT_EQ(window_->Memory->currentIndex().row(), static_cast<int>(At("sub") / 16));
    EXPECT_EQ(window_->Memory->currentIndex().column(), static_cast<int>(At("sub") % 16));
  }
  {
    // A byte of RAM: watch it, and disassemble from it.
    QMenu menu;
    window_->MemoryView()->ShowAt(0x1800);
    const QPoint at = window_->Memory->visualRect(window_->Memory->model()->index(0x1800 / 16, 0)).center();
    window_->MemoryView()->FillContextMenu(menu, at);
    EXPECT_EQ(entries(menu), QStringList({"Watch This", "Show in Disassembly"}));
    ASSERT_TRUE(trigger(menu, "Watch This"));
    ASSERT_TRUE(Shows([](const DebugSnapshot& s) { return s.watches.size() == 1; }));
    EXPECT_EQ(window_->snapshot()->watches[0].text, "[$01800]");
    ASSERT_TRUE(trigger(menu, "Show in Disassembly"));
    EXPECT_EQ(window_->RowAddress(0), 0x1800);
  }
  // In sub again (the disassembly back where sub is), the stack's row shows where it returns to.
  window_->DisassemblyAddress->setText("start");
  QTest::keyClick(window_->DisassemblyAddress, Qt::Key_Return);
  StopAt("sub");
  window_->Tabs->setCurrentWidget(window_->Stack->parentWidget());
  ASSERT_EQ(window_->Stack->rowCount(), 1);
  window_->DisassemblyAddress->setText("start");
  QTest::keyClick(window_->DisassemblyAddress, Qt::Key_Return);
  ASSERT_EQ(window_->RowAddress(1), At("start"));
  QTest::mouseClick(window_->Stack->viewport(), Qt::LeftButton, {},
                    window_->Stack->visualItemRect(window_->Stack->item(0, 1)).center());
  ASSERT_GE(window_->RowOf(At("after")), 0);
  EXPECT_EQ(window_->RowAddress(window_->Disassembly->currentRow()), At("after"));
  {
    QMenu menu;
    window_->findChild<StackPane*>()->FillContextMenu(menu, window_->Stack->visualItemRect(window_->Stack->item(0, 1)).center());
    EXPECT_EQ(entries(menu), QStringList({"Run to Here", "Set Breakpoint", "Show in Disassembly"}));
  }
  // While it runs, Run to Here waits for a stop.
  window_->ContinueButton->click();
  ASSERT_TRUE(Shows([](const DebugSnapshot& s) { return !s.stopped; }));
  QMenu menu;
  ASSERT_GE(window_->RowOf(At("after")), 0);
  window_->findChild<DisassemblyPane*>()->FillContextMenu(menu, disRow("after"));
  EXPECT_EQ(entries(menu).value(0), "Run to Here (disabled)");
}

TEST_F(DebuggerWindowTest, ClosingSaysSo) {
  QSignalSpy closed(window_.get(), &DebuggerWindow::Closed);
  window_->close();
  EXPECT_EQ(closed.count(), 1);
}

}  // namespace
