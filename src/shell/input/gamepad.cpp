// SPDX-License-Identifier: MIT
// The pad's inputs, their dead zone, the layout and its text form.
#include "shell/input/gamepad.h"

#include <bit>

// Turns a pad's raw reading into handheld buttons and converts input sets to and from the settings
// text. A reading goes through HeldPadInputs, which applies the dead zone using the previous set,
// and the result goes through PadButtonsHeld, which applies PadLayout. The names here are indexed
// by PadInput, so their order must follow that enum; formatting and parsing both use them, and
// parsing relies on their being lower case.
const char* const PadInputNames[PadInputCount] = {
    "a",          "b",           "x",           "y",           "back",          "guide",
    "start",      "leftstick",   "rightstick",  "leftshoulder", "rightshoulder", "dpup",
    "dpdown",     "dpleft",      "dpright",     "misc1",        "paddle1",       "paddle2",
    "paddle3",    "paddle4",     "touchpad",    "leftx-",       "leftx+",        "lefty-",
    "lefty+",     "rightx-",     "rightx+",     "righty-",      "righty+",       "lefttrigger",
    "righttrigger",
};

PadInputSet PadLayout[KeyCount] = {
    DefaultPadLayout[0], DefaultPadLayout[1], DefaultPadLayout[2],
    DefaultPadLayout[3], DefaultPadLayout[4], DefaultPadLayout[5],
    DefaultPadLayout[6], DefaultPadLayout[7], DefaultPadLayout[8],
};

// The caller keeps the result and passes it back as before at the same pad's next reading; with 0
// instead, an axis between the two thresholds would count as released.
PadInputSet HeldPadInputs(const PadReading& reading, PadInputSet before) {
  PadInputSet held = 0;
  for (int button = 0; button < PadButtonCount; ++button)
    if (reading.buttons[button]) held |= PadBit(PadInput(button));
  // travel: how far towards the input's own end the axis stands, 0 at rest.
  auto axisHalf = [&](PadInput input, int travel) {
    const bool was = (before & PadBit(input)) != 0;
    // At 15000 a half that was up stays up, being under 16384, while one that was down stays down,
    // being at least 14336. At 14000 both are up.
    if (travel >= (was ? PadAxisRelease : PadAxisPress)) held |= PadBit(input);
  };
  for (int stickAxis = 0; stickAxis < 4; ++stickAxis) {
    const int value = reading.axes[stickAxis];
    // The halves lie in pairs in PadInput: stickAxis 1 gives PadLeftXMinus + 2, which is
    // PadLeftYMinus, and the plus half follows it.
    const auto minus = PadInput(PadLeftXMinus + 2 * stickAxis);
    // The value is an int by now, so negating -32768 gives 32768 without overflow. At -20000 the
    // minus half sees 20000 and the plus half -20000, so one stick axis never holds both.
    axisHalf(minus, -value);
    axisHalf(PadInput(minus + 1), value);
  }
  axisHalf(PadLeftTrigger, reading.axes[4]);
  axisHalf(PadRightTrigger, reading.axes[5]);
  return held;
}

// One shared bit is enough: under the default layout d-pad left and the left stick's minus half
// both set bit 0, and letting go of one keeps it set.
uint16_t PadButtonsHeld(PadInputSet held) {
  uint16_t buttons = 0;
  for (int i = 0; i < KeyCount; ++i)
    if (PadLayout[i] & held) buttons |= uint16_t(1u << i);
  return buttons;
}

std::string FormatPadInputs(PadInputSet inputs) {
  std::string text;
  for (int input = 0; input < PadInputCount; ++input) {
    if (!(inputs & PadBit(PadInput(input)))) continue;
    if (!text.empty()) text += ',';
    text += PadInputNames[input];
  }
  return text;
}

namespace {

std::string_view TrimBlanks(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

std::optional<PadInput> PadInputNamed(std::string_view name) {
  for (int input = 0; input < PadInputCount; ++input) {
    const std::string_view known = PadInputNames[input];
    if (known.size() != name.size()) continue;
    bool same = true;
    for (size_t i = 0; i < known.size() && same; ++i) {
      // Folds ASCII capitals by hand, so the result does not depend on the locale.
      const char c = name[i] >= 'A' && name[i] <= 'Z' ? char(name[i] - 'A' + 'a') : name[i];
      same = c == known[i];
    }
    if (same) return PadInput(input);
  }
  return std::nullopt;
}

}  // namespace

std::optional<PadInputSet> ParsePadInputs(std::string_view text) {
  PadInputSet inputs = 0;
  for (;;) {
    const size_t comma = text.find(',');
    // Without a comma, substr takes all that is left. An empty piece matches no name, so "a,,b"
    // and "a," are refused as a whole.
    const auto input = PadInputNamed(TrimBlanks(text.substr(0, comma)));
    if (!input) return std::nullopt;
    inputs |= PadBit(*input);
    if (comma == std::string_view::npos) return inputs;
    text.remove_prefix(comma + 1);
  }
}

// Bits 1 and 2 set give 1, PadB. An empty set would give 32, which is no input.
PadInput FirstPadInput(PadInputSet inputs) { return PadInput(std::countr_zero(inputs)); }

std::string GamepadMappingsPath(const std::string& settingsPath) {
  // "conf/settings.ini" gives "conf/gamecontrollerdb.txt"; a path without a slash gives the bare
  // file name, relative to the working directory.
  const size_t slash = settingsPath.rfind('/');
  return (slash == std::string::npos ? std::string() : settingsPath.substr(0, slash + 1)) +
         "gamecontrollerdb.txt";
}
