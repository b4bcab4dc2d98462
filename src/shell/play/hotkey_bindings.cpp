// SPDX-License-Identifier: MIT
// Pad inputs as hotkeys, and the buttons that already hold a key or an input.
#include "shell/play/hotkey_bindings.h"

#include <cctype>

#include "shell/input/key_map.h"

namespace {

// Drops blanks at both ends without copying, so the result points into the caller's text; all
// blanks give an empty view. The casts matter because isspace is undefined for a negative char.
std::string_view Trimmed(std::string_view text) {
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) text.remove_prefix(1);
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.remove_suffix(1);
  return text;
}

bool SameLetters(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  return true;
}

}  // namespace

std::optional<PadInput> ParsePadHotkey(std::string_view text) {
  text = Trimmed(text);
  // A bare "Pad:" is refused here, its 4 characters not exceeding the prefix's 4, so a name of at
  // least one character follows.
  if (text.size() <= PadHotkeyPrefix.size() || !SameLetters(text.substr(0, PadHotkeyPrefix.size()), PadHotkeyPrefix))
    return std::nullopt;
  const std::string_view name = Trimmed(text.substr(PadHotkeyPrefix.size()));
  for (int input = 0; input < PadInputCount; ++input)
    if (SameLetters(name, PadInputNames[input])) return PadInput(input);
  return std::nullopt;
}

std::string PadHotkeyName(PadInput input) {
  return std::string(PadHotkeyPrefix) + PadInputNames[input];
}

// Key 0 is turned away first, or it would match each button whose KeyMap entry is 0. The default
// except of -1 equals no button index, so nothing is skipped.
int ButtonWithKey(uint16_t key, int except) {
  if (key == 0) return -1;
  for (int button = 0; button < KeyCount; ++button)
    if (button != except && KeyMap[button] == key) return button;
  return -1;
}

int ButtonWithPadInput(PadInput input, int except) {
  // The range check comes before PadBit, which thus gets only real inputs. PadLayout entries are
  // bit sets, so one button may hold several inputs.
  if (input < 0 || input >= PadInputCount) return -1;
  for (int button = 0; button < KeyCount; ++button)
    if (button != except && (PadLayout[button] & PadBit(input)) != 0) return button;
  return -1;
}
