// The debugger window.
#include "shell/debugger/qt/debugger_window_qt.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFontDatabase>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QSplitter>
#include <QTabWidget>
#include <QTableView>
#include <QTableWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <span>

#include "bus/memory.h"
#include "debug/console.h"
#include "debug/disassembler.h"
#include "debug/registers.h"
#include "debug/tile_view.h"

namespace {

// The registers in the order the table shows them.
constexpr CpuRegister ShownRegisters[] = {CpuRegister::PC, CpuRegister::A,  CpuRegister::B,  CpuRegister::L,
                                          CpuRegister::H,  CpuRegister::BA, CpuRegister::HL, CpuRegister::IX,
                                          CpuRegister::IY, CpuRegister::SP, CpuRegister::BR, CpuRegister::SC,
                                          CpuRegister::EP, CpuRegister::XP, CpuRegister::YP};
constexpr CpuRegister FlagRegisters[4] = {CpuRegister::Z, CpuRegister::C, CpuRegister::V, CpuRegister::N};

// Instructions the disassembly shows from its first address.
constexpr int DisassemblyLines = 48;

QString Hex(uint32_t value, int digits) { return QStringLiteral("%1").arg(value, digits, 16, QLatin1Char('0')).toUpper(); }

int DigitsOf(CpuRegister reg) {
  const uint32_t max = RegisterMax(reg);
  return max > 0xFFFF ? 5 : max > 0xFF ? 4 : 2;
}

// "1F", "$1F" or "0x1F": hex, whatever the prefix.
std::optional<uint32_t> ParseHex(const QString& text) {
  std::string t = text.trimmed().toStdString();
  if (t.empty()) return std::nullopt;
  if (t[0] != '$' && t.rfind("0x", 0) != 0 && t.rfind("0X", 0) != 0) t = "$" + t;
  return ParseNumber(t);
}

QColor RegionColour(uint32_t address) {
  if (address < RamStart) return QColor(0xE4, 0xE4, 0xE4);        // the low area
  if (address < IoStart) return QColor(0xFF, 0xFF, 0xFF);         // RAM
  if (address < CartridgeStart) return QColor(0xFF, 0xF0, 0xC8);  // the I/O registers
  return QColor(0xDC, 0xE8, 0xF8);                                // the cartridge
}

constexpr QRgb DarkDot = qRgb(0x20, 0x28, 0x20);
constexpr QRgb ClearDot = qRgb(0xC8, 0xD4, 0xB8);

QImage DotsImage(const std::vector<uint8_t>& dots, int width, int height) {
  QImage image(width, height, QImage::Format_RGB32);
  for (int y = 0; y < height; ++y) {
    auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
    for (int x = 0; x < width; ++x) line[x] = dots[static_cast<std::size_t>(y * width + x)] ? ClearDot : DarkDot;
  }
  return image;
}

}  // namespace

// ---- The hex view ----

QString MemoryModel::RegionName(uint32_t address) {
  if (address < RamStart) return QStringLiteral("low area");
  if (address < IoStart) return QStringLiteral("RAM");
  if (address < CartridgeStart) return QStringLiteral("I/O");
  return QStringLiteral("cartridge");
}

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
  return parent.isValid() ? 0 : static_cast<int>(EmuMemorySize / BytesPerRow);
}

int MemoryModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : BytesPerRow + 1; }

QVariant MemoryModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid()) return {};
  const uint32_t rowStart = static_cast<uint32_t>(index.row()) * BytesPerRow;
  if (index.column() == BytesPerRow) {  // the characters
    if (role != Qt::DisplayRole || !snapshot_) return {};
    QString text;
    for (int i = 0; i < BytesPerRow; ++i) {
      const uint8_t b = snapshot_->memory[rowStart + static_cast<uint32_t>(i)];
      text += b >= 0x20 && b < 0x7F ? QChar(b) : QChar('.');
    }
    return text;
  }
  const uint32_t address = rowStart + static_cast<uint32_t>(index.column());
  switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole: return snapshot_ ? Hex(snapshot_->memory[address], 2) : QString();
    case Qt::BackgroundRole: return RegionColour(address);
    case Qt::ToolTipRole: return QStringLiteral("$%1, %2").arg(Hex(address, 5), RegionName(address));
    default: return {};
  }
}

QVariant MemoryModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (role != Qt::DisplayRole) return {};
  if (orientation == Qt::Horizontal) return section < BytesPerRow ? Hex(static_cast<uint32_t>(section), 1) : QString();
  const uint32_t address = static_cast<uint32_t>(section) * BytesPerRow;
  return Hex(address, 5) + QStringLiteral(" ") + RegionName(address);
}

