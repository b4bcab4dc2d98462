// SPDX-License-Identifier: MIT
// The hotkeys window: the table, the wait for a key or a pad button, the refusals and the
// defaults.
#include "shell/window/qt/hotkeys_window_qt.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QShowEvent>
#include <QTableWidget>
#include <QVBoxLayout>
#include <QWindow>

#include <algorithm>
#include <optional>

#include "bus/keys.h"
#include "shell/input/gamepad.h"
#include "shell/input/qt/key_translate_qt.h"
#include "shell/play/hotkey_bindings.h"
#include "shell/play/qt/hotkey_text_qt.h"
#include "shell/play/qt/play_qt.h"
#include "shell/settings/play.h"
#include "shell/window/qt/Unit1.h"

namespace {

// Lets the user rebind hotkeys, with waiting_ as the one piece of state that decides what input
// means. BeginChange sets it to a row; the application-wide event filter then turns key presses
// into KeyChosen, while the main form's pad signal arrives at PadChosen. Both refuse input that
// drives a handheld button and otherwise go through Assign, which edits the shared HotkeyKeys, has
// the play controls reload them and ends the wait. Showing the window disables the main window,
// and hiding or destroying it must enable that again.
QString Text(const std::string& text) { return QString::fromStdString(text); }
QString Named(int hotkey) { return QString::fromLatin1(HotkeyNames[hotkey]); }
QString ButtonName(int button) { return QString::fromLatin1(KeyNames[button]); }

// Whether two [Hotkeys] values bind the same key or pad input.
bool SameBinding(const std::string& a, const std::string& b) {
  // Hotkeys without a key do not match each other, so any number of rows may be empty.
  if (a.empty() || b.empty()) return false;
  // When a is a pad input and b is not, b parses to an empty optional, which compares unequal.
  if (const auto pad = ParsePadHotkey(a)) return ParsePadHotkey(b) == pad;
  const std::optional<Hotkey> key = ParseHotkey(a);
  const std::optional<Hotkey> other = ParseHotkey(b);
  return key && other && *key == *other;
}

// The button that a [Hotkeys] value's key or pad input drives, -1 for none.
int ButtonOf(const std::string& text) {
  if (const auto pad = ParsePadHotkey(text)) return ButtonWithPadInput(*pad);
  // Only the key number is looked up, not the modifiers: if O drives a button, Ctrl+O counts as
  // that button's too.
  if (const std::optional<Hotkey> key = ParseHotkey(text)) return ButtonWithKey(key->key);
  return -1;
}

}  // namespace

HotkeysWindow::HotkeysWindow(QWidget* mainWindow, PlayControls* play)
    : QWidget(nullptr, Qt::Window), mainWindow_(mainWindow), play_(play) {
  setObjectName(QStringLiteral("HotkeysWindow"));
  setWindowTitle(QStringLiteral("Hotkeys"));

  Table = new QTableWidget(HotkeyCount, 2, this);
  Table->setObjectName(QStringLiteral("HotkeyTable"));
  Table->setHorizontalHeaderLabels({QStringLiteral("Hotkey"), QStringLiteral("Key")});
  Table->verticalHeader()->hide();
  Table->setSelectionBehavior(QAbstractItemView::SelectRows);
  Table->setSelectionMode(QAbstractItemView::SingleSelection);
  Table->setEditTriggers(QAbstractItemView::NoEditTriggers);
  Table->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
  Table->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Stretch);
  for (int row = 0; row < HotkeyCount; ++row) {
    Table->setItem(row, 0, new QTableWidgetItem(Named(row)));
    Table->setItem(row, 1, new QTableWidgetItem());
  }
  Table->setCurrentCell(0, 0);

  Note = new QLabel(this);
  Note->setObjectName(QStringLiteral("HotkeyNote"));
  Note->setTextFormat(Qt::PlainText);
  Note->setWordWrap(true);
  Note->setMinimumHeight(3 * fontMetrics().height());
  Note->setAlignment(Qt::AlignLeft | Qt::AlignTop);

  auto button = [this](const char* name, const char* caption) {
    auto* b = new QPushButton(QString::fromUtf8(caption), this);
    b->setObjectName(QString::fromLatin1(name));
    b->setAutoDefault(false);
    return b;
  };
  ChangeButton = button("HotkeyChange", "Change...");
  ClearButton = button("HotkeyClear", "Clear");
  DefaultsButton = button("HotkeyDefaults", "Defaults");
  CloseButton = button("HotkeyClose", "Close");
  connect(ChangeButton, &QPushButton::clicked, this, [this] { BeginChange(Table->currentRow()); });
  connect(ClearButton, &QPushButton::clicked, this, &HotkeysWindow::ClearSelected);
  connect(DefaultsButton, &QPushButton::clicked, this, &HotkeysWindow::SetDefaults);
  connect(CloseButton, &QPushButton::clicked, this, &QWidget::hide);
  connect(Table, &QTableWidget::cellDoubleClicked, this, [this](int row, int) { BeginChange(row); });

  auto* buttons = new QHBoxLayout;
  for (QPushButton* b : {ChangeButton, ClearButton, DefaultsButton}) buttons->addWidget(b);
  buttons->addStretch(1);
  buttons->addWidget(CloseButton);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(Table, 1);
  layout->addWidget(Note);
  layout->addLayout(buttons);
  resize(420, 560);

  // With a main window of another type the cast gives null, and no pad input arrives through this
  // connection.
  if (auto* main = qobject_cast<TForm1*>(mainWindow))
    connect(main, &TForm1::PadPressed, this, &HotkeysWindow::PadChosen);
  // The keys of this window's widgets, seen before any of them takes one.
  qApp->installEventFilter(this);
  Say(QStringLiteral("Choose a hotkey and press Change... (or Return, or double-click it), then the "
                     "new key or pad button."));
  Refresh();
}

