// SPDX-License-Identifier: MIT
// The debugger window: the run buttons, the status line and the panes laid out.
#include "shell/debugger/qt/debugger_window_qt.h"

#include <QAction>
#include <QCloseEvent>
#include <QFileInfo>
#include <QGridLayout>
#include <QGuiApplication>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QSplitter>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>

#include "debug/cartridge_files.h"
#include "shell/debugger/qt/disassembly_pane_qt.h"
#include "shell/debugger/qt/io_pane_qt.h"
#include "shell/debugger/qt/memory_pane_qt.h"
#include "shell/debugger/qt/points_pane_qt.h"
#include "shell/debugger/qt/profile_pane_qt.h"
#include "shell/debugger/qt/registers_pane_qt.h"
#include "shell/debugger/qt/search_pane_qt.h"
#include "shell/debugger/qt/stack_pane_qt.h"
#include "shell/debugger/qt/tiles_pane_qt.h"
#include "shell/debugger/qt/trace_pane_qt.h"
#include "shell/debugger/qt/watch_pane_qt.h"
#include "shell/debugger/window_place.h"
#include "shell/settings/debugger.h"
#include "shell/settings/play.h"

using debugger_view::Hex;

// Builds the debugger's window and carries commands one way and snapshots the other. Buttons, keys
// and menu entries call the host, which reports back from the emulation thread through a relay and
// a queued signal. The window then takes the newest snapshot, stores it for itself and the shared
// context, and passes it to the panes, the costly ones only while their tab is in front. The
// constructor fills the context before making the panes, and lays everything out before it
// measures the window or asks for a snapshot.
DebuggerWindow::DebuggerWindow(std::shared_ptr<DebugHost> host, QWidget* beside)
    : QWidget(nullptr, Qt::Window),
      host_(std::move(host)),
      relay_(std::make_shared<Relay>()),
      context_(std::make_shared<DebuggerPaneContext>()),
      beside_(beside) {
  setObjectName(QStringLiteral("DebuggerWindow"));
  setWindowTitle(QStringLiteral("Zantivar Debugger"));
  // Closing only hides the window; the object lives on until its owner deletes it.
  setAttribute(Qt::WA_DeleteOnClose, false);
  context_->host = host_;
  context_->UseSymbols(host_->symbols());
  context_->message = [this](const QString& text) { Message(text); };
  // These callbacks look up Tabs and the panes only when they are called, so they can be set
  // before those exist. None may be called before the constructor has made them.
  context_->showInMemory = [this](uint32_t address) {
    Tabs->setCurrentWidget(memory_);
    memory_->ShowAt(address);
  };
  context_->showInDisassembly = [this](uint32_t address) { disassembly_->ShowAt(address); };
  context_->runTo = [this](uint32_t address) {
    disassembly_->FollowPc();
    host_->RunTo(address);
  };

  QLayout* buttons = MakeRunButtons();
  StatusLabel = new QLabel(QStringLiteral("Waiting for the machine"), this);
  StatusLabel->setObjectName(QStringLiteral("StatusLabel"));

  disassembly_ = new DisassemblyPane(context_, this);
  // The public pointers are aliases of widgets the pane made and owns, so they are valid only as
  // long as the pane is.
  Disassembly = disassembly_->Disassembly;
  DisassemblyAddress = disassembly_->DisassemblyAddress;
  registers_ = new RegistersPane(context_, this);
  Registers = registers_->Registers;
  // Copies the pointers, not the boxes. The pane's array must not be longer than the four places
  // here.
  std::copy(std::begin(registers_->FlagBoxes), std::end(registers_->FlagBoxes), FlagBoxes);
  memory_ = new MemoryPane(context_, this);
  Memory = memory_->Memory;
  MemoryData = memory_->MemoryData;
  MemoryAddress = memory_->MemoryAddress;
  stack_ = new StackPane(context_, this);
  Stack = stack_->Stack;
  points_ = new PointsPane(context_, this);
  Points = points_->Points;
  PointEntry = points_->PointEntry;
  PointKind = points_->PointKind;
  AddPointButton = points_->AddPointButton;
  DeletePointButton = points_->DeletePointButton;
  trace_ = new TracePane(context_, this);
  TraceBox = trace_->TraceBox;
  TraceView = trace_->TraceView;
  tiles_ = new TilesPane(this);
  PlaneView = tiles_->PlaneView;
  SheetView = tiles_->SheetView;
  DisplayInfo = tiles_->DisplayInfo;

  Tabs = new QTabWidget(this);
  Tabs->setObjectName(QStringLiteral("Tabs"));
  Tabs->addTab(memory_, QStringLiteral("Memory"));
  Tabs->addTab(stack_, QStringLiteral("Stack"));
  Tabs->addTab(points_, QStringLiteral("Breakpoints"));
  Tabs->addTab(trace_, QStringLiteral("Trace"));
  Tabs->addTab(tiles_, QStringLiteral("Tiles"));
  Search = search_ = new SearchPane(context_, this);
  WatchView = watches_ = new WatchPane(context_, this);
  IoView = io_ = new IoPane(context_, this);
  ProfileView = profile_ = new ProfilePane(context_, this);
  // Alt and the underlined letter brings each of these to the front.
  Tabs->addTab(search_, QStringLiteral("&Search"));
  Tabs->addTab(watches_, QStringLiteral("&Watches"));
  Tabs->addTab(io_, QStringLiteral("&I/O"));
  Tabs->addTab(profile_, QStringLiteral("&Profile"));
  // Connected after the tabs are added, since adding the first one already changes the current
  // page. A page skipped while it was hidden is filled from the stored snapshot when its tab is
  // chosen.
  connect(Tabs, &QTabWidget::currentChanged, this, [this](int) { ShowPageInView(); });

  auto* splitter = new QSplitter(Qt::Horizontal, this);
  splitter->addWidget(disassembly_);
  splitter->addWidget(registers_);
  splitter->setStretchFactor(0, 3);
  splitter->setStretchFactor(1, 2);
  auto* vertical = new QSplitter(Qt::Vertical, this);
  vertical->addWidget(splitter);
  vertical->addWidget(Tabs);
  vertical->setStretchFactor(0, 3);
  vertical->setStretchFactor(1, 2);

  MenuBar = new QMenuBar(this);
  MenuBar->setObjectName(QStringLiteral("MenuBar"));
  CartridgeMenu = MenuBar->addMenu(QStringLiteral("&Cartridge"));
  CartridgeMenu->setObjectName(QStringLiteral("CartridgeMenu"));
  // The run commands' menu: the step to the next source line, with its key (the other
  // run commands' keys are the window's shortcuts above).
  RunMenu = MenuBar->addMenu(QStringLiteral("&Debug"));
  RunMenu->setObjectName(QStringLiteral("RunMenu"));
  StepLineAction = RunMenu->addAction(QStringLiteral("Step &Line"));
  StepLineAction->setObjectName(QStringLiteral("StepLineAction"));
  StepLineAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_F11));
  StepLineAction->setShortcutContext(Qt::WindowShortcut);
  // Makes the action the window's own too, so its shortcut is matched against this window as well
  // as the menu.
  addAction(StepLineAction);
  connect(StepLineAction, &QAction::triggered, this, &DebuggerWindow::StepLineClick);

  auto* layout = new QVBoxLayout(this);
  layout->setMenuBar(MenuBar);
  layout->addLayout(buttons);
  layout->addWidget(StatusLabel);
  layout->addWidget(vertical, 1);
  // WholeSize reads the panes' widths and the layout's margins, so it can be called only once both
  // are there.
  resize(WholeSize());

  // Snapshots come from the emulation thread; they are shown on this one.
  // The emulation thread puts the newest in the host's slot and wakes this window with a
  // queued call that carries nothing; the window takes the newest when the call comes.
  connect(this, &DebuggerWindow::SnapshotReady, this, &DebuggerWindow::TakeSnapshot, Qt::QueuedConnection);
  relay_->window = this;
  std::shared_ptr<Relay> relay = relay_;
  // The callback may outlive the window, so it holds the relay and not this. The lock keeps the
  // window from being destroyed halfway through the emit, and is held only briefly because the
  // queued connection just posts an event.
  host_->onSnapshotReady = [relay] {
    std::lock_guard<std::mutex> lock(relay->lock);
    if (relay->window) emit relay->window->SnapshotReady();
  };
  // Puts the buttons into their disabled state before the first snapshot arrives.
  ShowSnapshot(nullptr);
  host_->RequestSnapshot();
}

