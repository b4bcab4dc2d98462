// SPDX-License-Identifier: MIT
// The key-down and key-up passes over the nine buttons, and the pads' held set beside the
// keyboard's.
#include "shell/input/key_map.h"

#include "bus/keys.h"
#include "shell/session/desktop_movie.h"
#include "shell/session/desktop_session.h"

uint16_t KeyMap[KeyCount] = {
    DefaultKeyMap[KeyLeft], DefaultKeyMap[KeyRight], DefaultKeyMap[KeyUp],
    DefaultKeyMap[KeyDown], DefaultKeyMap[KeyA],     DefaultKeyMap[KeyB],
    DefaultKeyMap[KeyC],    DefaultKeyMap[KeyPower], DefaultKeyMap[KeyShake],
};
static_assert(KeyShake + 1 == KeyCount, "every entry of KeyMap starts from DefaultKeyMap");

namespace {
// What each source holds, bit i for KeyIndex i. Written and read by the key events and the
// pad polling, all on the user-interface thread.
uint16_t KeyboardHeld = 0;
uint16_t PadHeld = 0;

// While a movie records or plays, the buttons go into the machine at the next frame's
// start instead (DesktopMovie).
void Publish(int i) {
  const uint16_t bit = uint16_t(1u << i);
  if (!DesktopMovies().HostKeys(uint16_t(KeyboardHeld | PadHeld))) return;
  DesktopSession().machine().KeyState[i].store((KeyboardHeld | PadHeld) & bit ? 1 : 0, std::memory_order_relaxed);
}

// One pass over all nine entries with no early exit: a key drives every button mapped to it.
void SetMatchingKeys(uint16_t code, bool held) {
  for (int i = 0; i < KeyCount; ++i) {
    if (KeyMap[i] != code) continue;
    const uint16_t bit = uint16_t(1u << i);
    KeyboardHeld = held ? uint16_t(KeyboardHeld | bit) : uint16_t(KeyboardHeld & ~bit);
    Publish(i);
  }
}
}  // namespace

void HandleKeyDown(uint16_t code) { SetMatchingKeys(code, true); }

void HandleKeyUp(uint16_t code) { SetMatchingKeys(code, false); }

void ReleaseKeyboard() {
  const uint16_t held = KeyboardHeld;
  KeyboardHeld = 0;
  for (int i = 0; i < KeyCount; ++i)
    if (held & (1u << i)) Publish(i);
}

void SetPadButtons(uint16_t held) {
  const uint16_t changed = uint16_t(held ^ PadHeld);
  PadHeld = held;
  for (int i = 0; i < KeyCount; ++i)
    if (changed & (1u << i)) Publish(i);
}
