// SPDX-License-Identifier: MIT
// The machine's state as one JSON object: the registers, RAM, the LCD controller, the
// LCD's dots and colours and the opcodes that were not carried out. Its text is the same
// for the same machine wherever it is written.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "bus/machine.h"
#include "display/frame_buffer.h"

// The 96 x 64 shaded dots as the last frame stored them into the frame buffer at zoom
// divisor zoom (1 or 2), RR GG BB each, row-major. Takes FrameBufferLock; all zero
// without a frame buffer.
std::vector<uint8_t> LcdColours(Screen& screen, int zoom);

// The dump after frames frames, its colours read at zoom divisor zoom, ending in a
// newline. Read while no slice runs.
std::string MachineStateJson(const Machine& m, Screen& screen, uint64_t frames, int zoom);
