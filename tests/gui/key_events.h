// SPDX-License-Identifier: MIT
// What the widget tests of the play features share: the bundled cartridges' paths, and key
// events sent to a window as the toolkit delivers them.
#pragma once

#include <QApplication>
#include <QKeyEvent>
#include <QWidget>

#include <filesystem>
#include <string>

inline std::string Cartridge(const char* name) {
  return (std::filesystem::path(ZANTIVAR_CARTRIDGES) / name).string();
}

inline void Key(QWidget* w, QEvent::Type type, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
  QKeyEvent event(type, key, modifiers);
  QApplication::sendEvent(w, &event);
}
inline void Press(QWidget* w, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
  Key(w, QEvent::KeyPress, key, modifiers);
}
inline void Release(QWidget* w, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
  Key(w, QEvent::KeyRelease, key, modifiers);
}
