// SPDX-License-Identifier: MIT
// The "Hotkeys..." window: every hotkey of [Hotkeys] with its key, rebound by pressing the
// new key or pad button, cleared, or set back to the defaults. A key or pad input that a
// handheld button has is refused, naming the button. Changes go into HotkeyKeys (kept in
// the settings file as the rest are) and into the play controls at once.
#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

#include <cstdint>

class PlayControls;
class QLabel;
class QPushButton;
class QTableWidget;

class HotkeysWindow : public QWidget {
  Q_OBJECT

 public:
  // mainWindow: disabled while this window shows (so that neither its keys nor the pads
  // reach the handheld), and placed over. play: told of each change (may be null).
  HotkeysWindow(QWidget* mainWindow, PlayControls* play);
  ~HotkeysWindow() override;

  // One row for each hotkey, in the order of [Hotkeys]: its name and its key.
  QTableWidget* Table;
  // What happened last: the prompt, a refusal and its reason, a key taken from another.
  QLabel* Note;
  QPushButton* ChangeButton;
  QPushButton* ClearButton;
  QPushButton* DefaultsButton;
  QPushButton* CloseButton;

  // The row waiting for its new key, -1 for none.
  int Waiting() const { return waiting_; }

  // Waits for the new key of the hotkey at row (a HotkeyIndex).
  void BeginChange(int row);
  // A key pressed while waiting, as its virtual-key number and modifiers; a modifier alone
  // keeps the wait.
  void KeyChosen(uint16_t key, Qt::KeyboardModifiers modifiers);
  // A pad input (a PadInput) that went down while waiting.
  void PadChosen(int input);
  // The selected hotkey gets no key.
  void ClearSelected();
  // Every hotkey gets its default key.
  void SetDefaults();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  // The hotkey at row gets text ("Ctrl+O", "Pad:back"); another that had it has none now.
  void Assign(int row, const std::string& text);
  void EndWait();
  void Refresh();
  void Say(const QString& text);

  QPointer<QWidget> mainWindow_;
  QPointer<PlayControls> play_;
  int waiting_ = -1;
};
