// The key-down and key-up passes over the nine buttons.
#include "shell/key_map.h"

#include "bus/keys.h"

namespace {
// One pass over all nine entries with no early exit: a key drives every button mapped to it.
void SetMatchingKeys(uint16_t code, uint8_t held) {
  for (int i = 0; i < KeyCount; ++i)
    if (KeyMap[i] == code) KeyState[i].store(held, std::memory_order_relaxed);
}
}  // namespace

void HandleKeyDown(uint16_t code) { SetMatchingKeys(code, 1); }

void HandleKeyUp(uint16_t code) { SetMatchingKeys(code, 0); }
