// SPDX-License-Identifier: MIT
// The handheld's nine buttons.
#pragma once

// Index of each button in a machine's KeyState, in their fixed order.
enum KeyIndex : int {
  KeyLeft = 0, KeyRight, KeyUp, KeyDown, KeyA, KeyB, KeyC, KeyPower, KeyShake,
  KeyCount
};

// The button names in KeyIndex order, as the settings file and the headless runner spell them.
extern const char* const KeyNames[KeyCount];
