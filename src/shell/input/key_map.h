// SPDX-License-Identifier: MIT
// The handheld's buttons as the host's keyboard and game pads hold them. Each source keeps
// its own held set, and the desktop machine's KeyState is their OR, so that letting go on one source never
// drops a button that the other still holds.
#pragma once

#include <atomic>
#include <cstdint>

#include "bus/keys.h"

// Host virtual-key code of each button. Written by the settings reader and the key
// reconfiguration window, read by the key events: all on the user-interface thread.
extern uint16_t KeyMap[KeyCount];

// Default virtual-key codes: the cursor keys, Z, X, C, Escape and S. The one list of them:
// KeyMap starts from it and the settings fall back to it.
inline constexpr uint16_t DefaultKeyMap[KeyCount] = {0x25, 0x27, 0x26, 0x28, 0x5A, 0x58, 0x43, 0x1B, 0x53};

// The keyboard holds every button whose KeyMap code is code.
void HandleKeyDown(uint16_t code);

// The keyboard lets go of every button whose KeyMap code is code.
void HandleKeyUp(uint16_t code);

// The keyboard lets go of every button it holds; what the pads hold stays.
void ReleaseKeyboard();

// The pads hold exactly the buttons of held, bit i for KeyIndex i.
void SetPadButtons(uint16_t held);