HotkeysWindow::~HotkeysWindow() {
  // The application object may already be gone when this window is destroyed.
  if (qApp != nullptr) qApp->removeEventFilter(this);
  // By the time the QWidget destructor hides the window, this class's hideEvent can no longer run,
  // so a window destroyed while visible has to enable the main window here.
  if (mainWindow_ != nullptr && isVisible()) mainWindow_->setEnabled(true);
}

void HotkeysWindow::Refresh() {
  for (int row = 0; row < HotkeyCount; ++row) {
    QString key = HotkeyKeys[row].empty() ? QStringLiteral("(none)") : Text(HotkeyKeys[row]);
    // A key that a button was given since: the button takes it, and the row says so.
    if (const int button = ButtonOf(HotkeyKeys[row]); button >= 0)
      key += QStringLiteral("  (the %1 button's)").arg(ButtonName(button));
    // The prompt replaces whatever was built above, so a waiting row shows neither its old key nor
    // the button remark.
    if (row == waiting_) key = QStringLiteral("Press a key...");
    Table->item(row, 1)->setText(key);
  }
}

void HotkeysWindow::Say(const QString& text) { Note->setText(text); }

void HotkeysWindow::BeginChange(int row) {
  // The table's current row is -1 when no cell is current, and both the Change button and Return
  // pass it on unchecked.
  if (row < 0 || row >= HotkeyCount) return;
  // Starting on another row during a wait simply moves the wait there; the earlier row keeps its
  // key.
  waiting_ = row;
  Table->setCurrentCell(row, 1);
  Say(QStringLiteral("Press the new key or pad button for %1 (a click cancels).").arg(Named(row)));
  Refresh();
}

void HotkeysWindow::EndWait() {
  // Ending the wait leaves HotkeyKeys alone, so the refresh brings back the row's old key unless
  // the caller has changed it first.
  waiting_ = -1;
  Refresh();
}

void HotkeysWindow::KeyChosen(uint16_t key, Qt::KeyboardModifiers modifiers) {
  // A modifier alone: the key comes next.
  if (waiting_ < 0 || key == 0 || key == 0x10 || key == 0x11 || key == 0x12 || key == 0x5B || key == 0x5C)
    return;
  const std::string text = HotkeyText(key, modifiers);
  // Modifiers play no part here, so a button's key is refused with Ctrl held as well. Like the
  // refusal below, this returns without ending the wait, and the next key press is tried for the
  // same row.
  if (const int button = ButtonWithKey(key); button >= 0) {
    Say(QStringLiteral("That key is the handheld's %1 button; %2 keeps %3. Press another key, or give %1 "
                       "another key in Keys Reconfiguration.")
            .arg(ButtonName(button), Named(waiting_),
                 HotkeyKeys[waiting_].empty() ? QStringLiteral("no key") : Text(HotkeyKeys[waiting_])));
    return;
  }
  if (text.empty()) {
    Say(QStringLiteral("That key cannot be a hotkey. Press another key."));
    return;
  }
  Assign(waiting_, text);
}

void HotkeysWindow::PadChosen(int input) {
  // The signal stays connected for the window's whole life, so pad presses outside a wait arrive
  // here too and are dropped.
  if (waiting_ < 0 || input < 0 || input >= PadInputCount) return;
  if (const int button = ButtonWithPadInput(PadInput(input)); button >= 0) {
    Say(QStringLiteral("Pad button %1 is the handheld's %2 button; %3 keeps %4. Press another, or give %2 "
                       "another pad button in Keys Reconfiguration.")
            .arg(QString::fromLatin1(PadInputNames[input]), ButtonName(button), Named(waiting_),
                 HotkeyKeys[waiting_].empty() ? QStringLiteral("no key") : Text(HotkeyKeys[waiting_])));
    return;
  }
  Assign(waiting_, PadHotkeyName(PadInput(input)));
}

