// The About window: the program's name, version and credits over the About picture,
// shown modeless from the main window's menu while the main window is disabled.
#pragma once

#include <QPointer>
#include <QWidget>

#include <functional>

#include "shell/window_shape_qt.h"

class QLabel;

class TForm2 : public QWidget {
  Q_OBJECT

 public:
  // mainWindow: the window that is disabled while this one shows, and that this one
  // stays above. The window is created hidden; ShowForm2 shows it.
  explicit TForm2(QWidget* mainWindow);
  ~TForm2() override;

  // The components.
  QLabel* Image1;  // the About picture, the drag handle
  QLabel* Image2;  // the OK button
  QLabel* Label1;  // the name and version
  QLabel* Label3;  // the programmers' credit
  QLabel* Label2;  // the thanks to contributors

  // Sleeps the user-interface thread during the OK button's blink. Tests record it.
  std::function<void(int)> Pause;

  void Image1MouseDown(Qt::MouseButton button, QPoint globalPos);
  void Image2Click();

 signals:
  // After the main window is disabled on show, and after it is enabled again on hide.
  void Shown();
  void Hidden();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  void FormShow();
  void FormHide();

  QPointer<QWidget> mainWindow_;
  WindowDrag drag_;
  bool centred_ = false;
  bool okPressed_ = false;
};

// The About window, from its creation to its destruction.
extern TForm2* Form2;