Qt::ItemFlags MemoryModel::flags(const QModelIndex& index) const {
  Qt::ItemFlags f = QAbstractTableModel::flags(index);
  if (!index.isValid() || index.column() >= BytesPerRow || !snapshot_ || !snapshot_->stopped) return f;
  const uint32_t address = static_cast<uint32_t>(index.row()) * BytesPerRow + static_cast<uint32_t>(index.column());
  if (address >= RamStart && address < CartridgeStart) f |= Qt::ItemIsEditable;
  return f;
}

bool MemoryModel::setData(const QModelIndex& index, const QVariant& value, int role) {
  if (role != Qt::EditRole || !(flags(index) & Qt::ItemIsEditable)) return false;
  std::optional<uint32_t> v = ParseHex(value.toString());
  if (!v || *v > 0xFF) return false;
  const uint32_t address = static_cast<uint32_t>(index.row()) * BytesPerRow + static_cast<uint32_t>(index.column());
  if (onEdit) onEdit(address, static_cast<uint8_t>(*v));
  return true;
}

// ---- The window ----

DebuggerWindow::DebuggerWindow(std::shared_ptr<DebugHost> host, QWidget* beside)
    : QWidget(nullptr, Qt::Window), host_(std::move(host)), relay_(std::make_shared<Relay>()), beside_(beside) {
  setObjectName(QStringLiteral("DebuggerWindow"));
  setWindowTitle(QStringLiteral("Zantivar Debugger"));
  setAttribute(Qt::WA_DeleteOnClose, false);
  symbolTable_ = host_->symbols();
  symbols_ = symbolTable_ && !symbolTable_->empty() ? symbolTable_.get() : nullptr;
  const QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);

  // The run buttons, with the keys of the well-known IDEs.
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
  auto shortcut = [this](QKeySequence keys, void (DebuggerWindow::*slot)()) {
    auto* s = new QShortcut(keys, this);
    s->setContext(Qt::WindowShortcut);
    connect(s, &QShortcut::activated, this, slot);
  };
  shortcut(QKeySequence(Qt::Key_F5), &DebuggerWindow::ContinueClick);
  shortcut(QKeySequence(Qt::Key_F6), &DebuggerWindow::PauseClick);
  shortcut(QKeySequence(Qt::Key_F10), &DebuggerWindow::StepOverClick);
  shortcut(QKeySequence(Qt::Key_F11), &DebuggerWindow::StepClick);
  shortcut(QKeySequence(Qt::SHIFT | Qt::Key_F11), &DebuggerWindow::StepOutClick);
  StatusLabel = new QLabel(QStringLiteral("Waiting for the machine"), this);
  StatusLabel->setObjectName(QStringLiteral("StatusLabel"));

  // Two rows, so that the window fits beside the main one on a small screen.
  auto* buttons = new QGridLayout;
  buttons->setHorizontalSpacing(4);
  const QPushButton* const order[2][4] = {{ContinueButton, PauseButton, FrameButton, nullptr},
                                          {StepButton, StepOverButton, StepOutButton, RunToCursorButton}};
  for (int r = 0; r < 2; ++r) {
    for (int c = 0; c < 4; ++c) {
      if (order[r][c]) buttons->addWidget(const_cast<QPushButton*>(order[r][c]), r, c);
    }
  }
  buttons->setColumnStretch(4, 1);

  // The disassembly: a gutter column to click for breakpoints.
  Disassembly = new QTableWidget(0, 4, this);
  Disassembly->setObjectName(QStringLiteral("Disassembly"));
  Disassembly->setHorizontalHeaderLabels({QString(), QStringLiteral("Address"), QStringLiteral("Bytes"), QStringLiteral("Instruction")});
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
  Disassembly->verticalHeader()->setDefaultSectionSize(QFontMetrics(fixed).height() + 4);
  connect(Disassembly, &QTableWidget::cellClicked, this, &DebuggerWindow::DisassemblyClicked);
  DisassemblyAddress = new QLineEdit(this);
  DisassemblyAddress->setObjectName(QStringLiteral("DisassemblyAddress"));
  DisassemblyAddress->setPlaceholderText(QStringLiteral("Disassemble from an address ($9A) or a label (Ctrl+G)"));
  connect(DisassemblyAddress, &QLineEdit::returnPressed, this, &DebuggerWindow::GoToDisassembly);
  auto* goTo = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_G), this);
  goTo->setContext(Qt::WindowShortcut);
  connect(goTo, &QShortcut::activated, this, [this] {
    DisassemblyAddress->setFocus(Qt::ShortcutFocusReason);
    DisassemblyAddress->selectAll();
  });
  auto* left = new QWidget(this);
  auto* leftLayout = new QVBoxLayout(left);
  leftLayout->setContentsMargins(0, 0, 0, 0);
  leftLayout->addWidget(DisassemblyAddress);
  leftLayout->addWidget(Disassembly, 1);

  // Registers and flags.
  Registers = new QTableWidget(static_cast<int>(std::size(ShownRegisters)), 2, this);
  Registers->setObjectName(QStringLiteral("Registers"));
  Registers->setHorizontalHeaderLabels({QStringLiteral("Reg"), QStringLiteral("Value")});
  Registers->verticalHeader()->hide();
  Registers->setFont(fixed);
  Registers->horizontalHeader()->setStretchLastSection(true);
  Registers->verticalHeader()->setDefaultSectionSize(QFontMetrics(fixed).height() + 4);
  Registers->setColumnWidth(0, QFontMetrics(fixed).horizontalAdvance(QStringLiteral("Reg")) + 12);
  Registers->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  for (int row = 0; row < Registers->rowCount(); ++row) {
    auto* name = new QTableWidgetItem(QString::fromLatin1(RegisterName(ShownRegisters[row])));
    name->setFlags(Qt::ItemIsEnabled);
    Registers->setItem(row, 0, name);
    Registers->setItem(row, 1, new QTableWidgetItem());
  }
  connect(Registers, &QTableWidget::cellChanged, this, &DebuggerWindow::RegisterEdited);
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
    const CpuRegister flag = FlagRegisters[i];
    connect(FlagBoxes[i], &QCheckBox::toggled, this, [this, flag](bool on) {
      if (filling_ || !snapshot_ || !snapshot_->stopped) return;
      host_->Post([flag, on](Debugger& d) { WriteRegister(d.machine().Cpu, flag, on ? 1 : 0); });
    });
  }
  flags->addStretch(1);

  // The hex view.
  MemoryData = new MemoryModel(this);
  MemoryData->onEdit = [this](uint32_t address, uint8_t value) {
    host_->Post([address, value](Debugger& d) { WriteMemory(d.machine(), address, value); });
  };
  Memory = new QTableView(this);
  Memory->setObjectName(QStringLiteral("Memory"));
  Memory->setModel(MemoryData);
  Memory->setFont(fixed);
  // Fixed sizes: sizing 65,536 rows to their contents would read them all at every snapshot.
  const QFontMetrics memoryMetrics(fixed);
  Memory->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  Memory->horizontalHeader()->setDefaultSectionSize(memoryMetrics.horizontalAdvance(QStringLiteral("00")) + 10);
  Memory->horizontalHeader()->setStretchLastSection(true);
  Memory->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  Memory->verticalHeader()->setDefaultSectionSize(memoryMetrics.height() + 4);
  Memory->verticalHeader()->setFixedWidth(memoryMetrics.horizontalAdvance(QStringLiteral("00000 cartridge")) + 12);
  MemoryAddress = new QLineEdit(this);
  MemoryAddress->setObjectName(QStringLiteral("MemoryAddress"));
  MemoryAddress->setPlaceholderText(QStringLiteral("Go to an address ($1F00) or a label"));
  connect(MemoryAddress, &QLineEdit::returnPressed, this, &DebuggerWindow::GoToMemory);
  auto* memoryPage = new QWidget(this);
  auto* memoryLayout = new QVBoxLayout(memoryPage);
  memoryLayout->addWidget(MemoryAddress);
  memoryLayout->addWidget(Memory);
  auto* legend = new QLabel(QStringLiteral("Grey: low area $00000-$00FFF. White: RAM $01000-$01FFF. "
                                           "Yellow: I/O $02000-$020FF. Blue: cartridge. RAM and I/O can be "
                                           "edited while stopped."),
                            memoryPage);
  legend->setWordWrap(true);
  memoryLayout->addWidget(legend);

  // The stack.
  Stack = new QTableWidget(0, 3, this);
  Stack->setObjectName(QStringLiteral("Stack"));
  Stack->setHorizontalHeaderLabels({QStringLiteral("On the stack at"), QStringLiteral("Returns to"), QStringLiteral("Called from")});
  Stack->verticalHeader()->hide();
  Stack->setEditTriggers(QAbstractItemView::NoEditTriggers);
  Stack->setFont(fixed);
  Stack->horizontalHeader()->setStretchLastSection(true);

  // Breakpoints and watchpoints.
  Points = new QTreeWidget(this);
  Points->setObjectName(QStringLiteral("Points"));
  Points->setHeaderLabels({QStringLiteral("#"), QStringLiteral("Kind"), QStringLiteral("Where"), QStringLiteral("Condition"),
                           QStringLiteral("Hits")});
  Points->setRootIsDecorated(false);
  PointEntry = new QLineEdit(this);
  PointEntry->setObjectName(QStringLiteral("PointEntry"));
  PointEntry->setPlaceholderText(QStringLiteral("main  |  $1F00-$1F0F  |  sub if A==3 hits 2"));
  PointKind = new QComboBox(this);
  PointKind->setObjectName(QStringLiteral("PointKind"));
  PointKind->addItems({QStringLiteral("Breakpoint"), QStringLiteral("Watch writes"), QStringLiteral("Watch reads"),
                       QStringLiteral("Watch reads and writes")});
  AddPointButton = new QPushButton(QStringLiteral("Add"), this);
  AddPointButton->setObjectName(QStringLiteral("AddPointButton"));
  DeletePointButton = new QPushButton(QStringLiteral("Delete"), this);
  DeletePointButton->setObjectName(QStringLiteral("DeletePointButton"));
  connect(AddPointButton, &QPushButton::clicked, this, &DebuggerWindow::AddPoint);
  connect(PointEntry, &QLineEdit::returnPressed, this, &DebuggerWindow::AddPoint);
  connect(DeletePointButton, &QPushButton::clicked, this, &DebuggerWindow::DeletePoint);
  auto* pointsPage = new QWidget(this);
  auto* pointsLayout = new QVBoxLayout(pointsPage);
  auto* entryRow = new QHBoxLayout;
  entryRow->addWidget(PointKind);
  entryRow->addWidget(PointEntry, 1);
  entryRow->addWidget(AddPointButton);
  entryRow->addWidget(DeletePointButton);
  pointsLayout->addLayout(entryRow);
  pointsLayout->addWidget(Points);

  // The trace.
  TraceBox = new QCheckBox(QStringLiteral("Keep a trace of the instructions run"), this);
  TraceBox->setObjectName(QStringLiteral("TraceBox"));
  connect(TraceBox, &QCheckBox::toggled, this, [this](bool on) {
    if (filling_) return;
    host_->Post([on](Debugger& d) { d.SetTracing(on); });
    host_->RequestSnapshot();
  });
  TraceView = new QPlainTextEdit(this);
  TraceView->setObjectName(QStringLiteral("TraceView"));
  TraceView->setReadOnly(true);
  TraceView->setLineWrapMode(QPlainTextEdit::NoWrap);
  TraceView->setFont(fixed);
  auto* tracePage = new QWidget(this);
  auto* traceLayout = new QVBoxLayout(tracePage);
  traceLayout->addWidget(TraceBox);
  traceLayout->addWidget(TraceView);

  // The display's tiles.
  PlaneView = new QLabel(this);
  PlaneView->setObjectName(QStringLiteral("PlaneView"));
  SheetView = new QLabel(this);
  SheetView->setObjectName(QStringLiteral("SheetView"));
  DisplayInfo = new QLabel(this);
  DisplayInfo->setObjectName(QStringLiteral("DisplayInfo"));
  DisplayInfo->setWordWrap(true);
  auto* tilesPage = new QWidget(this);
  auto* tilesLayout = new QGridLayout(tilesPage);
  tilesLayout->addWidget(new QLabel(QStringLiteral("Source plane (the LCD's window outlined)"), tilesPage), 0, 0);
  tilesLayout->addWidget(new QLabel(QStringLiteral("Tile graphics"), tilesPage), 0, 1);
  tilesLayout->addWidget(PlaneView, 1, 0, Qt::AlignTop);
  tilesLayout->addWidget(SheetView, 1, 1, Qt::AlignTop);
  tilesLayout->addWidget(DisplayInfo, 2, 0, 1, 2);
  tilesLayout->setRowStretch(3, 1);

  Tabs = new QTabWidget(this);
  Tabs->setObjectName(QStringLiteral("Tabs"));
  Tabs->addTab(memoryPage, QStringLiteral("Memory"));
  Tabs->addTab(Stack, QStringLiteral("Stack"));
  Tabs->addTab(pointsPage, QStringLiteral("Breakpoints"));
  Tabs->addTab(tracePage, QStringLiteral("Trace"));
  Tabs->addTab(tilesPage, QStringLiteral("Tiles"));
  tracePage_ = tracePage;
  tilesPage_ = tilesPage;
  connect(Tabs, &QTabWidget::currentChanged, this, [this](int) {
    if (!snapshot_) return;
    const bool wasFilling = filling_;
    filling_ = true;
    if (Tabs->currentWidget() == tracePage_) ShowTrace();
    if (Tabs->currentWidget() == tilesPage_) ShowTiles();
    filling_ = wasFilling;
  });

  auto* right = new QWidget(this);
  auto* rightLayout = new QVBoxLayout(right);
  rightLayout->setContentsMargins(0, 0, 0, 0);
  auto* registersTitle = new QLabel(QStringLiteral("Registers"), right);
  registersTitle->setToolTip(QStringLiteral("Alt+R, then F2 to edit while stopped"));
  right->setMaximumWidth(QFontMetrics(fixed).horizontalAdvance(QStringLiteral("Reg 00000")) + 60);
  rightLayout->addWidget(registersTitle);
  rightLayout->addWidget(Registers, 2);
  rightLayout->addLayout(flags);
  auto* splitter = new QSplitter(Qt::Horizontal, this);
  splitter->addWidget(left);
  splitter->addWidget(right);
  splitter->setStretchFactor(0, 3);
  splitter->setStretchFactor(1, 2);
  auto* vertical = new QSplitter(Qt::Vertical, this);
  vertical->addWidget(splitter);
  vertical->addWidget(Tabs);
  vertical->setStretchFactor(0, 3);
  vertical->setStretchFactor(1, 2);

  auto* layout = new QVBoxLayout(this);
  layout->addLayout(buttons);
  layout->addWidget(StatusLabel);
  layout->addWidget(vertical, 1);
  resize(900, 760);

  // Snapshots come from the emulation thread; they are shown on this one.
  // The emulation thread puts the newest in the host's slot and wakes this window with a
  // queued call that carries nothing; the window takes the newest when the call comes.
  connect(this, &DebuggerWindow::SnapshotReady, this, &DebuggerWindow::TakeSnapshot, Qt::QueuedConnection);
  relay_->window = this;
  std::shared_ptr<Relay> relay = relay_;
  host_->onSnapshotReady = [relay] {
    std::lock_guard<std::mutex> lock(relay->lock);
    if (relay->window) emit relay->window->SnapshotReady();
  };
  ShowSnapshot(nullptr);
  host_->RequestSnapshot();
}

