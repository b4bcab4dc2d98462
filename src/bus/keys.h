// The handheld's nine buttons: which host key each one follows, and which are held.
#pragma once

#include <atomic>
#include <cstdint>

// Index of each button in KeyMap and KeyState, in their fixed order.
enum KeyIndex : int {
  KeyLeft = 0, KeyRight, KeyUp, KeyDown, KeyA, KeyB, KeyC, KeyPower, KeyShake,
  KeyCount
};

// The button names in KeyIndex order, as the settings file and the headless runner spell them.
extern const char* const KeyNames[KeyCount];

// Host virtual-key code of each button. Written by the settings reader and the key
// reconfiguration window, read by the key events: all on the user-interface thread.
extern uint16_t KeyMap[KeyCount];

// Default virtual-key codes: the cursor keys, Z, X, C, Escape and S. The one list of them:
// KeyMap starts from it and the settings fall back to it.
inline constexpr uint16_t DefaultKeyMap[KeyCount] = {0x25, 0x27, 0x26, 0x28, 0x5A, 0x58, 0x43, 0x1B, 0x53};

// 1 while the button's host key is held. Written by the user-interface thread's key
// events; read by the key register (emulation thread).
extern std::atomic<uint8_t> KeyState[KeyCount];
