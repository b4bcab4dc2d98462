// SPDX-License-Identifier: MIT
// The built-in pictures in their stored form, generated at build time from assets/skin.png
// and assets/shape_mask.png (assets/skin_source.py) and decoded by skin.cpp.
#pragma once

#include <cstddef>
#include <cstdint>

// The skin's 256 colours, 0x00RRGGBB.
extern const uint32_t SkinPalette[];
extern const size_t SkinPaletteSize;

// The skin's palette indices, rows top-down, as (count 1..255, index) pairs.
extern const uint8_t SkinRuns[];
extern const size_t SkinRunsSize;

// The shape mask, rows top-down, as (count 1..255, 0 outside or 1 inside) pairs.
extern const uint8_t ShapeMaskRuns[];
extern const size_t ShapeMaskRunsSize;