void HotkeysWindow::Assign(int row, const std::string& text) {
  QString note = QStringLiteral("%1: %2.").arg(Named(row), Text(text));
  for (int other = 0; other < HotkeyCount; ++other) {
    // Bindings are compared as parsed values, not as text. If row 5 holds Ctrl+O and row 2 is
    // given it, row 5 is emptied and named in the note, which keeps one binding from serving two
    // hotkeys.
    if (other == row || !SameBinding(HotkeyKeys[other], text)) continue;
    HotkeyKeys[other].clear();
    note += QStringLiteral(" %1 had it and has no key now.").arg(Named(other));
  }
  HotkeyKeys[row] = text;
  // The reload comes after both the clearing and the new value, so the play controls do not pick
  // up a half-made change.
  if (play_) play_->ReloadHotkeys();
  EndWait();
  Say(note);
}

void HotkeysWindow::ClearSelected() {
  const int row = Table->currentRow();
  if (row < 0 || row >= HotkeyCount) return;
  HotkeyKeys[row].clear();
  if (play_) play_->ReloadHotkeys();
  EndWait();
  Say(QStringLiteral("%1: no key.").arg(Named(row)));
}

void HotkeysWindow::SetDefaults() {
  QStringList taken;
  for (int i = 0; i < HotkeyCount; ++i) {
    HotkeyKeys[i] = DefaultHotkeys[i];
    // A default that collides with a handheld button is kept and reported, where a key chosen by
    // hand would be refused.
    if (const int button = ButtonOf(HotkeyKeys[i]); button >= 0)
      taken << QStringLiteral("%1 (%2 is the %3 button's)").arg(Named(i), Text(HotkeyKeys[i]), ButtonName(button));
  }
  if (play_) play_->ReloadHotkeys();
  EndWait();
  QString note = QStringLiteral("Every hotkey has its default key.");
  if (!taken.isEmpty())
    note += QStringLiteral(" These act as the handheld's buttons until you change them: ") +
            taken.join(QStringLiteral(", ")) + QLatin1Char('.');
  Say(note);
}

bool HotkeysWindow::eventFilter(QObject* watched, QEvent* event) {
  // The filter sees the events of the whole application; those for objects that are not widgets,
  // or for widgets of other windows, pass untouched.
  if (!watched->isWidgetType() || static_cast<QWidget*>(watched)->window() != this) return false;
  if (waiting_ < 0) {
    // Return starts the change of the chosen hotkey, Escape closes the window.
    if (event->type() != QEvent::KeyPress) return false;
    const int key = static_cast<QKeyEvent*>(event)->key();
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
      BeginChange(Table->currentRow());
      return true;
    }
    if (key == Qt::Key_Escape) {
      hide();
      return true;
    }
    return false;
  }
  switch (event->type()) {
    // During a wait these are swallowed, so the table and the buttons do not act on them.
    case QEvent::ShortcutOverride:
    case QEvent::KeyRelease:
      return true;
    case QEvent::KeyPress: {
      auto* key = static_cast<QKeyEvent*>(event);
      // Auto-repeat is ignored so that holding down the Return that began the change does not
      // offer Return as the new key. Escape goes to KeyChosen here like any other key instead of
      // closing the window.
      if (!key->isAutoRepeat()) KeyChosen(VirtualKeyFromEvent(*key), key->modifiers());
      return true;
    }
    case QEvent::MouseButtonPress:
      EndWait();
      Say(QStringLiteral("Unchanged."));
      // The click still reaches its widget: pressing Change during a wait ends that wait, and the
      // completed click then starts a new one.
      return false;
    default:
      return false;
  }
}

// Over the main window, disabling it: the keys and the pads come here meanwhile.
void HotkeysWindow::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // Spontaneous events come from the window system, such as a restore from the minimised state;
  // the placing and disabling are then already done.
  if (event->spontaneous() || mainWindow_ == nullptr) return;
  // Asking for the id creates the native window if there is none yet, and windowHandle needs it.
  winId();
  if (windowHandle() != nullptr) windowHandle()->setTransientParent(mainWindow_->windowHandle());
  QPoint at = mainWindow_->pos() + QPoint(20, 20);
  if (QScreen* screen = mainWindow_->screen()) {
    const QRect area = screen->availableGeometry();
    // Keeps the window on the screen: with an area from 0 to 1919, a width of 420 and a wanted x
    // of 1720, it is placed at 1499. The left and top edges win when the window is larger than the
    // area.
    at.setX(std::max(area.left(), std::min(at.x(), area.right() - width())));
    at.setY(std::max(area.top(), std::min(at.y(), area.bottom() - height())));
  }
  move(at);
  mainWindow_->setEnabled(false);
}

void HotkeysWindow::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  if (event->spontaneous()) return;
  // A wait must not outlive the window's showing, or a later pad press would still be assigned to
  // the row.
  EndWait();
  if (mainWindow_ != nullptr) mainWindow_->setEnabled(true);
}