DebuggerWindow::~DebuggerWindow() {
  // Closed with the main window, without a close of its own.
  if (isVisible()) RememberGeometry();
  // Waits for an emit in progress on the emulation thread; any later callback finds null and does
  // nothing. The guard is released at the end of this body, before the relay_ member goes.
  std::lock_guard<std::mutex> lock(relay_->lock);
  relay_->window = nullptr;
}

// The run buttons, with the keys of the well-known IDEs, in two rows, so that the window
// fits beside the main one on a small screen.
QLayout* DebuggerWindow::MakeRunButtons() {
  // The key given here is only shown as a tip. It is bound by the shortcuts below or, for Step
  // Line, by StepLineAction, so a changed key has to be changed in both places.
  auto button = [this](const char* name, const QString& text, const QString& key, void (DebuggerWindow::*slot)()) {
    auto* b = new QPushButton(text, this);
    b->setObjectName(QLatin1String(name));
    if (!key.isEmpty()) b->setToolTip(key);
    connect(b, &QPushButton::clicked, this, slot);
    return b;
  };
  ContinueButton = button("ContinueButton", QStringLiteral("Continue"), QStringLiteral("F5"), &DebuggerWindow::ContinueClick);
  PauseButton = button("PauseButton", QStringLiteral("Pause"), QStringLiteral("F6"), &DebuggerWindow::PauseClick);
  StepButton = button("StepButton", QStringLiteral("Step"), QStringLiteral("F11"), &DebuggerWindow::StepClick);
  StepOverButton = button("StepOverButton", QStringLiteral("Step Over"), QStringLiteral("F10"), &DebuggerWindow::StepOverClick);
  StepOutButton = button("StepOutButton", QStringLiteral("Step Out"), QStringLiteral("Shift+F11"), &DebuggerWindow::StepOutClick);
  RunToCursorButton = button("RunToCursorButton", QStringLiteral("Run to Cursor"), QString(), &DebuggerWindow::RunToCursorClick);
  FrameButton = button("FrameButton", QStringLiteral("Frame"), QString(), &DebuggerWindow::FrameClick);
  StepLineButton = button("StepLineButton", QStringLiteral("Step Line"), QStringLiteral("Ctrl+F11"), &DebuggerWindow::StepLineClick);
  auto shortcut = [this](QKeySequence keys, void (DebuggerWindow::*slot)()) {
    auto* s = new QShortcut(keys, this);
    s->setContext(Qt::WindowShortcut);
    connect(s, &QShortcut::activated, this, slot);
  };
  // Ctrl+F11 is left out because StepLineAction has it. Qt treats two equal shortcuts in one
  // window as ambiguous, and then neither command would run.
  shortcut(QKeySequence(Qt::Key_F5), &DebuggerWindow::ContinueClick);
  shortcut(QKeySequence(Qt::Key_F6), &DebuggerWindow::PauseClick);
  shortcut(QKeySequence(Qt::Key_F10), &DebuggerWindow::StepOverClick);
  shortcut(QKeySequence(Qt::Key_F11), &DebuggerWindow::StepClick);
  shortcut(QKeySequence(Qt::SHIFT | Qt::Key_F11), &DebuggerWindow::StepOutClick);

  auto* buttons = new QGridLayout;
  buttons->setHorizontalSpacing(4);
  // A null entry leaves its cell empty, so the run controls and the steps each start a row of
  // their own.
  const QPushButton* const order[2][5] = {{ContinueButton, PauseButton, FrameButton, nullptr, nullptr},
                                          {StepButton, StepLineButton, StepOverButton, StepOutButton, RunToCursorButton}};
  for (int r = 0; r < 2; ++r) {
    for (int c = 0; c < 5; ++c) {
      if (order[r][c]) buttons->addWidget(const_cast<QPushButton*>(order[r][c]), r, c);
    }
  }
  // The empty sixth column takes the spare width, which keeps the buttons together at the left.
  buttons->setColumnStretch(5, 1);
  return buttons;
}

