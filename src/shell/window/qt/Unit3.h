// SPDX-License-Identifier: MIT
// The key reconfiguration window: the user points at a control of the pictured handheld,
// clicks it and presses the host key that is to drive it, which goes into KeyMap, or a
// pad button or stick direction, which goes into PadLayout.
#pragma once

#include <cstdint>

#include "bus/keys.h"
#include "shell/window/qt/forms_qt.h"

class QLabel;

// A control's place on the handheld picture, bounds exclusive: left < X < right and
// top < Y < bottom.
struct KeyHotspot {
  int left, right, top, bottom;
};

// The nine hotspots in KeyMap order, tested in that order.
extern const KeyHotspot KeyHotspots[KeyCount];

class TForm3 : public SecondaryForm {
  Q_OBJECT

 public:
  // mainWindow: the window this one is placed beside, disabled while this one shows.
  // The window is created hidden; ShowForm3 shows it.
  explicit TForm3(QWidget* mainWindow);
  ~TForm3() override;

  // The components; Image2, the OK button, is SecondaryForm's.
  QLabel* Image1;  // the handheld picture with the hotspots
  QLabel* Label1;  // the prompt, and "Key changed!"
  QLabel* Label2;  // the pointer status
  // After an assignment, in the prompt's place once "Key changed!" has gone: the other
  // button that has the same key or pad input too ("\"B\" has this key too"); hidden by
  // the next click on a control and when the window hides.
  QLabel* SharedKeyNote;

  // The control under the pointer, -1 for none, else its KeyMap index. Written by the
  // pointer moves and the hide, read by the clicks and the key presses.
  int SelectedKey = -1;
  // 1 while a click on a control waits for the key to assign.
  uint8_t AwaitingKey = 0;

  // The handlers, with the pointer's place in the picture's pixels.
  void Image1MouseMove(int x, int y);
  void Image1MouseDown(Qt::MouseButton button, int x, int y);
  // A key pressed while the window has the focus, as its virtual-key code. The window
  // stands still for a second (Pause) after "Key changed!".
  void FormKeyDown(uint16_t key);
  // A pad input (a PadInput) that went down: while a click waits for the key to assign,
  // it goes into PadLayout in place of the control's pad inputs, as a key goes into KeyMap.
  void PadInputDown(int input);

 protected:
  bool event(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void FormShow() override;
  void FormHide() override;

 private:
  // The end of an assignment: "Key changed!" for a second, then the prompt goes; note,
  // when not empty, shows in its place.
  void AssignmentMade(const QString& note = QString());
};

// The key reconfiguration window, from its creation to its destruction.
extern TForm3* Form3;
