// SPDX-License-Identifier: MIT
// Qt key events as the Windows virtual-key numbers that KeyMap and the settings file hold.
#pragma once

#include <QtCore/qnamespace.h>

#include <cstdint>

class QKeyEvent;
struct xkb_keymap;

// The virtual-key number of the key that the event was pressed or released on, the same
// whatever the modifiers; 0 for a key that has none. On X11 it comes from the key's
// unshifted symbol in the server's keymap, elsewhere from the event's Qt key code.
uint16_t VirtualKeyFromEvent(const QKeyEvent& event);

// The X keyboard's way: the symbol on the key's level without Shift (NumLock counts, as
// it does for Windows), or the level above when only that one is a letter or digit (the
// French digit row); keys with no known symbol go by their place on the keyboard.
// nativeModifiers is the X event's state, which carries the layout group in bits 13-14.
uint16_t VirtualKeyFromXkb(xkb_keymap* keymap, uint32_t keycode, uint32_t nativeModifiers);

// Where there is no X keyboard: from Qt's key code, taking shifted symbols back to their
// keys as a US keyboard places them (Shift+1 gives Key_Exclam).
uint16_t VirtualKeyFromQtKey(int key, Qt::KeyboardModifiers modifiers);