DebuggerWindow::~DebuggerWindow() {
  std::lock_guard<std::mutex> lock(relay_->lock);
  relay_->window = nullptr;
}

void DebuggerWindow::UseSymbolsOf(const std::string& imagePath) {
  auto table = std::make_shared<SymbolTable>();
  std::string why;
  if (!imagePath.empty() && ReadSymbolsFor(imagePath, std::string(), *table, why) == SymbolsRead::Failed)
    Message(QString::fromStdString(why));
  symbolTable_ = table;
  symbols_ = table->empty() ? nullptr : table.get();
  host_->Post([table](Debugger& d) { d.SetSymbols(*table); });
  host_->RequestSnapshot();
  if (snapshot_) ShowSnapshot(snapshot_);
}

void DebuggerWindow::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (placed_ || !beside_) return;
  placed_ = true;
  // Beside the main window, on the side with more room, narrowed to fit that room (down
  // to a width it still works at), as tall as the screen allows.
  const QRect main = beside_->frameGeometry();
  const QRect room = screen() ? screen()->availableGeometry() : QRect(0, 0, 1920, 1080);
  // The window manager's frame, once it has one (not yet at the first show).
  const int frameExtra = std::max(0, frameGeometry().width() - width());
  const int rightRoom = room.right() - main.right() - 8;
  const int leftRoom = main.left() - room.left() - 8;
  const bool right = rightRoom >= leftRoom;
  const int w = std::clamp((right ? rightRoom : leftRoom) - frameExtra, 480, 900);
  const int h = std::min(760, room.height() - (frameGeometry().height() - height()));
  resize(w, h);
  const int outer = w + frameExtra;
  const int x = right ? main.right() + 8 : std::max(room.left(), main.left() - 8 - outer);
  const int y = std::clamp(main.top() - 100, room.top(), std::max(room.top(), room.bottom() - frameGeometry().height()));
  move(x, y);
}

