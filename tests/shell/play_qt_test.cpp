// SPDX-License-Identifier: MIT
// Hotkey names as the settings file holds them, read into the key and modifiers that the
// key events are matched against.
#include "shell/play/qt/play_qt.h"

#include <gtest/gtest.h>

#include <QtWidgets/QApplication>

#include "shell/qt_application.h"

namespace {

TEST(ParseHotkey, QtsKeyNamesWithTheirModifiers) {
  EnsureApplication();
  struct Case {
    const char* name;
    std::optional<Hotkey> expected;
  };
  const Qt::KeyboardModifiers none;
  const Case cases[] = {
      {"Ctrl+P", Hotkey{'P', Qt::ControlModifier}},
      {"Ctrl+N", Hotkey{'N', Qt::ControlModifier}},
      {"Tab", Hotkey{0x09, none}},
      {"Shift+Tab", Hotkey{0x09, Qt::ShiftModifier}},
      {"QuoteLeft", Hotkey{0xC0, none}},  // a name of Qt's key list: the key left of 1
      {"`", Hotkey{0xC0, none}},          // as Qt writes that key
      {"Shift+F1", Hotkey{0x70, Qt::ShiftModifier}},
      {"F9", Hotkey{0x78, none}},
      {"F12", Hotkey{0x7B, none}},
      {"Alt+Return", Hotkey{0x0D, Qt::AltModifier}},  // full screen
      {"F11", Hotkey{0x7A, none}},
      {"ctrl+shift+s", Hotkey{'S', Qt::ControlModifier | Qt::ShiftModifier}},
      {"Alt+Meta+Home", Hotkey{0x24, Qt::AltModifier | Qt::MetaModifier}},
      {"Ctrl++", Hotkey{0xBB, Qt::ControlModifier}},
      {"+", Hotkey{0xBB, none}},
      {"++", std::nullopt},
      {" Ctrl + P ", Hotkey{'P', Qt::ControlModifier}},
      {"", std::nullopt},
      {"Bogus", std::nullopt},
      {"Hyper+P", std::nullopt},
      {"Ctrl+", std::nullopt},
      {"+P", std::nullopt},
      {"Ctrl+P, Ctrl+Q", std::nullopt},  // a sequence of two is no one key
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::optional<Hotkey> got = ParseHotkey(c.name);
    ASSERT_EQ(got.has_value(), c.expected.has_value());
    if (got) {
      EXPECT_EQ(got->key, c.expected->key);
      EXPECT_EQ(got->modifiers, c.expected->modifiers);
    }
  }
  // Every default names a key.
  for (int i = 0; i < HotkeyCount; ++i) EXPECT_TRUE(ParseHotkey(DefaultHotkeys[i]).has_value()) << HotkeyNames[i];
}

}  // namespace
