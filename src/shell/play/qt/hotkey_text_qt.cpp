// SPDX-License-Identifier: MIT
// Virtual-key numbers back to the key names of Qt's key list.
#include "shell/play/qt/hotkey_text_qt.h"

#include <QMetaEnum>

#include "shell/input/qt/key_translate_qt.h"
#include "shell/play/qt/play_qt.h"

namespace {

// The unshifted symbol of each punctuation key, by the name of Qt's list: the key's
// shifted symbol maps to the same number, and the first name of the list may be that one.
struct NamedKey {
  uint16_t key;
  const char* name;
};
constexpr NamedKey PunctuationKeys[] = {
    {0xBA, "Semicolon"}, {0xBB, "Equal"},       {0xBC, "Comma"},     {0xBD, "Minus"},
    {0xBE, "Period"},    {0xBF, "Slash"},       {0xC0, "QuoteLeft"}, {0xDB, "BracketLeft"},
    {0xDC, "Backslash"}, {0xDD, "BracketRight"}, {0xDE, "Apostrophe"},
};

bool IsModifierKey(uint16_t key) {
  return key == 0x10 || key == 0x11 || key == 0x12 || key == 0x5B || key == 0x5C;
}

std::string KeyName(uint16_t key) {
  if ((key >= 'A' && key <= 'Z') || (key >= '0' && key <= '9')) return std::string(1, char(key));
  if (key >= 0x70 && key <= 0x87) return "F" + std::to_string(key - 0x70 + 1);
  for (const NamedKey& named : PunctuationKeys)
    if (named.key == key) return named.name;
  // The first of Qt's keys that is this key: Escape, Tab, Return, Home, Space, ...
  const QMetaEnum keys = QMetaEnum::fromType<Qt::Key>();
  for (int i = 0; i < keys.keyCount(); ++i)
    if (VirtualKeyFromQtKey(keys.value(i), Qt::NoModifier) == key) return keys.key(i) + 4;  // after "Key_"
  return std::string();
}

}  // namespace

std::string HotkeyText(uint16_t key, Qt::KeyboardModifiers modifiers) {
  if (key == 0 || IsModifierKey(key)) return std::string();
  std::string name = KeyName(key);
  if (name.empty()) return name;
  std::string text;
  if (modifiers & Qt::ControlModifier) text += "Ctrl+";
  if (modifiers & Qt::ShiftModifier) text += "Shift+";
  if (modifiers & Qt::AltModifier) text += "Alt+";
  if (modifiers & Qt::MetaModifier) text += "Meta+";
  text += name;
  // Only a name that reads back as this key.
  const std::optional<Hotkey> back = ParseHotkey(text);
  if (!back || !(*back == Hotkey{key, HotkeyModifiers(modifiers)})) return std::string();
  return text;
}
