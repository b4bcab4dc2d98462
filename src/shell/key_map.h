// The handheld's buttons as the host's keyboard and game pads hold them. Each source keeps
// its own held set, and KeyState is their OR, so that letting go on one source never
// drops a button that the other still holds.
#pragma once

#include <cstdint>

// The keyboard holds every button whose KeyMap code is code.
void HandleKeyDown(uint16_t code);

// The keyboard lets go of every button whose KeyMap code is code.
void HandleKeyUp(uint16_t code);

// The keyboard lets go of every button it holds; what the pads hold stays.
void ReleaseKeyboard();

// The pads hold exactly the buttons of held, bit i for KeyIndex i.
void SetPadButtons(uint16_t held);
