// Storage for the key map and the held-button flags.
#include "bus/keys.h"

const char* const KeyNames[KeyCount] = {"Left", "Right", "Up", "Down", "A", "B", "C", "Power", "Shake"};

uint16_t KeyMap[KeyCount] = {
    DefaultKeyMap[KeyLeft], DefaultKeyMap[KeyRight], DefaultKeyMap[KeyUp],
    DefaultKeyMap[KeyDown], DefaultKeyMap[KeyA],     DefaultKeyMap[KeyB],
    DefaultKeyMap[KeyC],    DefaultKeyMap[KeyPower], DefaultKeyMap[KeyShake],
};
// A button added after KeyShake stops the build here; without this its KeyMap entry would silently
// be 0.
static_assert(KeyShake + 1 == KeyCount, "every entry of KeyMap starts from DefaultKeyMap");

// Starts with nothing held, so the active-low key register first reads 0xFF.
std::atomic<uint8_t> KeyState[KeyCount] = {};