void DebuggerWindow::CartridgeLoaded(const std::string& imagePath, CartridgeLoad load) {
  CartridgeDebugFiles files;
  std::string why;
  if (!imagePath.empty() && !ReadCartridgeDebugFiles(imagePath, std::string(), files, why)) {
    Message(QString::fromStdString(why));
    // Drops whatever was read before the failure, so labels and lines are both empty rather than
    // half of a set.
    files = CartridgeDebugFiles();
  }
  auto table = std::make_shared<const SymbolTable>(std::move(files.symbols));
  auto lines = std::make_shared<const SourceLines>(std::move(files.lines));
  // This already redraws the disassembly when it has a snapshot, still with the old labels, which
  // the context owns until the next line replaces them.
  disassembly_->SetListingName(QFileInfo(QString::fromStdString(files.listingPath)).fileName());
  context_->UseSymbols(table);
  host_->CartridgeLoaded(table, lines, load);
  host_->RequestSnapshot();
  // Redraws the snapshot at hand so that the new labels show at once, even if the machine is
  // stopped. The source lines are part of the snapshot, so they change only when a newer one
  // arrives.
  if (snapshot_) ShowSnapshot(snapshot_);
}

// Both actions stay the owner's: adding them to a menu or a window does not pass ownership.
void DebuggerWindow::AddCartridgeCommands(QAction* reload, QAction* watch) {
  const QKeySequence keys =
      QKeySequence::fromString(QString::fromStdString(HotkeyKeys[HotkeyReloadCartridge]), QKeySequence::PortableText);
  // With no hotkey set, the command still goes into the menu below and its shortcut is left as it
  // was.
  if (!keys.isEmpty()) {
    // The menu bar's entries take their keys in this window, as the main window's hotkeys do there.
    reload->setShortcut(keys);
    reload->setShortcutContext(Qt::WindowShortcut);
    addAction(reload);
  }
  CartridgeMenu->addAction(reload);
  CartridgeMenu->addAction(watch);
}

