// SPDX-License-Identifier: MIT
// The two pictures built into the program: the skin of the handheld and its shape mask.
#pragma once

#include <cstdint>

constexpr int SkinWidth = 500;
constexpr int SkinHeight = 600;

// The skin, 500 x 600 pixels of 0x00RRGGBB, rows top-down: decoded from the built-in
// 256-colour picture on first use, then read-only.
const uint32_t* SkinPicture();

// The shape mask, 500 x 600 pixels of 0x00RRGGBB: 0xFFFFFF inside the handheld's outline,
// 0x000000 outside, lined up pixel for pixel with the skin.
const uint32_t* ShapeMaskPicture();
