// Putting a cartridge image into the machine, the machine's reset, and the Reset and Stop
// commands.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "cpu/cpu.h"

// The most of an image that is used: the whole address space.
constexpr std::size_t CartridgeMaxBytes = 0x100000;

// The CRC-32 of the loaded image's bytes as they were read (its whole file, or its first
// MiB if the file is longer), which a machine state names its cartridge by; 0 before the
// first load. Written by InsertImage under SliceLock (user-interface thread); read there
// and under SliceLock.
extern uint32_t CartridgeCrc;

// Loads the image at path and starts the machine. False, with the "Cant open file!"
// message and nothing changed, when the path is not a readable regular file.
// Takes SliceLock, so it lands between two slices.
bool LoadCartridge(const std::string& path);

// The power-on register state; leaves LastResult and memory alone.
void ResetCpu(CpuState& state);

// What a reset puts back, in this order: the LCD contrast to 31, the CPU's power-on
// registers (ResetCpu), the rumble motor off and the tone at rest. Memory, the timers'
// slice count and the LCD command latch stay. The caller holds SliceLock while the
// emulation thread runs.
void ResetMachine();

// The machine at power-on with image in its address space: all of memory cleared, the
// first CartridgeMaxBytes of image (or fewer, the rest staying 0) from address 0, their
// CartridgeCrc, the timers' slice count 0, RAM and the I/O registers cleared again whatever the image held
// there (the LCD data port excepted), the key register's byte 0xFF, a full slice budget,
// then ResetMachine. Running is not touched. The caller holds SliceLock while the
// emulation thread runs.
void InsertImage(const uint8_t* image, std::size_t size);

// The "Reset" command: only while Running. Takes SliceLock.
void ResetCommand();

// The "Stop Emulation" command: the frame driver idles from its next pacing point.
void StopCommand();
