// SPDX-License-Identifier: MIT
// What a hotkey may be bound to besides a key: a game pad's input, spelt in [Hotkeys] as
// "Pad:" and the input's name ("Pad:leftshoulder"); and which handheld button already has
// a key or a pad input, so that a window can refuse it or name the other button.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "shell/input/gamepad.h"

// The prefix of a pad input's name in [Hotkeys].
inline constexpr std::string_view PadHotkeyPrefix = "Pad:";

// The input that a [Hotkeys] value names: "Pad:" (any letter case) and one input name of
// PadInputNames, blanks around either ignored; nothing for any other text.
std::optional<PadInput> ParsePadHotkey(std::string_view text);

// The [Hotkeys] value of an input: "Pad:" and its name.
std::string PadHotkeyName(PadInput input);

// The button (a KeyIndex) whose KeyMap key is key, the lowest one other than except;
// -1 when there is none or key is 0.
int ButtonWithKey(uint16_t key, int except = -1);

// The button whose PadLayout holds input, the lowest one other than except; -1 for none.
int ButtonWithPadInput(PadInput input, int except = -1);
