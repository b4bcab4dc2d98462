// SPDX-License-Identifier: MIT
// A pressed key's name as [Hotkeys] writes it, and back through ParseHotkey.
#include "shell/play/qt/hotkey_text_qt.h"

#include <gtest/gtest.h>

#include <QMetaEnum>

#include "shell/input/qt/key_translate_qt.h"
#include "shell/play/qt/play_qt.h"
#include "shell/qt_application.h"

namespace {

TEST(HotkeyText, KeysAndModifiersGetTheNamesTheSettingsUse) {
  EnsureApplication();
  const Qt::KeyboardModifiers none;
  struct Case {
    uint16_t key;
    Qt::KeyboardModifiers modifiers;
    const char* text;
  };
  const Case cases[] = {
      {'P', Qt::ControlModifier, "Ctrl+P"},
      {'7', none, "7"},
      {0x09, Qt::ShiftModifier, "Shift+Tab"},
      {0x70, Qt::ShiftModifier, "Shift+F1"},
      {0x7B, none, "F12"},
      {0x87, none, "F24"},
      {0xC0, none, "QuoteLeft"},  // the default of Rewind
      {0xBC, Qt::ControlModifier, "Ctrl+Comma"},
      {0xBB, none, "Equal"},      // not "Plus", the same key's shifted symbol
      {0xBA, none, "Semicolon"},
      {0xDE, none, "Apostrophe"},
      {0x24, Qt::AltModifier | Qt::MetaModifier, "Alt+Meta+Home"},
      {'S', Qt::ShiftModifier | Qt::ControlModifier, "Ctrl+Shift+S"},
      {0x1B, none, "Escape"},
      {0x0D, none, "Return"},
      {0x20, none, "Space"},
      {0x21, none, "PageUp"},
      {'Q', Qt::KeypadModifier, "Q"},  // only the four modifiers count
      {0x10, Qt::ShiftModifier, ""},   // a modifier itself
      {0x11, none, ""},
      {0x12, none, ""},
      {0x60, none, ""},  // the keypad's 0: no name reads back as it
      {0, none, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(HotkeyText(c.key, c.modifiers), c.text);
    if (c.text[0] != '\0') {
      const std::optional<Hotkey> back = ParseHotkey(c.text);
      ASSERT_TRUE(back.has_value());
      EXPECT_EQ(back->key, c.key);
      EXPECT_EQ(back->modifiers, HotkeyModifiers(c.modifiers));
    }
  }
}

// Every key that a Qt key without the keypad turns into, but the modifiers, has a name.
TEST(HotkeyText, EveryKeyOfQtsListButTheModifiersHasAName) {
  EnsureApplication();
  const QMetaEnum keys = QMetaEnum::fromType<Qt::Key>();
  int named = 0;
  for (int i = 0; i < keys.keyCount(); ++i) {
    const uint16_t key = VirtualKeyFromQtKey(keys.value(i), Qt::NoModifier);
    if (key == 0 || key == 0x10 || key == 0x11 || key == 0x12 || key == 0x5B || key == 0x5C) continue;
    SCOPED_TRACE(keys.key(i));
    EXPECT_FALSE(HotkeyText(key, Qt::ControlModifier).empty());
    ++named;
  }
  EXPECT_GT(named, 100);
}

}  // namespace
