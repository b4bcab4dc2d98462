// The main window's key events as the handheld's buttons see them: every button mapped to
// the key follows it.
#pragma once

#include <cstdint>

// Sets the KeyState flag of every button whose KeyMap code is code.
void HandleKeyDown(uint16_t code);

// Clears the KeyState flag of every button whose KeyMap code is code.
void HandleKeyUp(uint16_t code);
