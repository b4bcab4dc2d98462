// Storage for the key map and the held-button flags.
#include "bus/keys.h"

const char* const KeyNames[KeyCount] = {"Left", "Right", "Up", "Down", "A", "B", "C", "Power", "Shake"};

const uint16_t DefaultKeyMap[KeyCount] = {0x25, 0x27, 0x26, 0x28, 0x5A, 0x58, 0x43, 0x1B, 0x53};

uint16_t KeyMap[KeyCount] = {0x25, 0x27, 0x26, 0x28, 0x5A, 0x58, 0x43, 0x1B, 0x53};

std::atomic<uint8_t> KeyState[KeyCount] = {};