void DebuggerWindow::closeEvent(QCloseEvent* event) {
  QWidget::closeEvent(event);
  emit Closed();
}

// ---- Commands ----

// A run command: the disassembly follows PC again at the next stop.
void DebuggerWindow::Run(void (DebugHost::*command)()) {
  viewChosen_ = false;
  (host_.get()->*command)();
}
void DebuggerWindow::ContinueClick() { Run(&DebugHost::Continue); }
void DebuggerWindow::PauseClick() { Run(&DebugHost::Pause); }
void DebuggerWindow::StepClick() { Run(&DebugHost::Step); }
void DebuggerWindow::StepOverClick() { Run(&DebugHost::StepOver); }
void DebuggerWindow::StepOutClick() { Run(&DebugHost::StepOut); }
void DebuggerWindow::FrameClick() { Run(&DebugHost::RunFrame1); }

void DebuggerWindow::RunToCursorClick() {
  const int row = Disassembly->currentRow();
  const int64_t address = RowAddress(row);
  if (address < 0) {
    Message(QStringLiteral("Choose an instruction of the disassembly to run to"));
    return;
  }
  viewChosen_ = false;
  host_->RunTo(static_cast<uint32_t>(address));
}

void DebuggerWindow::DisassemblyClicked(int row, int column) {
  if (column != 0) return;
  // The gutter toggles the line's breakpoint; it does not pick the line for Run to Cursor.
  Disassembly->clearSelection();
  const int64_t address = RowAddress(row);
  if (address < 0) return;
  host_->ToggleBreakpoint(static_cast<uint32_t>(address));
  host_->RequestSnapshot();
}

