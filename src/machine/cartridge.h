// Putting a cartridge image into the machine, and the Reset and Stop commands.
#pragma once

#include <string>

#include "cpu/cpu.h"

// The most of an image that is used: the whole address space.
constexpr std::size_t CartridgeMaxBytes = 0x100000;

// The CRC-32 of the loaded image's bytes as they were read (its whole file, or its first
// MiB if the file is longer), which a machine state names its cartridge by; 0 before the
// first load. Written by LoadCartridge under SliceLock (user-interface thread); read there
// and under SliceLock.
extern uint32_t CartridgeCrc;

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
