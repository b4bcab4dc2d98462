// SPDX-License-Identifier: MIT
// Game pads as the handheld's buttons see them: the pad's inputs under SDL's game-controller
// names, the dead zone of the sticks and triggers, and the layout that maps inputs to the
// nine buttons. Plain C++: the SDL side (shell/gamepad_sdl) reads the pads into PadReading.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "bus/keys.h"

// Every input of a pad that can drive a button: the buttons in SDL's game-controller order,
// then each stick axis as its two halves, then the two triggers.
enum PadInput : int {
  PadA = 0, PadB, PadX, PadY, PadBack, PadGuide, PadStart, PadLeftStick, PadRightStick,
  PadLeftShoulder, PadRightShoulder, PadDpUp, PadDpDown, PadDpLeft, PadDpRight, PadMisc1,
  PadPaddle1, PadPaddle2, PadPaddle3, PadPaddle4, PadTouchpad,
  PadLeftXMinus, PadLeftXPlus, PadLeftYMinus, PadLeftYPlus,
  PadRightXMinus, PadRightXPlus, PadRightYMinus, PadRightYPlus,
  PadLeftTrigger, PadRightTrigger,
  PadInputCount
};

// The buttons and axes as SDL counts them: PadA.. are its button numbers, and the axes run
// left x, left y, right x, right y, left trigger, right trigger.
constexpr int PadButtonCount = PadTouchpad + 1;
constexpr int PadAxisCount = 6;

// A set of inputs, bit n for PadInput n.
using PadInputSet = uint32_t;
static_assert(PadInputCount <= 32);

constexpr PadInputSet PadBit(PadInput input) { return PadInputSet(1) << input; }

// SDL's names: "a", "dpleft", ... for the buttons, "leftx-" and "leftx+" for the halves of
// an axis (y grows downwards: "lefty-" is up), "lefttrigger" and "righttrigger".
extern const char* const PadInputNames[PadInputCount];

// One pad as read at one moment: which buttons are down, and each axis from -32768 to
// 32767 (the triggers from 0 at rest to 32767).
struct PadReading {
  bool buttons[PadButtonCount] = {};
  int16_t axes[PadAxisCount] = {};
};

// An axis half or a trigger goes down at half of its travel and comes up again only below
// PadAxisRelease, so that a stick held near the edge of the dead zone does not chatter.
constexpr int PadAxisPress = 16384;
constexpr int PadAxisRelease = 14336;

// The inputs that reading holds, given those that the same pad held at its last reading
// (the axes' hysteresis depends on them).
PadInputSet HeldPadInputs(const PadReading& reading, PadInputSet before);

// The default layout: d-pad and left stick for the pad, south button A, east B, west and
// north C, start Power, back Shake.
inline constexpr PadInputSet DefaultPadLayout[KeyCount] = {
    PadBit(PadDpLeft) | PadBit(PadLeftXMinus),  PadBit(PadDpRight) | PadBit(PadLeftXPlus),
    PadBit(PadDpUp) | PadBit(PadLeftYMinus),    PadBit(PadDpDown) | PadBit(PadLeftYPlus),
    PadBit(PadA),                               PadBit(PadB),
    PadBit(PadX) | PadBit(PadY),                PadBit(PadStart),
    PadBit(PadBack),
};

// The inputs that drive each button, in KeyIndex order: any one of them holds it. Written
// by the settings reader and the key reconfiguration window, read by the pad polling: all
// on the user-interface thread.
extern PadInputSet PadLayout[KeyCount];

// The buttons that the held inputs drive under PadLayout, bit i for KeyIndex i.
uint16_t PadButtonsHeld(PadInputSet held);

// The set as the settings file spells it: the names in PadInput order, joined by commas.
std::string FormatPadInputs(PadInputSet inputs);

// The settings file's text as a set: names separated by commas, blanks around each and
// letter case ignored. Nothing when the text is empty or any name is not an input's.
std::optional<PadInputSet> ParsePadInputs(std::string_view text);

// The lowest input of a non-empty set: what one press assigns when several arrive at once.
PadInput FirstPadInput(PadInputSet inputs);

// Where the pads' extra mappings are looked for: "gamecontrollerdb.txt" in the directory of
// the settings file at settingsPath.
std::string GamepadMappingsPath(const std::string& settingsPath);
