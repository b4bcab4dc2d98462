// SPDX-License-Identifier: MIT
// The key reconfiguration window: the hotspots, the prompt, the assignment of a key to
// the control under the pointer, and the window's place beside the main window.
#include "shell/window/qt/Unit3.h"

#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>

#include "display/frame_buffer.h"
#include "shell/window/qt/Unit1.h"
#include "shell/session/desktop_session.h"
#include "shell/window/qt/forms_qt.h"
#include "shell/input/gamepad.h"
#include "shell/input/key_map.h"
#include "shell/input/qt/key_translate_qt.h"
#include "shell/play/hotkey_bindings.h"

TForm3* Form3 = nullptr;

// On the pictured pad (around its centre), the A and B buttons, the C button at the
// right edge, the small power button, and the screen for Shake. No two overlap.
const KeyHotspot KeyHotspots[KeyCount] = {
    {64, 84, 280, 302},    // Left
    {106, 126, 280, 302},  // Right
    {84, 104, 260, 280},   // Up
    {84, 104, 302, 322},   // Down
    {217, 244, 259, 286},  // A
    {176, 204, 290, 317},  // B
    {236, 260, 95, 170},   // C
    {146, 160, 278, 290},  // Power
    {92, 209, 144, 225},   // Shake
};

namespace {

QString EntryName(int index) { return QString::fromLatin1(KeyNames[index]); }

QString HoverText(int index) {
  return QStringLiteral("Key \"") + EntryName(index) + QStringLiteral("\"");
}

QString PromptText(int index) {
  return QStringLiteral("Press a key to assign to \"") + EntryName(index) + QStringLiteral("\"");
}

}  // namespace

TForm3::TForm3(QWidget* mainWindow)
    : SecondaryForm(mainWindow, "Form3", QStringLiteral("Keys Reconfiguration Form")) {
  Image1 = MakePicture(this, "Image1", QStringLiteral(":/forms/keys.png"), 0, 0, 420, 400);
  Image1->setMouseTracking(true);
  Image2 = MakePicture(this, "Image2", QStringLiteral(":/forms/ok_keys.png"), 288, 336, 120, 48);
  Label1 = MakeFormLabel(this, "Label1", PromptText(KeyLeft), 288, 256, 121, 57, 16,
                         Qt::AlignHCenter | Qt::AlignTop);
  Label1->hide();
  Label2 = MakeFormLabel(this, "Label2", QStringLiteral("No key selected"), 24, 360, 153, 25, 16,
                         Qt::AlignLeft | Qt::AlignTop);
  SharedKeyNote = MakeFormLabel(this, "SharedKeyNote", QString(), 288, 256, 121, 57, 16,
                                Qt::AlignHCenter | Qt::AlignTop);
  SharedKeyNote->hide();
  Image1->installEventFilter(this);
  Image2->installEventFilter(this);

  Form3 = this;
  ShowForm3 = [] { ShowOnTop(Form3); };
  if (auto* main = qobject_cast<TForm1*>(mainWindow))
    connect(main, &TForm1::PadPressed, this, &TForm3::PadInputDown);
}

TForm3::~TForm3() {
  if (Form3 == this) {
    Form3 = nullptr;
    ShowForm3 = nullptr;
  }
}

bool TForm3::event(QEvent* event) {
  // Tab and Shift+Tab are keys to assign like any other, not focus moves.
  if (event->type() == QEvent::KeyPress) {
    auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab) {
      keyPressEvent(key);
      return true;
    }
  }
  return QWidget::event(event);
}

bool TForm3::eventFilter(QObject* watched, QEvent* event) {
  auto* mouse = MouseEventOf(event);
  if (mouse != nullptr && watched == Image1) {
    if (event->type() == QEvent::MouseMove) {
      const QPoint at = mouse->position().toPoint();
      Image1MouseMove(at.x(), at.y());
      return true;
    }
    // A quick second press arrives as a double click: it is a press all the same.
    if (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick) {
      const QPoint at = mouse->position().toPoint();
      Image1MouseDown(mouse->button(), at.x(), at.y());
      return true;
    }
  }
  return SecondaryForm::eventFilter(watched, event);
}

void TForm3::Image1MouseMove(int x, int y) {
  SelectedKey = -1;
  for (int i = 0; i < KeyCount; ++i) {
    const KeyHotspot& spot = KeyHotspots[i];
    if (spot.left < x && x < spot.right && spot.top < y && y < spot.bottom) SelectedKey = i;
  }
  if (SelectedKey >= 0) {
    Label2->setText(HoverText(SelectedKey));
    Image1->setCursor(Qt::PointingHandCursor);
  } else {
    Label2->setText(QStringLiteral("No key selected"));
    Image1->unsetCursor();
  }
}

// Any button. The control is the one the last pointer move found.
void TForm3::Image1MouseDown(Qt::MouseButton, int, int) {
  if (SelectedKey == -1) {
    AwaitingKey = 0;
    Label1->hide();
  } else {
    SharedKeyNote->hide();
    Label1->setText(PromptText(SelectedKey));
    Label1->show();
    AwaitingKey = 1;
  }
}

// The key goes to the control under the pointer now, which is the one clicked unless the
// pointer has moved on since; off every control, nothing changes.
// Another button that has the key as well keeps it too; it is named, so that the user can
// give it another.
void TForm3::FormKeyDown(uint16_t key) {
  if (!AwaitingKey) return;
  QString note;
  if (SelectedKey >= 0 && SelectedKey < KeyCount) {
    KeyMap[SelectedKey] = key;
    if (const int other = ButtonWithKey(key, SelectedKey); other >= 0)
      note = QStringLiteral("\"") + EntryName(other) + QStringLiteral("\" has this key too");
  }
  AssignmentMade(note);
}

// Like a key: to the control under the pointer now, any input, taken from nothing else.
void TForm3::PadInputDown(int input) {
  if (!AwaitingKey || input < 0 || input >= PadInputCount) return;
  QString note;
  if (SelectedKey >= 0 && SelectedKey < KeyCount) {
    PadLayout[SelectedKey] = PadBit(PadInput(input));
    if (const int other = ButtonWithPadInput(PadInput(input), SelectedKey); other >= 0)
      note = QStringLiteral("\"") + EntryName(other) + QStringLiteral("\" has this pad button too");
  }
  AssignmentMade(note);
}

void TForm3::AssignmentMade(const QString& note) {
  AwaitingKey = 0;
  Label1->setText(QStringLiteral("Key changed!"));
  Label1->repaint();
  // The user-interface thread stands still for the second.
  Pause(1000);
  Label1->hide();
  SharedKeyNote->setText(note);
  SharedKeyNote->setVisible(!note.isEmpty());
}

void TForm3::keyPressEvent(QKeyEvent* event) { FormKeyDown(VirtualKeyFromEvent(*event)); }

// Beside the main window, by the main window's zoom.
void TForm3::FormShow() {
  if (MainWindow() == nullptr) return;
  const QPoint main = MainWindow()->pos();
  if (DesktopSession().screen().ZoomDivisor.load() == 1)
    move(main.x() + 40, main.y() + 96);
  else
    move(main.x() - 28, main.y() - 77);
}

void TForm3::FormHide() {
  SelectedKey = -1;
  AwaitingKey = 0;
  Label1->hide();
  SharedKeyNote->hide();
}