QSize DebuggerWindow::WholeSize() const {
  // The disassembly beside the registers (and the splitter's handle), over the memory in
  // its tab; the window's own margins around them.
  const int top = disassembly_->WholeWidth() + registers_->maximumWidth() + 8;
  const int bottom = memory_->WholeWidth() + 8;
  const QMargins margins = layout()->contentsMargins();
  // A few pixels spare: the style's scroll bars and frames settle only once it shows.
  return QSize(std::max(top, bottom) + margins.left() + margins.right() + 12, 760);
}

namespace {

PlaceRect PlaceOf(const QRect& r) { return {r.x(), r.y(), r.width(), r.height()}; }

}  // namespace

// Places the window once, at its first show; later shows leave it where the user put it. Without a
// main window to stand beside, placed_ stays false and no geometry is remembered either.
void DebuggerWindow::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (placed_ || !beside_) return;
  placed_ = true;
  // On the main window's screen, inside its available area, beside the main window, at
  // the size where the views are whole, or where it was last when that is still on a
  // screen. The window manager's frame, once it has one (not yet at the first show), or
  // a title bar's and a border's worth.
  QScreen* on = beside_->screen() ? beside_->screen() : screen();
  // The fixed size is used only when neither window has a screen.
  const QRect room = on ? on->availableGeometry() : QRect(0, 0, 1920, 1080);
  std::vector<PlaceRect> rooms;
  // All the screens are passed on, not just the main window's, because a remembered place may be
  // on another one.
  for (QScreen* s : QGuiApplication::screens()) rooms.push_back(PlaceOf(s->availableGeometry()));
  FrameMargins frame{4, 28, 4, 4};
  // The two are equal while there is no frame yet. With one, an outer corner at (100, 100) and an
  // inner one at (104, 128) give 4 at the left and 28 at the top.
  const QRect outer = frameGeometry(), inner = geometry();
  if (outer != inner)
    frame = {inner.left() - outer.left(), inner.top() - outer.top(), outer.right() - inner.right(),
             outer.bottom() - inner.bottom()};
  std::optional<PlaceRect> remembered;
  if (std::optional<WindowGeometry> g = ParseWindowGeometry(DebuggerWindowGeometry))
    remembered = PlaceRect{g->x, g->y, g->width, g->height};
  const QSize whole = WholeSize();
  const PlaceRect place =
      PlaceDebuggerWindow(PlaceOf(beside_->frameGeometry()), PlaceOf(room), frame, whole.width(), whole.height(), remembered, rooms);
  // resize sets the inside and move the frame's corner. RememberGeometry saves the same pair, so
  // reopening does not shift the window by its frame.
  resize(place.width, place.height);
  move(place.x, place.y);
}

