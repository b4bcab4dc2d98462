// SPDX-License-Identifier: MIT
// The About window: the program's name, version and credits over the About picture,
// shown modeless from the main window's menu while the main window is disabled.
#pragma once

#include "shell/window/qt/forms_qt.h"
#include "shell/window/qt/window_shape_qt.h"

class QLabel;

class TForm2 : public SecondaryForm {
  Q_OBJECT

 public:
  // mainWindow: the window that is disabled while this one shows, and that this one
  // stays above. The window is created hidden; ShowForm2 shows it.
  explicit TForm2(QWidget* mainWindow);
  ~TForm2() override;

  // The components; Image2, the OK button, is SecondaryForm's.
  QLabel* Image1;  // the About picture, the drag handle
  QLabel* Label1;  // the name and version
  QLabel* Label3;  // the programmers' credit
  QLabel* Label2;  // the thanks to contributors

  void Image1MouseDown(Qt::MouseButton button, QPoint globalPos);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void FormShow() override;
  void FormHide() override;

 private:
  WindowDrag drag_;
  bool centred_ = false;
};

// The name and version line of the About window: the program's title, " V" and the
// build's version ("Zantivar Emulator V0.28").
QString AboutVersionText();

// The About window, from its creation to its destruction.
extern TForm2* Form2;
