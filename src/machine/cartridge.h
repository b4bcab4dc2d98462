// Putting a cartridge image into the machine, and the Reset and Stop commands.
#pragma once

#include <string>

#include "cpu/cpu.h"

// The most of an image that is used: the whole address space.
constexpr std::size_t CartridgeMaxBytes = 0x100000;

// Loads the image at path and starts the machine. False, with the "Cant open file!"
// message and nothing changed, when the path is not a readable regular file.
// Takes SliceLock, so it lands between two slices.
bool LoadCartridge(const std::string& path);

// The power-on register state; leaves LastResult and memory alone.
void ResetCpu(CpuState& state);

// The "Reset" command: only while Running. Takes SliceLock.
void ResetCommand();

// The "Stop Emulation" command: the frame driver idles from its next pacing point.
void StopCommand();