std::optional<uint32_t> DebuggerWindow::AddressTyped(const QLineEdit* field, const QString& view) {
  std::string why;
  std::optional<uint32_t> address = ParseAddress(field->text().trimmed().toStdString(), symbols_, why);
  if (address && *address <= AddressMask) return address;
  Message(view + QStringLiteral(": ") + QString::fromStdString(address ? "address out of range" : why));
  return std::nullopt;
}

void DebuggerWindow::GoToDisassembly() {
  std::optional<uint32_t> address = AddressTyped(DisassemblyAddress, QStringLiteral("Disassembly"));
  if (!address) return;
  viewStart_ = *address;
  viewChosen_ = true;
  if (snapshot_) ShowDisassembly();
  Disassembly->scrollToTop();
}

void DebuggerWindow::RegisterEdited(int row, int column) {
  if (filling_ || column != 1 || !snapshot_) return;
  const CpuRegister reg = ShownRegisters[row];
  const QString text = Registers->item(row, 1)->text();
  std::optional<uint32_t> value = ParseHex(text);
  if (!snapshot_->stopped) {
    Message(QStringLiteral("Registers can be changed while the machine is stopped"));
  } else if (!value || *value > RegisterMax(reg)) {
    Message(QStringLiteral("%1: '%2' is not a hex value up to %3")
                .arg(QString::fromLatin1(RegisterName(reg)), text, Hex(RegisterMax(reg), DigitsOf(reg))));
  } else {
    const uint32_t v = *value;
    host_->Post([reg, v](Debugger& d) { WriteRegister(d.machine().Cpu, reg, v); });
    return;
  }
  ShowRegisters();  // back to what the machine holds
}

