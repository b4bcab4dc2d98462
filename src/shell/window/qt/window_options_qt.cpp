// SPDX-License-Identifier: MIT
#include "shell/window/qt/window_options_qt.h"

#include <QAction>
#include <QActionGroup>
#include <QMenu>

#include "shell/play/qt/play_qt.h"
#include "shell/play/qt/screen_messages_qt.h"
#include "shell/session/desktop_session.h"
#include "shell/settings/interface.h"
#include "shell/settings/play.h"

namespace {

// The limits the menu offers, as FastForwardLimit holds them (0: as fast as the host runs).
struct LimitItem {
  const char* name;
  const char* caption;
  int limit;
};
constexpr LimitItem LimitItems[] = {
    {"FastForwardLimit2", "2x", 2},        {"FastForwardLimit3", "3x", 3}, {"FastForwardLimit4", "4x", 4},
    {"FastForwardLimit8", "8x", 8},        {"FastForwardUnlimited", "Unlimited", 0},
};

QString WithHotkey(const char* caption, int hotkey) {
  QString text = QString::fromUtf8(caption);
  // In a menu, Qt shows the text after a tab in the shortcut column. It is only a caption and
  // registers no shortcut on the action.
  if (!HotkeyKeys[hotkey].empty()) text += QLatin1Char('\t') + QString::fromStdString(HotkeyKeys[hotkey]);
  return text;
}

}  // namespace

WindowOptions::WindowOptions(QObject* parent, QMenu* options, PlayControls* play, ScreenMessages* messages,
                             std::function<void()> toggleFullScreen, std::function<void()> fullScreenChanged)
    : QObject(parent), play_(play), messages_(messages) {
  setObjectName(QStringLiteral("WindowOptions"));
  auto check = [&](const char* name, const QString& caption) {
    QAction* action = options->addAction(caption);
    action->setObjectName(QString::fromLatin1(name));
    action->setCheckable(true);
    return action;
  };
  options->addSeparator()->setObjectName(QStringLiteral("N3"));
  OnScreenMessages1 = check("OnScreenMessages1", QStringLiteral("On-Screen Messages"));
  // The handlers here listen to triggered, which setChecked does not emit, so RefreshChecks can
  // set the marks without writing settings or toggling full screen.
  connect(OnScreenMessages1, &QAction::triggered, this, [this](bool on) { messages_->SetEnabled(on); });
  PauseWhenInactive1 = check("PauseWhenInactive1", QStringLiteral("Pause When Inactive"));
  connect(PauseWhenInactive1, &QAction::triggered, this, [](bool on) { PauseWhenInactiveSetting.store(on ? 1 : 0); });

  FastForwardLimit1 = options->addMenu(QStringLiteral("Fast-Forward Limit"));
  FastForwardLimit1->setObjectName(QStringLiteral("FastForwardLimit1"));
  FastForwardLimit1->menuAction()->setObjectName(QStringLiteral("FastForwardLimit1"));
  FastForwardLimitGroup = new QActionGroup(this);
  FastForwardLimitGroup->setExclusive(true);
  for (const LimitItem& item : LimitItems) {
    QAction* action = FastForwardLimit1->addAction(QString::fromUtf8(item.caption));
    action->setObjectName(QString::fromLatin1(item.name));
    action->setCheckable(true);
    // The limit travels with the item as data; the group's handler and RefreshChecks both read it
    // from there, so a new entry in LimitItems needs no further code.
    action->setData(item.limit);
    FastForwardLimitGroup->addAction(action);
  }
  connect(FastForwardLimitGroup, &QActionGroup::triggered, this, [this](QAction* item) {
    const int limit = item->data().toInt();
    DesktopSession().FastForwardLimit.store(limit);
    messages_->Post(limit == 0 ? QStringLiteral("Fast-forward limit: unlimited")
                               : QStringLiteral("Fast-forward limit: %1x").arg(limit));
  });

  FullScreen1 = check("FullScreen1", WithHotkey("Full Screen", HotkeyFullScreen));
  // The new check state is ignored, because the callback toggles and works out the direction
  // itself.
  connect(FullScreen1, &QAction::triggered, this, [toggleFullScreen] { toggleFullScreen(); });
  FullScreenLcdOnly1 = check("FullScreenLcdOnly1", QStringLiteral("LCD Only in Full Screen"));
  connect(FullScreenLcdOnly1, &QAction::triggered, this, [fullScreenChanged](bool on) {
    // The setting is stored before the callback runs, so a repaint it causes can already read the
    // new value.
    FullScreenLcdOnlySetting.store(on ? 1 : 0);
    fullScreenChanged();
  });
  // The other marks are read afresh each time the menu opens. This class has no source for the
  // full-screen state, so that mark is passed back as it stands; whoever changes the state has to
  // call RefreshChecks with it.
  connect(options, &QMenu::aboutToShow, this, [this] { RefreshChecks(FullScreen1->isChecked()); });
  RefreshChecks(false);
}

void WindowOptions::RefreshChecks(bool fullScreen) {
  OnScreenMessages1->setChecked(messages_->Enabled());
  PauseWhenInactive1->setChecked(PauseWhenInactiveSetting.load() != 0);
  FullScreen1->setChecked(fullScreen);
  FullScreenLcdOnly1->setChecked(FullScreenLcdOnlySetting.load() != 0);
  const int limit = DesktopSession().FastForwardLimit.load();
  // A limit of 4 leaves just the 4x item checked, and 0 the Unlimited one.
  for (QAction* item : FastForwardLimitGroup->actions()) item->setChecked(item->data().toInt() == limit);
  // A limit of the settings file that the menu does not offer: no item is checked.
  if (QAction* checked = FastForwardLimitGroup->checkedAction(); checked != nullptr && checked->data().toInt() != limit)
    checked->setChecked(false);
}

void WindowOptions::ApplicationActive(bool active) {
  const PlaySession& session = DesktopSession();
  if (!active) {
    // A machine that is already paused is left alone and not recorded, so a pause the user made
    // survives the return of the focus. A second loss of focus in a row ends here too.
    if (PauseWhenInactiveSetting.load() == 0 || !session.Running.load() || session.Paused.load()) return;
    play_->TogglePause();
    // Read back from the session instead of assumed, so that only a pause that really took hold is
    // undone later.
    pausedWhileInactive_ = session.Paused.load();
    return;
  }
  // The setting is not consulted on return: a pause made here is lifted even if the option was
  // switched off meanwhile.
  if (!pausedWhileInactive_) return;
  pausedWhileInactive_ = false;
  // TogglePause would pause a machine that something else has already set running again, hence the
  // check.
  if (session.Paused.load()) play_->TogglePause();
}
