// SPDX-License-Identifier: MIT
// The main window's options after the Options menu's own: the on-screen messages, the
// pause while another program has the focus, the fast-forward limit and full screen.
#pragma once

#include <QObject>

#include <functional>

class PlayControls;
class QAction;
class QActionGroup;
class QMenu;
class ScreenMessages;

class WindowOptions : public QObject {
  Q_OBJECT

 public:
  // options: the Options menu, which gets the entries after its own. toggleFullScreen:
  // the window's Full Screen command; fullScreenChanged: what full screen shows changed.
  WindowOptions(QObject* parent, QMenu* options, PlayControls* play, ScreenMessages* messages,
                std::function<void()> toggleFullScreen, std::function<void()> fullScreenChanged);

  QAction* OnScreenMessages1;
  QAction* PauseWhenInactive1;
  QMenu* FastForwardLimit1;
  QActionGroup* FastForwardLimitGroup;  // each item holds its limit (0: unlimited) as data
  QAction* FullScreen1;
  QAction* FullScreenLcdOnly1;

  // The program lost the focus to another one (active false) or got it back: with
  // PauseWhenInactive on, a running machine pauses, and runs on when the focus returns
  // if this pause was the only one.
  void ApplicationActive(bool active);
  // The check marks from the settings and the session, as the menu shows them.
  void RefreshChecks(bool fullScreen);

 private:
  PlayControls* play_;
  ScreenMessages* messages_;
  bool pausedWhileInactive_ = false;
};
