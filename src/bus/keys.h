// SPDX-License-Identifier: MIT
// The handheld's nine buttons.
#pragma once

// Index of each button in a machine's KeyState, in their fixed order.
enum KeyIndex : int {
  KeyLeft = 0, KeyRight, KeyUp, KeyDown, KeyA, KeyB, KeyC, KeyPower, KeyShake,
  KeyCount
};

// The button names in KeyIndex order, the one spelling of them wherever a button is named.
extern const char* const KeyNames[KeyCount];