void DebuggerWindow::RememberGeometry() {
  // A window that was never placed would overwrite the remembered place with an arbitrary one.
  if (!placed_) return;
  DebuggerWindowGeometry = FormatWindowGeometry({pos().x(), pos().y(), width(), height()});
}

void DebuggerWindow::closeEvent(QCloseEvent* event) {
  // Kept before Closed goes out, while the window still has its place on the screen.
  RememberGeometry();
  QWidget::closeEvent(event);
  emit Closed();
}

// ---- Commands ----

// A run command: the disassembly follows PC again at the next stop.
void DebuggerWindow::Run(void (DebugHost::*command)()) {
  disassembly_->FollowPc();
  (host_.get()->*command)();
}
void DebuggerWindow::ContinueClick() { Run(&DebugHost::Continue); }
// Pausing goes through Run as well, so a stop asked for by hand also brings the disassembly back
// to PC.
void DebuggerWindow::PauseClick() { Run(&DebugHost::Pause); }
void DebuggerWindow::StepClick() { Run(&DebugHost::Step); }
void DebuggerWindow::StepOverClick() { Run(&DebugHost::StepOver); }
void DebuggerWindow::StepOutClick() { Run(&DebugHost::StepOut); }
void DebuggerWindow::FrameClick() { Run(&DebugHost::RunFrame1); }
void DebuggerWindow::StepLineClick() {
  // The debugger's own step to the next source line (the command line's `line`); it needs
  // the listing.
  if (!snapshot_ || !snapshot_->stopped) return;
  // ShowSnapshot disables the button and the menu entry in this case too; the test here covers a
  // direct call of the public slot.
  if (!snapshot_->sourceLines || snapshot_->sourceLines->empty()) {
    Message(QStringLiteral("Step Line needs the listing (.lst) beside the cartridge"));
    return;
  }
  Run(&DebugHost::StepLine);
}

void DebuggerWindow::RunToCursorClick() {
  const int row = Disassembly->currentRow();
  // No current row (-1) and a label row both give -1, so one test covers them. The signed 64-bit
  // type leaves room for that beside every 32-bit address.
  const int64_t address = RowAddress(row);
  if (address < 0) {
    Message(QStringLiteral("Choose an instruction of the disassembly to run to"));
    return;
  }
  disassembly_->FollowPc();
  host_->RunTo(static_cast<uint32_t>(address));
}

// The text stays until the next snapshot is shown, which writes its own status over it.
void DebuggerWindow::Message(const QString& text) { StatusLabel->setText(text); }

// ---- The views ----

int64_t DebuggerWindow::RowAddress(int row) const { return disassembly_->RowAddress(row); }

int DebuggerWindow::RowOf(uint32_t address) const { return disassembly_->RowOf(address); }

