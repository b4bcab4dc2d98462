// SPDX-License-Identifier: MIT
// The reload command and the watch on the cartridge's files.
#include "shell/debugger/qt/cartridge_reload_qt.h"

#include <QAction>
#include <QTimer>

#include <utility>

#include "shell/settings/debugger.h"
#include "shell/settings/play.h"

CartridgeReload::CartridgeReload(std::function<bool(const std::string&)> open, QObject* parent)
    : QObject(parent), open_(std::move(open)), timer_(new QTimer(this)) {
  setObjectName(QStringLiteral("CartridgeReload"));
  timer_->setInterval(LookMilliseconds);
  connect(timer_, &QTimer::timeout, this, &CartridgeReload::Look);
  SetWatching(ReloadOnChangeSetting.load() != 0);
}

QAction* CartridgeReload::MakeReloadAction(QObject* parent) {
  QString caption = QStringLiteral("Reload Cartridge");
  if (!HotkeyKeys[HotkeyReloadCartridge].empty())
    caption += QLatin1Char('\t') + QString::fromStdString(HotkeyKeys[HotkeyReloadCartridge]);
  auto* action = new QAction(caption, parent);
  action->setObjectName(QStringLiteral("ReloadCartridge"));
  connect(action, &QAction::triggered, this, [this] { Reload(); });
  return action;
}

QAction* CartridgeReload::MakeWatchAction(QObject* parent) {
  auto* action = new QAction(QStringLiteral("Reload when the file changes"), parent);
  action->setObjectName(QStringLiteral("ReloadOnChange"));
  action->setCheckable(true);
  action->setChecked(watching_);
  connect(action, &QAction::toggled, this, &CartridgeReload::SetWatching);
  connect(this, &CartridgeReload::WatchingChanged, action, &QAction::setChecked);
  return action;
}

void CartridgeReload::CartridgeLoaded(const std::string& path) {
  path_ = path;
  watcher_.Watch(WatchedFilesOf(path_, std::string()));
}

bool CartridgeReload::Reload() {
  if (path_.empty()) return false;
  const std::string path = path_;  // the load calls CartridgeLoaded, which sets it again
  return open_(path);
}

void CartridgeReload::SetWatching(bool on) {
  if (on == watching_ && (timer_->isActive() == on)) return;
  watching_ = on;
  ReloadOnChangeSetting.store(on ? 1 : 0);
  if (on) {
    // Changes from now on: what was written while the watch was off is not a rebuild to take up.
    if (!path_.empty()) watcher_.Rearm();
    timer_->start();
  } else {
    timer_->stop();
  }
  emit WatchingChanged(on);
}

void CartridgeReload::Look() {
  if (path_.empty() || watcher_.Look() != FileChange::Settled) return;
  // A rebuild that took the image away, or left it unreadable, is not loaded: the watch
  // waits for the next change.
  if (!StampOf(path_).exists || !Reload()) watcher_.Rearm();
}
