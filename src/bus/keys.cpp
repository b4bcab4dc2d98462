// SPDX-License-Identifier: MIT
// The buttons' names.
#include "bus/keys.h"

const char* const KeyNames[KeyCount] = {"Left", "Right", "Up", "Down", "A", "B", "C", "Power", "Shake"};
