// SPDX-License-Identifier: MIT
// The reload of the cartridge in use: "Reload Cartridge" loads the same file again, and
// "Reload when the file changes" watches the image and its labels (FileWatcher) and
// reloads once a rebuild has written them, so that an author edits, assembles and sees
// the result. The owner's open function does the load, which tells the debugger (a reload
// keeps breakpoints by label) and this object (CartridgeLoaded) as any load does.
#pragma once

#include <QObject>

#include <functional>
#include <string>

#include "debug/cartridge_files.h"

class QAction;
class QTimer;

class CartridgeReload : public QObject {
  Q_OBJECT

 public:
  // How often the watch looks at the files: a rebuild is taken up within two looks of
  // its last write.
  static constexpr int LookMilliseconds = 500;

  // open: loads the cartridge at a path, true when it opened.
  CartridgeReload(std::function<bool(const std::string&)> open, QObject* parent);

  // Makes the two menu entries in parent (a window of the owner's): the command, with
  // the key of HotkeyReloadCartridge beside its caption, and the option, checked while
  // the watch is on. Each window's entries stay in step.
  QAction* MakeReloadAction(QObject* parent);
  QAction* MakeWatchAction(QObject* parent);

  // After any load: the file to reload from now on, and the watch on it afresh.
  void CartridgeLoaded(const std::string& path);
  // Loads the file loaded last again; false (and nothing loaded) when none was loaded or
  // it did not open.
  bool Reload();
  // The option: the watch on or off.
  void SetWatching(bool on);
  bool Watching() const { return watching_; }
  // One look at the files (the timer's): reloads when a change has settled.
  void Look();

  const std::string& path() const { return path_; }

 signals:
  void WatchingChanged(bool on);

 private:
  std::function<bool(const std::string&)> open_;
  std::string path_;
  FileWatcher watcher_;
  QTimer* timer_;
  bool watching_ = false;
};
