// SPDX-License-Identifier: MIT
// A pressed key as the [Hotkeys] section spells it: the inverse of ParseHotkey.
#pragma once

#include <QtCore/qnamespace.h>

#include <cstdint>
#include <string>

// The name of the key with virtual-key number key and the modifiers (Shift, Ctrl, Alt and
// Meta; others are ignored): "Ctrl+", "Shift+", "Alt+", "Meta+" in that order before the
// key's name as Qt writes it ("P", "F5", "Tab", "Home", "QuoteLeft" for the key left of 1,
// "Comma"). ParseHotkey reads it back as the same key and modifiers. Empty for a key that
// has no such name (0, the keypad's digits) and for a modifier key itself.
std::string HotkeyText(uint16_t key, Qt::KeyboardModifiers modifiers);