void DebuggerWindow::TakeSnapshot() {
  // A wake that finds nothing to take changes nothing. So null reaches ShowSnapshot only from the
  // constructor, and snapshot_ stays set once it has been.
  if (std::shared_ptr<const DebugSnapshot> newest = host_->TakeSnapshot()) ShowSnapshot(std::move(newest));
}

void DebuggerWindow::ShowSnapshot(std::shared_ptr<const DebugSnapshot> snapshot) {
  snapshot_ = std::move(snapshot);
  // Set before any pane is shown, so that the menus built from the context agree with the views.
  context_->snapshot = snapshot_;
  const bool stopped = snapshot_ && snapshot_->stopped;
  for (QPushButton* b : {ContinueButton, StepButton, StepOverButton, StepOutButton, RunToCursorButton, FrameButton})
    b->setEnabled(stopped);
  const bool hasLines = snapshot_ && snapshot_->sourceLines && !snapshot_->sourceLines->empty();
  StepLineButton->setEnabled(stopped && hasLines);
  StepLineAction->setEnabled(stopped && hasLines);
  // Without a snapshot this and all the other run buttons are off.
  PauseButton->setEnabled(snapshot_ && !stopped);
  if (!snapshot_) {
    StatusLabel->setText(QStringLiteral("Waiting for the machine: load a cartridge"));
    return;
  }
  const DebugPosition& p = snapshot_->position;
  const QString where = QStringLiteral("frame %1, slice %2").arg(p.frame).arg(p.inSlice ? p.slice : 0);
  // Gives, for example, "Stopped at $0009A (frame 120, slice 3): " and the stop's text. The three
  // values go into one arg call, so a "%1" inside the stop's text is not taken for a placeholder.
  StatusLabel->setText(stopped ? QStringLiteral("Stopped at $%1 (%2)%3")
                                     .arg(Hex(snapshot_->cpu.PC, 5), where,
                                          snapshot_->stopText.empty() ? QString()
                                                                      : QStringLiteral(": ") + QString::fromStdString(snapshot_->stopText))
                               : QStringLiteral("Running (%1)").arg(where));
  // A view's command line that failed says why (its answer is in the view).
  if (snapshot_->commandSerial != commandShown_) {
    // Keeping the serial shows an error once: the next snapshot with the same serial leaves the
    // ordinary status in place. This must follow the status text above, which would otherwise
    // cover the error.
    commandShown_ = snapshot_->commandSerial;
    if (!snapshot_->commandError.empty())
      StatusLabel->setText(QString::fromStdString(snapshot_->commandError).trimmed());
  }
  registers_->Show(snapshot_);
  // The disassembly keeps the shared pointer, because it redraws between snapshots when the user
  // goes to another address.
  disassembly_->Show(snapshot_);
  memory_->Show(snapshot_);
  stack_->Show(*snapshot_);
  points_->Show(*snapshot_);
  ShowPageInView();
  // The trace's switch follows each snapshot even while its lines, left to ShowPageInView, are
  // hidden.
  trace_->ShowSwitch(*snapshot_);
  // Comes last, so a listener finds the views up to date. The empty state returns earlier and does
  // not emit it.
  emit SnapshotShown();
}

void DebuggerWindow::ShowPageInView() {
  // The user can change tabs before the first snapshot has come.
  if (!snapshot_) return;
  // Only pages left out of ShowSnapshot's own calls are listed here. A new page needs a line in
  // one of the two, or it never gets a snapshot.
  if (Tabs->currentWidget() == trace_) trace_->ShowLines(*snapshot_);
  if (Tabs->currentWidget() == tiles_) tiles_->Show(*snapshot_);
  if (Tabs->currentWidget() == search_) search_->Show(*snapshot_);
  if (Tabs->currentWidget() == watches_) watches_->Show(*snapshot_);
  if (Tabs->currentWidget() == io_) io_->Show(*snapshot_);
  if (Tabs->currentWidget() == profile_) profile_->Show(*snapshot_);
}