void DebuggerWindow::AddPoint() {
  const std::string text = PointEntry->text().trimmed().toStdString();
  std::string why;
  const int kind = PointKind->currentIndex();
  if (kind == 0) {
    BreakpointSpec spec;
    if (!ParseBreakpointSpec(text, symbols_, spec, why)) {
      Message(QStringLiteral("Breakpoint: ") + QString::fromStdString(why));
      return;
    }
    host_->Post([spec](Debugger& d) { d.AddBreakpoint(spec.address, spec.condition, spec.stopAtHit); });
  } else {
    uint32_t first = 0, last = 0;
    if (!ParseWatchRange(text, symbols_, first, last, why)) {
      Message(QStringLiteral("Watchpoint: ") + QString::fromStdString(why));
      return;
    }
    const WatchKind watch = kind == 1 ? WatchKind::Write : kind == 2 ? WatchKind::Read : WatchKind::Both;
    host_->Post([first, last, watch](Debugger& d) { d.AddWatchpoint(first, last, watch); });
  }
  PointEntry->clear();
  host_->RequestSnapshot();
}

void DebuggerWindow::DeletePoint() {
  QTreeWidgetItem* item = Points->currentItem();
  if (!item) return;
  const int id = item->data(0, Qt::UserRole).toInt();
  host_->Post([id](Debugger& d) { d.Delete(id); });
  host_->RequestSnapshot();
}

void DebuggerWindow::GoToMemory() {
  std::optional<uint32_t> address = AddressTyped(MemoryAddress, QStringLiteral("Memory"));
  if (!address) return;
  const QModelIndex at = MemoryData->index(static_cast<int>(*address / MemoryModel::BytesPerRow),
                                           static_cast<int>(*address % MemoryModel::BytesPerRow));
  Memory->scrollTo(at, QAbstractItemView::PositionAtTop);
  Memory->setCurrentIndex(at);
}

void DebuggerWindow::Message(const QString& text) { StatusLabel->setText(text); }

QString DebuggerWindow::AddressText(uint32_t address) const {
  return QString::fromStdString(AddressWithLabel(address, symbols_));
}

// ---- The views ----

int64_t DebuggerWindow::RowAddress(int row) const {
  if (row < 0 || row >= Disassembly->rowCount()) return -1;
  QTableWidgetItem* item = Disassembly->item(row, 1);
  return item ? item->data(Qt::UserRole).toLongLong() : -1;
}

int DebuggerWindow::RowOf(uint32_t address) const {
  for (int row = 0; row < Disassembly->rowCount(); ++row) {
    if (RowAddress(row) == address) return row;
  }
  return -1;
}

