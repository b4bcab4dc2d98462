// SPDX-License-Identifier: MIT
// The PNG writer of the project's pictures (screenshots, the LCD, the skin sheet): 8-bit RGB,
// deflated with zlib.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "files/files.h"

// The PNG file of a width x height picture given as 3 bytes RR GG BB per pixel, row-major; empty if
// the bytes are not width x height pixels or
// if zlib could not compress them.
std::vector<uint8_t> EncodePng(int width, int height, const std::vector<uint8_t>& rgb);

// Writes EncodePng's result to path atomically (WriteFileAtomically); on failure the file
// that was there stays as it was.
FileResult WritePng(const std::string& path, int width, int height, const std::vector<uint8_t>& rgb);