void DebuggerWindow::TakeSnapshot() {
  if (std::shared_ptr<const DebugSnapshot> newest = host_->TakeSnapshot()) ShowSnapshot(std::move(newest));
}

void DebuggerWindow::ShowSnapshot(std::shared_ptr<const DebugSnapshot> snapshot) {
  snapshot_ = std::move(snapshot);
  const bool stopped = snapshot_ && snapshot_->stopped;
  for (QPushButton* b : {ContinueButton, StepButton, StepOverButton, StepOutButton, RunToCursorButton, FrameButton})
    b->setEnabled(stopped);
  PauseButton->setEnabled(snapshot_ && !stopped);
  if (!snapshot_) {
    StatusLabel->setText(QStringLiteral("Waiting for the machine: load a cartridge"));
    return;
  }
  const DebugPosition& p = snapshot_->position;
  const QString where = QStringLiteral("frame %1, slice %2").arg(p.frame).arg(p.inSlice ? p.slice : 0);
  StatusLabel->setText(stopped ? QStringLiteral("Stopped at $%1 (%2)%3")
                                     .arg(Hex(snapshot_->cpu.PC, 5), where,
                                          snapshot_->stopText.empty() ? QString()
                                                                      : QStringLiteral(": ") + QString::fromStdString(snapshot_->stopText))
                               : QStringLiteral("Running (%1)").arg(where));
  filling_ = true;
  ShowRegisters();
  ShowDisassembly();
  MemoryData->SetSnapshot(snapshot_);
  ShowStack();
  ShowPoints();
  // The trace and the pictures only while their page shows: they are the dearest.
  if (Tabs->currentWidget() == tracePage_) ShowTrace();
  if (Tabs->currentWidget() == tilesPage_) ShowTiles();
  TraceBox->setChecked(snapshot_->tracing);
  filling_ = false;
  emit SnapshotShown();
}

void DebuggerWindow::ShowRegisters() {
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
  }
  for (int i = 0; i < 4; ++i) {
    FlagBoxes[i]->setChecked(snapshot_ && ReadRegister(snapshot_->cpu, FlagRegisters[i]));
    FlagBoxes[i]->setEnabled(stopped);
  }
  filling_ = wasFilling;
}

void DebuggerWindow::ShowDisassembly() {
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
    if (symbols_) {
      const uint32_t back = pc > 0x30 ? pc - 0x30 : 0;
      if (std::optional<uint32_t> early = symbols_->AddressAtOrBelow(back, back > 0x100 ? back - 0x100 : 0))
        viewStart_ = *early;
      else if (std::optional<uint32_t> near = symbols_->AddressAtOrBelow(pc, pc > 0x100 ? pc - 0x100 : 0))
        viewStart_ = *near;
    }
  }
  struct Row {
    int64_t address;
    QString gutter, where, bytes, text;
  };
  std::vector<Row> rows;
  uint32_t at = viewStart_;
  for (int n = 0; n < DisassemblyLines && at <= AddressMask; ++n) {
    if (symbols_) {
      for (const Symbol& s : symbols_->At(at)) rows.push_back({-1, QString(), QString(), QString(), QString::fromStdString(s.name) + ":"});
    }
    DisassemblyNames names;
    names.symbols = symbols_;
    if (symbols_) names.scope = symbols_->ScopeAt(at);
    DisassembledLine line = DisassembleOne(memory, at, names);
    const uint32_t length = line.length ? line.length : 1;
    QString bytes;
    for (uint32_t i = 0; i < length && at + i <= AddressMask; ++i) bytes += Hex(memory[at + i], 2) + QLatin1Char(' ');
    bool marked = false;
    for (const Breakpoint& b : snapshot_->breakpoints) marked = marked || b.address == at;
    rows.push_back({at, marked ? QStringLiteral("\u25CF") : QString(), Hex(at, 5), bytes.trimmed(),
                    QStringLiteral("    ") + QString::fromStdString(line.text)});
    at += length;
  }
  viewEnd_ = at;
  Disassembly->setRowCount(static_cast<int>(rows.size()));
  int pcRow = -1;
  for (int r = 0; r < static_cast<int>(rows.size()); ++r) {
    const Row& row = rows[static_cast<std::size_t>(r)];
    const QString texts[4] = {row.gutter, row.where, row.bytes, row.text};
    for (int c = 0; c < 4; ++c) {
      QTableWidgetItem* item = Disassembly->item(r, c);
      if (!item) {
        item = new QTableWidgetItem;
        Disassembly->setItem(r, c, item);
      }
      item->setText(texts[c]);
      item->setData(Qt::UserRole, QVariant::fromValue<qlonglong>(row.address));
      item->setForeground(c == 0 ? QBrush(QColor(0xC0, 0x10, 0x10)) : QBrush());
      // The stopped PC's row in yellow; the gutter of an instruction row (where a click
      // toggles a breakpoint) in pink.
      const bool atPc = stopped && row.address == pc;
      if (atPc) item->setBackground(QBrush(QColor(0xFF, 0xF3, 0x9A)));
      else if (c == 0 && row.address >= 0) item->setBackground(QBrush(QColor(0xF4, 0xE0, 0xE0)));
      else item->setBackground(QBrush());
      QFont font = item->font();
      font.setBold(c == 3 && row.address < 0);  // the label rows
      item->setFont(font);
    }
    if (stopped && row.address == pc) pcRow = r;
  }
  if (pcRow >= 0) Disassembly->scrollToItem(Disassembly->item(pcRow, 1), QAbstractItemView::EnsureVisible);
}

void DebuggerWindow::ShowStack() {
  const std::vector<StackReturn>& frames = snapshot_->stack;
  Stack->setRowCount(static_cast<int>(frames.size()));
  for (int r = 0; r < static_cast<int>(frames.size()); ++r) {
    const StackReturn& f = frames[static_cast<std::size_t>(r)];
    const QString texts[3] = {QStringLiteral("$") + Hex(f.stackAddress, 4), AddressText(f.returnAddress), AddressText(f.callAddress)};
    for (int c = 0; c < 3; ++c) Stack->setItem(r, c, new QTableWidgetItem(texts[c]));
  }
}

void DebuggerWindow::ShowPoints() {
  const int current = Points->currentItem() ? Points->currentItem()->data(0, Qt::UserRole).toInt() : 0;
  Points->clear();
  for (const Breakpoint& b : snapshot_->breakpoints) {
    auto* item = new QTreeWidgetItem(Points, {QString::number(b.id), QStringLiteral("breakpoint"), AddressText(b.address),
                                              QString::fromStdString(b.condition ? b.condition->Text() : std::string()) +
                                                  (b.stopAtHit > 1 ? QStringLiteral(" hits %1").arg(b.stopAtHit) : QString()),
                                              QString::number(b.hits)});
    item->setData(0, Qt::UserRole, b.id);
  }
  for (const Watchpoint& w : snapshot_->watchpoints) {
    const QString kind = w.kind == WatchKind::Read ? QStringLiteral("watch reads")
                         : w.kind == WatchKind::Write ? QStringLiteral("watch writes")
                                                      : QStringLiteral("watch reads and writes");
    const QString where = QStringLiteral("$") + Hex(w.first, 5) + (w.last != w.first ? QStringLiteral("-$") + Hex(w.last, 5) : QString());
    auto* item = new QTreeWidgetItem(Points, {QString::number(w.id), kind, where, QString(), QString::number(w.hits)});
    item->setData(0, Qt::UserRole, w.id);
  }
  for (int i = 0; i < Points->topLevelItemCount(); ++i) {
    if (Points->topLevelItem(i)->data(0, Qt::UserRole).toInt() == current) Points->setCurrentItem(Points->topLevelItem(i));
  }
}

void DebuggerWindow::ShowTrace() {
  QString text;
  for (const TraceRecord& r : snapshot_->trace) text += QString::fromStdString(FormatTraceLine(r, symbols_)) + QLatin1Char('\n');
  if (TraceView->toPlainText() != text) {
    TraceView->setPlainText(text);
    TraceView->moveCursor(QTextCursor::End);
  }
}

void DebuggerWindow::ShowTiles() {
  const std::span<const uint8_t> memory(snapshot_->memory);
  const DisplayRegisters r = ReadDisplayRegisters(memory);
  QImage plane = DotsImage(DrawSourcePlane(memory), 256, 256);
  {
    // The LCD's 96 x 64 window at the scroll position, wrapping at 256 as the lines do.
    QPainter painter(&plane);
    painter.setPen(QColor(0xE0, 0x30, 0x30));
    for (int dx : {0, -256})
      for (int dy : {0, -256}) painter.drawRect(r.scrollX + dx, r.scrollY + dy, 95, 63);
  }
  PlaneView->setPixmap(QPixmap::fromImage(plane));
  SheetView->setPixmap(QPixmap::fromImage(DotsImage(DrawTileSheet(memory), 128, 128).scaled(256, 256)));
  DisplayInfo->setText(QStringLiteral("Display %1, %2 mode%3; map width %4 cells, tile graphics at $%5, scroll %6,%7")
                           .arg(r.on ? QStringLiteral("on") : QStringLiteral("off"),
                                r.tileMode ? QStringLiteral("tile") : QStringLiteral("bitmap"),
                                r.invert ? QStringLiteral(", inverted") : QString())
                           .arg(r.mapWidth)
                           .arg(Hex(r.tileBase, 4))
                           .arg(r.scrollX)
                           .arg(r.scrollY));
}
